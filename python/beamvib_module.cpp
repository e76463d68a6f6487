// The compiled part of the Python package beamvib: many beams through the one
// analysis of solve/beam_analysis.hpp, with numpy arrays in and out, and the
// result file read back by the reader the picture uses.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfenv>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "io/version.hpp"
#include "report/result_file_reader.hpp"
#include "solve/beam_analysis.hpp"
#include "table/table_row.hpp"

namespace py = pybind11;

namespace beam {

namespace {

// Every input is converted once to C-ordered float64; an array that is
// already so is used where it lies.
using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Most threads one call starts, as for the batch's -j.
constexpr long long kMaxThreads = 1024;

// Threads take the beams in blocks of this many, the next block free, so
// that a thread the system holds back delays no other; a call starts no
// more threads than there are blocks. The result is the same either way.
constexpr std::size_t kBlockBeams = 256;

// The status words are those of AnalysisStatus values 0 .. kStatusCodes - 1,
// from statusWord.
constexpr int kStatusCodes = 8;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string typeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

std::string shapeText(const py::array& array)
{
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
        if (d > 0) text += ", ";
        text += std::to_string(array.shape(d));
    }
    if (array.ndim() == 1) text += ",";
    return text + ")";
}

// A dimension argument as float64 numbers: a number, a sequence of numbers or
// an array of a numeric dtype (or of objects that float() converts). Strings,
// bytes, complex numbers and dates are refused with the argument's name.
Doubles toDoubles(py::handle value, const char* name)
{
    const std::string argument(name);
    if (value.is_none()) throw py::type_error(argument + " must be a number or an array of numbers, not None");
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value)) {
        throw py::type_error(argument + " must be a number or an array of numbers, not a string ("
                             + typeName(value) + ")");
    }
    py::array raw = py::isinstance<py::array>(value) ? py::reinterpret_borrow<py::array>(value)
                                                     : py::array::ensure(value);
    if (!raw) throw py::value_error(argument + " cannot be read as an array of numbers");
    const char kind = raw.dtype().kind();
    if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f' && kind != 'O') {
        throw py::type_error(argument + " must hold real numbers, not values of dtype "
                             + std::string(py::str(raw.dtype())));
    }
    Doubles numbers = Doubles::ensure(raw);
    if (!numbers) throw py::type_error(argument + " holds a value that is not a real number");
    return numbers;
}

// An integer argument: int or a numpy integer, never bool or float.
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

// The beams of one call: each dimension array read at beam i, or at 0 for
// every beam when it holds one value (or one row of thicknesses).
struct BeamInputs {
    const double* length = nullptr;
    const double* width = nullptr;
    const double* thickness = nullptr;
    std::size_t lengthStep = 0; // 1, or 0 when broadcast
    std::size_t widthStep = 0;
    std::size_t thicknessStep = 0; // kElementCount, or 0 when broadcast
};

// Where the results of beam i go: frequency[i * modeCount + k], shape[(i *
// modeCount + k) * kElementCount + j] when shapes are asked for, status[i].
// The status slots are those of a numpy object array; each gets the word of
// its status from `words`, without a reference yet (no Python call is made
// without the GIL; the caller counts the references afterwards).
struct BeamOutputs {
    int modeCount = kReportedModeCount;
    double* frequency = nullptr;
    double* shape = nullptr; // null: no shapes
    PyObject** status = nullptr;
    const std::array<PyObject*, kStatusCodes>* words = nullptr;
};

std::size_t statusCode(AnalysisStatus status)
{
    return static_cast<std::size_t>(std::min(static_cast<int>(status), kStatusCodes - 1));
}

// Beams begin .. end - 1, with one workspace for all of them.
void analyseRange(const BeamInputs& in, const BeamOutputs& out, std::size_t begin, std::size_t end)
{
    AnalysisWorkspace workspace;
    BeamAnalysis analysis;
    BeamMillimetres beam;
    const auto modeCount = static_cast<std::size_t>(out.modeCount);
    for (std::size_t i = begin; i < end; ++i) {
        beam.length = in.length[i * in.lengthStep];
        beam.width = in.width[i * in.widthStep];
        const double* thickness = in.thickness + i * in.thicknessStep;
        std::copy(thickness, thickness + kElementCount, beam.thickness.begin());

        analyseBeam(beam, AnalysisSettings{.modeCount = out.modeCount}, workspace, analysis);

        double* frequency = out.frequency + i * modeCount;
        for (std::size_t k = 0; k < modeCount; ++k) frequency[k] = analysis.modes[k].frequency;
        if (out.shape != nullptr) {
            double* shape = out.shape + i * modeCount * kElementCount;
            for (std::size_t k = 0; k < modeCount; ++k) {
                std::copy(analysis.modes[k].shape.begin(), analysis.modes[k].shape.end(),
                          shape + k * kElementCount);
            }
        }
        out.status[i] = (*out.words)[statusCode(analysis.status)];
    }
}

// Every block of beams, on this thread and threadCount - 1 more, each
// rounding to nearest as every analysis of the project runs. The GIL is not
// held here.
void analyseAll(const BeamInputs& in, const BeamOutputs& out, std::size_t beamCount, std::size_t threadCount)
{
    std::atomic<std::size_t> nextBlock{0};
    const std::size_t blockCount = (beamCount + kBlockBeams - 1) / kBlockBeams;
    const auto work = [&in, &out, &nextBlock, blockCount, beamCount] {
        for (std::size_t block = nextBlock++; block < blockCount; block = nextBlock++) {
            const std::size_t begin = block * kBlockBeams;
            analyseRange(in, out, begin, std::min(beamCount, begin + kBlockBeams));
        }
    };

    const int callerRounding = std::fegetround();
    std::fesetround(FE_TONEAREST);
    std::vector<std::thread> workers;
    try {
        workers.reserve(threadCount - 1);
        for (std::size_t t = 1; t < threadCount; ++t) {
            workers.emplace_back([&work] {
                std::fesetround(FE_TONEAREST);
                work();
            });
        }
    } catch (const std::system_error&) {
        // No more threads to be had: those that started and this one share the blocks.
    }
    work();
    for (std::thread& worker : workers) worker.join();
    std::fesetround(callerRounding);
}

// The status words by value of AnalysisStatus, each one str object that
// every beam of that status shares.
py::list statusWords()
{
    py::list words;
    for (int code = 0; code < kStatusCodes; ++code) {
        words.append(py::str(std::string(statusWord(static_cast<AnalysisStatus>(code)))));
    }
    return words;
}

// x / L of nodes 2 .. 9, the same for every beam.
py::array_t<double> nodePositions()
{
    const ModeResult mode = unavailableMode(1);
    py::array_t<double> positions(kElementCount);
    std::copy(mode.positions.begin(), mode.positions.end(), positions.mutable_data());
    return positions;
}

// What analyse and read_result_file give.
struct Analysis {
    py::object frequency = py::none();
    py::object status = py::none();
    py::object shape = py::none();
    py::object positions = py::none();
    py::object length = py::none();
    py::object width = py::none();
    py::object thickness = py::none();
};

py::ssize_t beamsOf(const py::array& array, const char* name)
{
    if (array.ndim() == 0) return 1;
    if (array.ndim() == 1) return array.shape(0);
    throw py::value_error(std::string(name) + " must be a scalar or a 1-D array of N beams, not an array of shape "
                          + shapeText(array));
}

Analysis analyse(py::handle lengthArg, py::handle widthArg, py::handle thicknessArg, py::handle modesArg,
                 py::handle shapesArg, py::handle threadsArg)
{
    const Doubles length = toDoubles(lengthArg, "length_mm");
    const Doubles width = toDoubles(widthArg, "width_mm");
    const Doubles thickness = toDoubles(thicknessArg, "thickness_mm");
    const long long modes = toInteger(modesArg, "modes", "an integer from 1 to 16");
    if (modes < 1 || modes > kMaxModeCount) {
        throw py::value_error("modes must be an integer from 1 to 16, not " + std::to_string(modes));
    }
    const bool shapes = toFlag(shapesArg, "shapes");
    const long long threads = toInteger(threadsArg, "threads", "0 (every core) or a thread count");
    if (threads < 0 || threads > kMaxThreads) {
        throw py::value_error("threads must be 0 (every core) or a thread count from 1 to "
                              + std::to_string(kMaxThreads) + ", not " + std::to_string(threads));
    }

    const py::ssize_t lengthBeams = beamsOf(length, "length_mm");
    const py::ssize_t widthBeams = beamsOf(width, "width_mm");
    py::ssize_t thicknessBeams = 0;
    if (thickness.ndim() == 1 && thickness.shape(0) == kElementCount) {
        thicknessBeams = 1;
    } else if (thickness.ndim() == 2 && thickness.shape(1) == kElementCount) {
        thicknessBeams = thickness.shape(0);
    } else {
        throw py::value_error("thickness_mm must have shape (8,) or (N, 8), H1 .. H8 of each beam, not "
                              + shapeText(thickness));
    }

    // Broadcasting as numpy does: a count of 1 stretches to the others.
    py::ssize_t beams = 1;
    for (const py::ssize_t count : {lengthBeams, widthBeams, thicknessBeams}) {
        if (count == 1) continue;
        if (beams != 1 && count != beams) {
            throw py::value_error("length_mm, width_mm and thickness_mm hold " + std::to_string(lengthBeams) + ", "
                                  + std::to_string(widthBeams) + " and " + std::to_string(thicknessBeams)
                                  + " beams, which do not broadcast to one count");
        }
        beams = count;
    }

    const auto beamCount = static_cast<std::size_t>(beams);
    const auto modeCount = static_cast<py::ssize_t>(modes);
    py::array_t<double> frequency({beams, modeCount});
    py::array_t<double> shape;
    if (shapes) shape = py::array_t<double>({beams, modeCount, static_cast<py::ssize_t>(kElementCount)});
    // Its slots start empty (null): numpy zero-fills the storage of an
    // object array it allocates without data.
    py::array status(py::dtype("O"), std::vector<py::ssize_t>{beams});
    const py::list words = statusWords();
    std::array<PyObject*, kStatusCodes> wordObjects{};
    for (int code = 0; code < kStatusCodes; ++code) wordObjects[static_cast<std::size_t>(code)] = words[code].ptr();

    BeamInputs in;
    in.length = length.data();
    in.width = width.data();
    in.thickness = thickness.data();
    in.lengthStep = lengthBeams == 1 ? 0 : 1;
    in.widthStep = widthBeams == 1 ? 0 : 1;
    in.thicknessStep = thicknessBeams == 1 ? 0 : kElementCount;
    BeamOutputs out;
    out.modeCount = static_cast<int>(modes);
    out.frequency = frequency.mutable_data();
    out.shape = shapes ? shape.mutable_data() : nullptr;
    out.status = static_cast<PyObject**>(status.mutable_data());
    out.words = &wordObjects;

    std::size_t threadCount = threads == 0 ? std::max(1U, std::thread::hardware_concurrency())
                                           : static_cast<std::size_t>(threads);
    threadCount = std::max<std::size_t>(1, std::min(threadCount, (beamCount + kBlockBeams - 1) / kBlockBeams));
    {
        py::gil_scoped_release unlocked;
        analyseAll(in, out, beamCount, threadCount);
    }
    // The references the status slots hold, counted now that the GIL is back.
    for (std::size_t i = 0; i < beamCount; ++i) Py_INCREF(out.status[i]);

    Analysis result;
    result.frequency = std::move(frequency);
    result.status = std::move(status);
    if (shapes) result.shape = std::move(shape);
    result.positions = nodePositions();
    return result;
}

// A frequency or deflection field of the result file as a number; NaN for a
// field of asterisks.
double fieldValue(std::string_view text)
{
    double value = kNaN;
    const char* first = text.data();
    if (!text.empty() && text.front() == '+') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return kNaN;
    return value;
}

// The status of a beam read from a result file: the file holds no status,
// only whether each mode has numbers.
constexpr const char* kNoResultWord = "no-result";

Analysis readResultText(const py::bytes& bytes)
{
    const std::string_view text = bytes;
    const plot::ResultReading reading = plot::readResultText(text);
    if (!reading.ok) throw py::value_error("line " + std::to_string(reading.line) + ": " + reading.problem);
    const plot::ResultSummary& summary = reading.summary;

    constexpr py::ssize_t kModes = plot::kModeCount;
    constexpr py::ssize_t kNodes = plot::kSegmentCount;
    py::array_t<double> frequency({py::ssize_t{1}, kModes});
    py::array_t<double> shape({py::ssize_t{1}, kModes, kNodes});
    py::array_t<double> positions(kNodes);
    bool everyModeHasResult = true;
    for (py::ssize_t k = 0; k < kModes; ++k) {
        const plot::PlottedMode& mode = summary.modes[static_cast<std::size_t>(k)];
        everyModeHasResult = everyModeHasResult && mode.hasResult;
        frequency.mutable_at(0, k) = fieldValue(mode.frequencyText);
        for (py::ssize_t j = 0; j < kNodes; ++j) {
            // Entry 0 of the file's rows is the clamped node.
            shape.mutable_at(0, k, j) = mode.hasResult ? mode.deflections[static_cast<std::size_t>(j + 1)] : kNaN;
        }
    }
    for (py::ssize_t j = 0; j < kNodes; ++j) {
        positions.mutable_at(j) = summary.modes[0].positions[static_cast<std::size_t>(j + 1)];
    }

    py::array_t<double> length(1);
    py::array_t<double> width(1);
    py::array_t<double> thickness({py::ssize_t{1}, kNodes});
    length.mutable_at(0) = summary.beam.length;
    width.mutable_at(0) = summary.beam.width;
    for (py::ssize_t j = 0; j < kNodes; ++j) {
        thickness.mutable_at(0, j) = summary.beam.thickness[static_cast<std::size_t>(j)];
    }

    py::list words;
    words.append(py::str(everyModeHasResult ? std::string(statusWord(AnalysisStatus::ok)) : kNoResultWord));
    Analysis result;
    result.frequency = std::move(frequency);
    result.status = py::module_::import("numpy").attr("array")(words, py::arg("dtype") = "object");
    result.shape = std::move(shape);
    result.positions = std::move(positions);
    result.length = std::move(length);
    result.width = std::move(width);
    result.thickness = std::move(thickness);
    return result;
}

// The words of the output columns' kinds, as the package reads them.
std::string_view columnKindWord(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::line: return "line";
    case ColumnKind::dimension: return "dimension";
    case ColumnKind::modulus: return "modulus";
    case ColumnKind::density: return "density";
    case ColumnKind::frequency: return "frequency";
    case ColumnKind::deflection: return "deflection";
    case ColumnKind::sensitivity: return "sensitivity";
    case ColumnKind::mass: return "mass";
    case ColumnKind::status: return "status";
    }
    return "";
}

// The batch's output columns for these settings, from its one column list:
// (name, kind, mode, index) for each, in the order of its header row.
py::list outputColumns(py::handle modesArg, py::handle shapesArg, py::handle materialArg, py::handle massArg,
                       py::handle sensitivitiesArg)
{
    const long long modes = toInteger(modesArg, "modes", "an integer from 1 to 16");
    if (modes < 1 || modes > kMaxModeCount) {
        throw py::value_error("modes must be an integer from 1 to 16, not " + std::to_string(modes));
    }
    TableSettings settings;
    settings.analysis.modeCount = static_cast<int>(modes);
    settings.analysis.sensitivities = toFlag(sensitivitiesArg, "sensitivities");
    settings.shapes = toFlag(shapesArg, "shapes");
    settings.mass = toFlag(massArg, "mass");
    settings.material = toFlag(materialArg, "material");
    const OutputColumns columns(settings, false);

    py::list list;
    std::array<char, 64> name{};
    for (const OutputColumn& column : columns.all()) {
        RowText text(name.data(), name.size());
        appendColumnName(column, text);
        list.append(py::make_tuple(py::str(std::string(text.view())), py::str(std::string(columnKindWord(column.kind))),
                                   static_cast<int>(column.mode), static_cast<int>(column.index)));
    }
    return list;
}

constexpr const char* kAnalyseDoc = R"(analyse(length_mm, width_mm, thickness_mm, *, modes=3, shapes=False, threads=0) -> Analysis

The lowest natural frequencies (and mode shapes) of N stepped steel
cantilever beams, each analysed exactly as beamvib and beamvib-batch analyse
it: eight Euler-Bernoulli elements clamped at one end (E = 206 GPa,
7900 kg/m^3, consistent mass), the dynamic matrix M^-1 K and all sixteen
eigenpairs, the lowest modes first. Every frequency is the very double
beamvib-batch writes for the beam.

Arguments (all dimensions in millimetres; anything numpy converts to
float64 is accepted, broadcasting as numpy does):
  length_mm     L, a number or a 1-D array of N beams.
  width_mm      b, a number or a 1-D array of N beams.
  thickness_mm  H1 .. H8 of the eight equal-length segments, H1 at the
                clamp: shape (8,) for one profile, or (N, 8).
  modes         how many of the lowest modes to report, 1 .. 16 (default 3).
  shapes        True: also the normalised deflections of each mode.
  threads       threads to analyse on, 0 (default) for every core, at most
                1024. The result does not depend on it; the GIL is released
                while the beams are analysed.

A scalar beam gives N = 1.

Returns an Analysis:
  frequency_hz  float64 (N, modes): natural frequencies in hertz, lowest first.
  status        (N,) numpy object array of str, one status word per beam:
                  ok              the modes are results of the beam
                  singular-mass   the mass matrix had no usable pivot
                  no-convergence  the eigenvalue iteration gave up
                  broken-beam     no beam, or a reported mode is no result
                                  of a supported beam: a dimension is zero,
                                  negative or not finite, or the mode's
                                  eigenvalue is not a positive real number
                                  (or within rounding of zero), or its values
                                  are not finite
  shape         float64 (N, modes, 8) with shapes=True, else None: the
                deflections of nodes 2 .. 9, node 2 positive, the largest
                magnitude 1.
  positions     float64 (8,): x/L of nodes 2 .. 9.

A failing beam is a row with its status word and the values the analysis
left (NaN where nothing was computed), as beamvib-batch writes it; it never
raises. An infinite or NaN dimension is analysed as beamvib-batch analyses
the typed words inf and nan, and its row has the status that analysis gives,
never ok. (A typed number beyond the range of a double, such as 1e400, or
below the smallest normal double is a bad-input row in the batch; as a float
it is already infinite, or subnormal, here, and analysed.)

Raises TypeError or ValueError, naming the argument, for an argument of the
wrong type or shape, modes outside 1 .. 16 or a negative thread count.
)";

constexpr const char* kAnalysisDoc = R"(The result of beamvib.analyse or beamvib.read_result_file for N beams.

frequency_hz  float64 (N, modes), Hz, lowest mode first.
status        (N,) object array of status words (see help(beamvib.analyse)).
shape         float64 (N, modes, 8) normalised deflections of nodes 2 .. 9,
              or None when shapes were not asked for.
positions     float64 (8,), x/L of nodes 2 .. 9.
length_mm, width_mm, thickness_mm
              the beam as a result file echoes it ((1,), (1,), (1, 8));
              None for analyse, whose caller holds the dimensions.
)";

} // namespace

} // namespace beam

PYBIND11_MODULE(_beamvib, m)
{
    using beam::Analysis;
    m.doc() = "The compiled analysis of beamvib; use the package beamvib.";
    m.attr("__version__") = py::str(std::string(beam::kProgramVersion));

    py::options options;
    options.disable_function_signatures();

    py::class_<Analysis>(m, "Analysis", beam::kAnalysisDoc)
        .def_readonly("frequency_hz", &Analysis::frequency, "float64 (N, modes): natural frequencies in Hz.")
        .def_readonly("status", &Analysis::status, "(N,) object array of status words.")
        .def_readonly("shape", &Analysis::shape, "float64 (N, modes, 8) deflections of nodes 2 .. 9, or None.")
        .def_readonly("positions", &Analysis::positions, "float64 (8,): x/L of nodes 2 .. 9.")
        .def_readonly("length_mm", &Analysis::length, "(1,) length as a result file echoes it, else None.")
        .def_readonly("width_mm", &Analysis::width, "(1,) width as a result file echoes it, else None.")
        .def_readonly("thickness_mm", &Analysis::thickness, "(1, 8) thicknesses as a result file echoes them, else None.")
        .def("__len__", [](const Analysis& a) { return py::len(a.status); })
        .def("__repr__", [](const Analysis& a) {
            const py::tuple shape = a.frequency.attr("shape");
            return "<beamvib.Analysis of " + std::string(py::str(shape[0])) + " beam(s), "
                   + std::string(py::str(shape[1])) + " mode(s)" + (a.shape.is_none() ? "" : ", with shapes") + ">";
        });

    m.def("analyse", &beam::analyse, beam::kAnalyseDoc, py::arg("length_mm"), py::arg("width_mm"),
          py::arg("thickness_mm"), py::kw_only(), py::arg("modes") = 3, py::arg("shapes") = false,
          py::arg("threads") = 0);
    m.def("read_result_text", &beam::readResultText,
          "read_result_text(data: bytes) -> Analysis\n\nThe records of a result file's bytes as one beam; "
          "ValueError naming the line at fault when they are not a well-formed result file.",
          py::arg("data"));
    m.def("output_columns", &beam::outputColumns,
          "output_columns(modes, shapes, material, mass, sensitivities) -> list of (name, kind, mode, index)\n\n"
          "beamvib-batch's output columns for these settings, in the order of its header row.",
          py::arg("modes"), py::arg("shapes"), py::arg("material"), py::arg("mass"), py::arg("sensitivities"));
}
