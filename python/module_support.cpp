#include "python/module_support.hpp"

#include <limits>
#include <string>

#include "io/usable_cores.hpp"

namespace beam {

namespace {

std::string typeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

std::string shapeText(const py::array& array)
{
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (d > 0) text += ", ";
        text += std::to_string(array.shape(d));
    }
    // Python writes a tuple of one with a comma: (8,) against (3, 8).
    if (array.ndim() == 1) text += ",";
    return text + ")";
}

// Whether an array's float64 numbers can be read where they lie.
bool nativeDoubles(const py::array& array)
{
    const py::dtype dtype = array.dtype();
    return dtype.kind() == 'f' && dtype.itemsize() == sizeof(double) && dtype.attr("isnative").cast<bool>();
}

// Whether a bool (Python's or numpy's) stands among the numbers of a list or
// tuple, at any depth numpy reads, or of an object array: numpy would read it
// as 0 or 1 without a word.
bool holdsBool(py::handle value, const py::handle& numpyBool, int depth = 0)
{
    if (PyBool_Check(value.ptr()) || py::isinstance(value, numpyBool)) return true;
    constexpr int kDeepest = 64; // deeper than numpy reads an array
    if (depth >= kDeepest || (!PyList_Check(value.ptr()) && !PyTuple_Check(value.ptr()))) return false;
    for (const py::handle item : value) {
        if (holdsBool(item, numpyBool, depth + 1)) return true;
    }
    return false;
}

// Whether a long double array holds a finite number that rounds to infinity
// as a double: one at or beyond DBL_MAX and half its last place, 2^1024 -
// 2^970, which a long double holds exactly. (numpy's cast would give inf with
// no more than a warning.)
bool beyondDoubles(const py::module_& numpy, const py::array& wide)
{
    const py::object type = wide.dtype().attr("type");
    const py::object limit = type(2).attr("__pow__")(1024) - type(2).attr("__pow__")(970);
    const py::object magnitude = numpy.attr("abs")(wide);
    const py::object finite = numpy.attr("isfinite")(wide);
    return numpy.attr("any")(finite.attr("__and__")(magnitude.attr("__ge__")(limit))).cast<bool>();
}

// Whether an object array holds a finite number that float() turned into an
// infinity without a word, as it does a Decimal of 1e400 (an int or a
// Fraction of that size raises instead): an item that `converted`, its
// float64 copy, holds as infinite but that is no infinity itself.
bool objectsBeyondDoubles(const py::module_& numpy, const py::array& objects, const py::array& converted)
{
    const py::object infinite = numpy.attr("isinf")(converted);
    if (!numpy.attr("any")(infinite).cast<bool>()) return false;
    const py::float_ infinity(std::numeric_limits<double>::infinity());
    const py::float_ minusInfinity(-std::numeric_limits<double>::infinity());
    for (const py::handle item : objects.attr("__getitem__")(infinite)) {
        if (!item.equal(infinity) && !item.equal(minusInfinity)) return true;
    }
    return false;
}

} // namespace

py::array toDoubles(py::handle value, const char* name, bool* fresh)
{
    if (fresh != nullptr) {
        // numpy makes an array of its own of a number, list or tuple.
        *fresh = PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()) || PyList_Check(value.ptr())
                 || PyTuple_Check(value.ptr());
    }
    const std::string argument(name);
    const std::string expected = argument + " must be a number or an array of numbers";
    if (value.is_none()) throw py::type_error(expected + ", not None");
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value)) {
        throw py::type_error(expected + ", not a string (" + typeName(value) + ")");
    }
    if (PyBool_Check(value.ptr())) throw py::type_error(expected + ", not a bool");
    const py::module_ numpy = py::module_::import("numpy");
    if (py::isinstance(value, numpy.attr("ma").attr("MaskedArray"))) {
        throw py::type_error(argument + " is a masked array, whose hidden values would be analysed: give "
                             + argument + ".filled(value) or " + argument + ".compressed()");
    }
    // numpy's own conversion, so that a failed allocation stays a MemoryError.
    py::array raw;
    if (py::isinstance<py::array>(value)) {
        raw = py::reinterpret_borrow<py::array>(value);
    } else {
        try {
            raw = numpy.attr("asarray")(value);
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_ValueError) && !error.matches(PyExc_TypeError)) throw;
            throw py::value_error(argument + " cannot be read as an array of numbers: "
                                  + std::string(py::str(error.value())));
        }
    }
    const char kind = raw.dtype().kind();
    if (kind == 'b') throw py::type_error(argument + " must hold numbers, not booleans (dtype bool)");
    const py::object numpyBool = numpy.attr("bool_");
    bool foundBool = (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) && holdsBool(value, numpyBool);
    if (kind == 'O') {
        for (const py::handle item : raw.attr("flat")) {
            if (foundBool) break;
            foundBool = holdsBool(item, numpyBool);
        }
    }
    if (foundBool) throw py::type_error(argument + " must hold numbers, not booleans (a bool among them)");
    if (kind != 'i' && kind != 'u' && kind != 'f' && kind != 'O') {
        throw py::type_error(argument + " must hold real numbers, not values of dtype "
                             + std::string(py::str(raw.dtype())));
    }
    if (nativeDoubles(raw)) return raw;
    const std::string outOfRange = argument + " holds a number out of the range of a double (beyond "
                                   + "\u00b11.7976931348623157e308), which no float can stand for";
    if (kind == 'f' && raw.dtype().itemsize() > static_cast<py::ssize_t>(sizeof(double))
        && beyondDoubles(numpy, raw)) {
        throw py::value_error(outOfRange);
    }
    try {
        py::array converted(raw.attr("astype")(numpy.attr("float64")));
        if (kind == 'O' && objectsBeyondDoubles(numpy, raw, converted)) throw py::value_error(outOfRange);
        if (fresh != nullptr) *fresh = true;
        return converted;
    } catch (py::error_already_set& error) {
        if (error.matches(PyExc_MemoryError)) throw;
        // An int or a Fraction of 400 digits: numpy's float() of it overflows.
        if (error.matches(PyExc_OverflowError)) throw py::value_error(outOfRange);
        throw py::type_error(argument + " holds a value that is not a real number");
    }
}

// Accepts whatever has __index__, such as int or numpy.int64, and so refuses 3.0. Bools are
// refused by name because Python's bool is an int. A number too large for long long, such as
// 2**70, gives a ValueError with the expected range. Callers test the range themselves.
long long toInteger(py::handle value, const char* name, const char* expected)
{
    const std::string argument(name);
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
        throw py::type_error(argument + " must be " + expected + ", not " + typeName(value));
    }
    const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    int overflow = 0;
    const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0) {
        throw py::value_error(argument + " must be " + expected + ", not " + std::string(py::str(value)));
    }
    return result;
}

bool toFlag(py::handle value, const char* name)
{
    if (PyBool_Check(value.ptr())) return value.ptr() == Py_True;
    const py::object numpyBool = py::module_::import("numpy").attr("bool_");
    if (py::isinstance(value, numpyBool)) return PyObject_IsTrue(value.ptr()) == 1;
    throw py::type_error(std::string(name) + " must be True or False, not " + typeName(value));
}

int toModeCount(const IntArgument& modes)
{
    const std::string expected = "an integer from 1 to " + std::to_string(kMaxModeCount);
    const long long count = toInteger(modes.value, "modes", expected.c_str());
    if (count < 1 || count > kMaxModeCount) {
        throw py::value_error("modes must be " + expected + ", not " + std::to_string(count));
    }
    return static_cast<int>(count);
}

// Gives no more threads than there are blocks, rounded up: 10 beams in blocks of 4 make (10 + 3) /
// 4 = 3 blocks, so 8 requested threads become 3. No beams make 0 blocks, which the outer max lifts
// to 1. blockSize must not be 0.
std::size_t toThreadCount(const IntArgument& threads, std::size_t beamCount, std::size_t blockSize)
{
    const long long requested = toInteger(threads.value, "threads", "0 (every core) or a thread count");
    if (requested < 0 || requested > kMaxThreads) {
        throw py::value_error("threads must be 0 (every core) or a thread count from 1 to "
                              + std::to_string(kMaxThreads) + ", not " + std::to_string(requested));
    }
    const std::size_t count = requested == 0 ? static_cast<std::size_t>(usableCores())
                                             : static_cast<std::size_t>(requested);
    const std::size_t blocks = (beamCount + blockSize - 1) / blockSize;
    return std::max<std::size_t>(1, std::min(count, blocks));
}

BeamGrid::BeamGrid(std::span<const PerBeamInput> inputs) : inputs_(inputs.begin(), inputs.end())
{
    // The beam axes of each input: all of its axes, or all but the last.
    std::vector<std::vector<py::ssize_t>> beamAxes;
    for (const PerBeamInput& input : inputs_) {
        const py::array& values = input.values;
        // For eight values per beam, shape (5, 8) leaves one beam axis of 5. An array without axes
        // would give -1 here, but the next test throws before that is used.
        const py::ssize_t axes = values.ndim() - (input.valueCount > 1 ? 1 : 0);
        if (input.valueCount > 1 && (values.ndim() == 0 || values.shape(values.ndim() - 1) != input.valueCount)) {
            throw py::value_error(std::string(input.name) + " must have shape (..., " + std::to_string(input.valueCount)
                                  + "), the " + std::to_string(input.valueCount) + " values of each beam last, not "
                                  + shapeText(values));
        }
        beamAxes.emplace_back(values.shape(), values.shape() + axes);
    }

    // numpy's rule, from the last axis: equal extents, or 1 stretched.
    std::size_t rank = 0;
    for (const auto& axes : beamAxes) rank = std::max(rank, axes.size());
    shape_.assign(rank, 1);
    // Remembers which input fixed each extent, for the error text. The starting value is no valid
    // index, but it is never looked up: an extent other than 1 has been set by some input.
    std::vector<std::size_t> setBy(rank, inputs_.size());
    for (std::size_t k = 0; k < inputs_.size(); ++k) {
        const auto& axes = beamAxes[k];
        for (std::size_t back = 0; back < axes.size(); ++back) {
            const std::size_t d = rank - 1 - back;
            const py::ssize_t extent = axes[axes.size() - 1 - back];
            // Shapes (3, 1) and (4,) give (3, 4). An extent of 0 is not skipped: against 1 it
            // makes an empty grid, against 3 it is an error.
            if (extent == 1) continue;
            if (shape_[d] != 1 && shape_[d] != extent) {
                const PerBeamInput& other = inputs_[setBy[d]];
                throw py::value_error(std::string(inputs_[k].name) + " of shape " + shapeText(inputs_[k].values)
                                      + " and " + other.name + " of shape " + shapeText(other.values)
                                      + " do not broadcast to one shape of beams (" + std::to_string(extent)
                                      + " against " + std::to_string(shape_[d]) + " beams along an axis)");
            }
            shape_[d] = extent;
            setBy[d] = k;
        }
    }
    // Inputs that are all scalars thus give results of shape (1,), not without axes.
    if (shape_.empty()) shape_.push_back(1); // a lone beam
    beamCount_ = 1;
    for (const py::ssize_t extent : shape_) beamCount_ *= static_cast<std::size_t>(extent);

    for (std::size_t k = 0; k < inputs_.size(); ++k) {
        const py::array& values = inputs_[k].values;
        const auto& axes = beamAxes[k];
        Source source;
        // Points into the array's own memory, which stays alive because inputs_ holds a reference
        // to it. The pointer is to char since numpy counts strides in bytes.
        source.data = static_cast<const char*>(values.data());
        source.valueCount = inputs_[k].valueCount;
        source.valueStride = inputs_[k].valueCount > 1 ? values.strides(values.ndim() - 1) : 0;
        // A stride of 0 is what stretches an input: along an axis it lacks, or has with extent 1,
        // each step lands on the same value.
        source.strides.assign(shape_.size(), 0);
        for (std::size_t back = 0; back < axes.size(); ++back) {
            const std::size_t d = shape_.size() - 1 - back;
            const auto axis = static_cast<py::ssize_t>(axes.size() - 1 - back);
            if (axes[static_cast<std::size_t>(axis)] != 1) source.strides[d] = values.strides(axis);
        }
        sources_.push_back(std::move(source));
    }
}

py::array_t<double> BeamGrid::doubles(std::initializer_list<py::ssize_t> trailing) const
{
    std::vector<py::ssize_t> shape = shape_;
    shape.insert(shape.end(), trailing.begin(), trailing.end());
    return py::array_t<double>(shape);
}

py::array BeamGrid::objects() const
{
    // numpy zero-fills the storage of an object array it allocates without data.
    return py::array(py::dtype("O"), shape_);
}

PerBeamInput perBeamInput(py::handle value, const char* name, int valueCount)
{
    PerBeamInput input{name, {}, valueCount};
    input.values = toDoubles(value, name, &input.fresh);
    return input;
}

py::object BeamGrid::broadcastView(std::size_t input, Echo echo) const
{
    std::vector<py::ssize_t> shape = shape_;
    if (inputs_[input].valueCount > 1) shape.push_back(inputs_[input].valueCount);
    py::tuple extents(shape.size());
    for (std::size_t d = 0; d < shape.size(); ++d) extents[d] = py::int_(shape[d]);
    const py::module_ numpy = py::module_::import("numpy");
    // The input as given, before it was broadcast: a copy of it is no larger.
    py::object values = inputs_[input].values;
    if (echo == Echo::copies && !inputs_[input].fresh) values = numpy.attr("array")(values, py::arg("copy") = true);
    return numpy.attr("broadcast_to")(values, extents);
}

StatusWords::StatusWords()
{
    for (std::size_t code = 0; code < kCount; ++code) {
        words_.append(py::str(std::string(statusWord(static_cast<AnalysisStatus>(code)))));
        // A borrowed pointer, valid as long as words_ keeps the string.
        objects_[code] = words_[code].ptr();
    }
}

PyObject* StatusWords::word(AnalysisStatus status) const { return objects_[static_cast<std::size_t>(status)]; }

// For an array whose slots were filled with the borrowed pointers of word(), which adds no
// reference. The array gives up one reference per slot when it is destroyed, so this must run
// once, with the GIL, after the filling and before the array can be released.
void StatusWords::countReferences(py::array& status)
{
    auto** slots = static_cast<PyObject**>(status.mutable_data());
    const auto count = static_cast<std::size_t>(status.size());
    for (std::size_t i = 0; i < count; ++i) Py_XINCREF(slots[i]);
}

InputWords::InputWords()
{
    for (int i = 0; i <= kBeamInputCount; ++i) {
        words_.append(py::str(i < kBeamInputCount ? std::string(beamInput(i).keyword) : std::string()));
        objects_[static_cast<std::size_t>(i)] = words_[static_cast<std::size_t>(i)].ptr();
    }
}

PyObject* InputWords::word(int input) const
{
    return objects_[static_cast<std::size_t>(input >= 0 && input < kBeamInputCount ? input : kBeamInputCount)];
}

// When this returns true a Python exception is already set, so the caller has to stop and raise
// it. Python runs signal handlers in its main thread only, so a call from another thread does not
// notice Ctrl-C.
bool signalRaised()
{
    py::gil_scoped_acquire locked;
    return PyErr_CheckSignals() != 0;
}

ProgressReport::ProgressReport(const ProgressArgument& argument, std::size_t total, const char* unit)
    : reporter_(packageObject("beamvib._progress", "reporter")(argument.value, total, unit)), total_(total)
{
}

ProgressReport::~ProgressReport()
{
    if (reporter_.is_none()) return;
    try {
        reporter_.attr("close")();
    } catch (py::error_already_set& error) {
        error.discard_as_unraisable("closing the progress bar of beamvib");
    }
}

bool ProgressReport::tell(std::size_t done)
{
    if (reporter_.is_none()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return false;
    next_ = now + kInterval;
    py::gil_scoped_acquire locked;
    try {
        reporter_(done);
    } catch (py::error_already_set& error) {
        error.restore();
        return true;
    }
    return false;
}

void ProgressReport::finish()
{
    if (!reporter_.is_none()) reporter_(total_);
}

py::object packageObject(const char* module, const char* name) { return py::module_::import(module).attr(name); }

} // namespace beam
