// beamvib.design: the design search of optimise/ for N beams at once, each
// problem the very one beamvib-design solves, on every core with the GIL
// released.

#include "python/design_binding.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <array>
#include <atomic>
#include <cfenv>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "io/decimal_text.hpp"
#include "optimise/design_search.hpp"
#include "optimise/design_words.hpp"

namespace py = pybind11;

namespace beam {

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

constexpr long kMaxThreads = 1024;

// One argument broadcast over the problems: value i of an array of N, or
// its one value for every problem.
struct Broadcast {
    const double* values = nullptr;
    std::size_t step = 0; // 1, or 0 for one value
    double at(std::size_t i) const { return values[i * step]; }
};

// The problems an argument holds: 1 for a number, N for a 1-D array.
py::ssize_t problemsOf(const Doubles& array, const char* name, py::ssize_t rowLength = 0)
{
    if (rowLength == 0 && array.ndim() == 0) return 1;
    if (rowLength == 0 && array.ndim() == 1) return array.shape(0);
    if (rowLength > 0 && array.ndim() == 1 && array.shape(0) == rowLength) return 1;
    if (rowLength > 0 && array.ndim() == 2 && array.shape(1) == rowLength) return array.shape(0);
    throw py::value_error(std::string(name) + (rowLength == 0 ? " must be a number or a 1-D array of N problems"
                                                              : " must have shape (8,) or (N, 8)"));
}

// What one design gives the result, made without the GIL.
struct Outcome {
    std::array<double, kElementCount> thickness{};
    double mass = 0.0;
    double startMass = 0.0;
    std::array<double, kMaxModeCount> frequency{};
    std::string status;
    std::vector<std::string> active;
    std::string reason;
    std::uint64_t analyses = 0;
};

// A problem's own value that is no positive finite number: the argument it
// came from, as the status names it ("bad-input:length_mm").
std::string badInput(const ProblemCheck& check)
{
    switch (check.fault) {
    case ProblemFault::dimension: return check.index == 1 ? "length_mm" : "width_mm";
    case ProblemFault::material: return "modulus_gpa, density_kg_m3";
    case ProblemFault::massLimit: return "max_f1_at_mass";
    case ProblemFault::startProfile: return "start_mm";
    default: return "";
    }
}

void designOne(const DesignProblem& problem, SearchWork& work, DesignAnswer& answer, Outcome& out)
{
    const ProblemCheck check = checkDesignProblem(problem);
    if (check.fault != ProblemFault::none) {
        out.thickness.fill(std::numeric_limits<double>::quiet_NaN());
        out.frequency.fill(std::numeric_limits<double>::quiet_NaN());
        out.mass = out.startMass = std::numeric_limits<double>::quiet_NaN();
        out.status = "bad-input:" + badInput(check);
        out.reason = badInput(check) + " is not a positive finite number";
        return;
    }
    designBeam(problem, work, answer);
    out.thickness = answer.beam.thickness;
    out.mass = answer.mass;
    out.startMass = answer.startMass;
    for (int k = 0; k < kMaxModeCount; ++k) {
        out.frequency[static_cast<std::size_t>(k)] = answer.analysis.modes[static_cast<std::size_t>(k)].frequency;
    }
    out.status = designStatusWord(answer.status);
    for (int k = 0; k < answer.activeCount; ++k) out.active.push_back(activeWord(answer.active[static_cast<std::size_t>(k)]));
    out.reason = answerText(problem, answer);
    out.analyses = answer.analyses;
}

struct DesignResult {
    py::object thickness, mass, startMass, frequency, status, active, reason, analyses;
};

// The problem every design shares, from the arguments that are the same for
// all; ValueError naming the argument for one that cannot be.
DesignProblem sharedProblem(bool minMass, bool maxFirst, const std::map<int, double>& fMin,
                            const std::map<int, double>& fMax, const std::vector<std::pair<double, double>>& bands,
                            const std::optional<Doubles>& bounds, bool monotone, const std::map<int, double>& fixed,
                            int starts)
{
    DesignProblem p;
    if (!minMass && !maxFirst) throw py::value_error("min_mass=False needs max_f1_at_mass, the mass of the highest f1");
    p.objective = maxFirst ? DesignObjective::maximumFirstFrequency : DesignObjective::minimumMass;
    const auto addLimits = [&p](const std::map<int, double>& limits, bool atLeast, const char* name) {
        for (const auto& [mode, hertz] : limits) {
            if (mode < 1 || mode > kMaxModeCount) {
                throw py::value_error(std::string(name) + " names mode " + std::to_string(mode) + "; modes are 1 .. 16");
            }
            if (!positiveFinite(hertz)) throw py::value_error(std::string(name) + " needs positive finite hertz");
            if (p.limitCount == kMaxFrequencyLimits) throw py::value_error("at most 32 frequency limits");
            p.limits[static_cast<std::size_t>(p.limitCount++)] = FrequencyLimit{mode, atLeast, hertz};
        }
    };
    addLimits(fMin, true, "f_min");
    addLimits(fMax, false, "f_max");
    if (bands.size() > static_cast<std::size_t>(kMaxFrequencyBands)) throw py::value_error("bands: at most 8 bands");
    for (const auto& [low, high] : bands) {
        if (!positiveFinite(low) || !positiveFinite(high) || !(low <= high)) {
            throw py::value_error("bands needs (low, high) pairs of positive finite hertz with low <= high");
        }
        p.bands[static_cast<std::size_t>(p.bandCount++)] = FrequencyBand{low, high};
    }
    for (const auto& [segment, thickness] : fixed) {
        if (segment < 1 || segment > kElementCount) {
            throw py::value_error("fixed names segment " + std::to_string(segment) + "; segments are 1 .. 8 (H1 .. H8)");
        }
        if (!positiveFinite(thickness)) throw py::value_error("fixed needs positive finite millimetres");
        p.fixed[static_cast<std::size_t>(segment - 1)] = true;
        p.fixedThickness[static_cast<std::size_t>(segment - 1)] = thickness;
    }
    const bool allFixed = std::all_of(p.fixed.begin(), p.fixed.end(), [](bool f) { return f; });
    if (bounds) {
        const Doubles& b = *bounds;
        const bool one = b.ndim() == 1 && b.shape(0) == 2;
        if (!one && !(b.ndim() == 2 && b.shape(0) == kElementCount && b.shape(1) == 2)) {
            throw py::value_error("bounds must be (min, max) in mm for every segment, or 8 rows of (min, max)");
        }
        for (std::size_t s = 0; s < p.lower.size(); ++s) {
            p.lower[s] = b.data()[one ? 0 : 2 * s];
            p.upper[s] = b.data()[one ? 1 : 2 * s + 1];
        }
    } else if (!allFixed) {
        throw py::value_error("bounds is required: (min, max) in mm, or 8 rows of them; no default could say what "
                              "the shop can make");
    }
    p.monotone = monotone;
    if (starts < 0 || starts > kMaxDesignStarts) throw py::value_error("starts must be 0 (the default) or 1 .. 1000");
    p.starts = starts;

    // The shared part checked on a beam that is sound.
    DesignProblem probe = p;
    probe.length = probe.width = 1.0;
    probe.massLimit = 1.0;
    switch (checkDesignProblem(probe).fault) {
    case ProblemFault::none: break;
    case ProblemFault::noLimit: throw py::value_error("the lightest profile needs a limit: f_min, f_max or bands");
    default: throw py::value_error("bounds needs positive finite millimetres with min <= max for every free segment");
    }
    return p;
}

DesignResult design(const Doubles& length, const Doubles& width, bool minMass, const std::optional<Doubles>& massArg,
                    const std::map<int, double>& fMin, const std::map<int, double>& fMax,
                    const std::vector<std::pair<double, double>>& bands, const std::optional<Doubles>& bounds,
                    bool monotone, const std::map<int, double>& fixed, int starts, const std::optional<Doubles>& start,
                    const Doubles& modulus, const Doubles& density, int modes, long threads)
{
    const DesignProblem shared =
        sharedProblem(minMass, massArg.has_value(), fMin, fMax, bands, bounds, monotone, fixed, starts);
    if (modes < 0 || modes > kMaxModeCount) throw py::value_error("modes must be 0 (the default) or 1 .. 16");
    if (threads < 0 || threads > kMaxThreads) throw py::value_error("threads must be 0 (every core) or 1 .. 1024");
    const int shown = modes > 0 ? modes : shownModeCount(shared);

    // Broadcasting as numpy does: a count of 1 stretches to the others.
    const Doubles one = Doubles(py::array_t<double>(std::vector<py::ssize_t>{}, {}, std::vector<double>{1.0}.data()));
    const Doubles& mass = massArg ? *massArg : one;
    const std::array<std::pair<const Doubles*, const char*>, 5> arrays = {
        {{&length, "length_mm"}, {&width, "width_mm"}, {&mass, "max_f1_at_mass"}, {&modulus, "modulus_gpa"},
         {&density, "density_kg_m3"}}};
    py::ssize_t n = 1;
    std::array<Broadcast, 5> values{};
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        const py::ssize_t count = problemsOf(*arrays[a].first, arrays[a].second);
        values[a] = Broadcast{arrays[a].first->data(), count == 1 ? 0U : 1U};
        if (count == 1) continue;
        if (n != 1 && count != n) throw py::value_error("the arguments hold problem counts that do not broadcast to one");
        n = count;
    }
    const double* startRows = nullptr;
    std::size_t startStep = 0;
    if (start) {
        const py::ssize_t count = problemsOf(*start, "start_mm", kElementCount);
        if (count != 1 && n != 1 && count != n) throw py::value_error("start_mm holds a problem count that does not broadcast");
        if (count != 1) n = count;
        startRows = start->data();
        startStep = count == 1 ? 0 : kElementCount;
    }

    const auto count = static_cast<std::size_t>(n);
    std::vector<Outcome> outcomes(count);
    {
        py::gil_scoped_release unlocked;
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            std::fesetround(FE_TONEAREST);
            const auto search = std::make_unique<SearchWork>();
            const auto answer = std::make_unique<DesignAnswer>();
            for (std::size_t i = next++; i < count; i = next++) {
                DesignProblem p = shared;
                p.length = values[0].at(i);
                p.width = values[1].at(i);
                p.massLimit = values[2].at(i);
                p.material = Material{values[3].at(i), values[4].at(i)};
                if (startRows != nullptr) {
                    p.hasStart = true;
                    std::copy(startRows + i * startStep, startRows + i * startStep + kElementCount, p.start.begin());
                }
                designOne(p, *search, *answer, outcomes[i]);
            }
        };
        const int callerRounding = std::fegetround();
        std::size_t threadCount = threads == 0 ? std::max(1U, std::thread::hardware_concurrency())
                                               : static_cast<std::size_t>(threads);
        threadCount = std::max<std::size_t>(1, std::min(threadCount, count));
        std::vector<std::thread> workers;
        try {
            for (std::size_t t = 1; t < threadCount; ++t) workers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: those that started and this one share the problems.
        }
        work();
        for (std::thread& w : workers) w.join();
        std::fesetround(callerRounding);
    }

    py::array_t<double> thickness({n, static_cast<py::ssize_t>(kElementCount)});
    py::array_t<double> massOut(n), startMass(n);
    py::array_t<double> frequency({n, static_cast<py::ssize_t>(shown)});
    py::array_t<std::int64_t> analyses(n);
    py::array status(py::dtype("O"), std::vector<py::ssize_t>{n});
    py::array active(py::dtype("O"), std::vector<py::ssize_t>{n});
    py::array reason(py::dtype("O"), std::vector<py::ssize_t>{n});
    auto statusSlots = static_cast<PyObject**>(status.mutable_data());
    auto activeSlots = static_cast<PyObject**>(active.mutable_data());
    auto reasonSlots = static_cast<PyObject**>(reason.mutable_data());
    for (std::size_t i = 0; i < count; ++i) {
        const Outcome& o = outcomes[i];
        std::copy(o.thickness.begin(), o.thickness.end(), thickness.mutable_data() + i * kElementCount);
        massOut.mutable_data()[i] = o.mass;
        startMass.mutable_data()[i] = o.startMass;
        std::copy(o.frequency.begin(), o.frequency.begin() + shown, frequency.mutable_data() + i * static_cast<std::size_t>(shown));
        analyses.mutable_data()[i] = static_cast<std::int64_t>(o.analyses);
        statusSlots[i] = py::str(o.status).release().ptr();
        py::tuple words(o.active.size());
        for (std::size_t k = 0; k < o.active.size(); ++k) words[k] = py::str(o.active[k]);
        activeSlots[i] = words.release().ptr();
        reasonSlots[i] = py::str(o.reason).release().ptr();
    }
    return DesignResult{std::move(thickness), std::move(massOut), std::move(startMass), std::move(frequency),
                        std::move(status), std::move(active), std::move(reason), std::move(analyses)};
}

// The signature line, with steel's constants as model/material.hpp holds them.
std::string designSignature()
{
    return "design(length_mm, width_mm, *, min_mass=True, max_f1_at_mass=None, f_min={}, f_max={}, bands=[], "
           "bounds=None, monotone=False, fixed={}, starts=0, start_mm=None, modulus_gpa=" +
           std::string(ShortestDecimal(kSteel.modulusGpa).view()) + ", density_kg_m3=" +
           std::string(ShortestDecimal(kSteel.densityKgM3).view()) + ", modes=0, threads=0) -> Design\n\n";
}

constexpr const char* kDesignDoc = R"(The lightest stepped cantilever whose natural frequencies meet the limits,
for N problems at once: each the very problem beamvib-design solves (NLopt's
SLSQP with the exact slopes of the analysis, each band solved gap by gap),
and every frequency the double beamvib-batch writes for the design.

Arguments (millimetres, hertz, kilograms; numbers or 1-D arrays of N
problems, broadcast as numpy does):
  length_mm, width_mm  L and b of each beam.
  min_mass       True (the default): the least mass that meets the limits.
  max_f1_at_mass KG (or N of them): instead the highest f1 of at most KG.
  f_min, f_max   {mode: hertz}: f_mode at least / at most hertz, modes 1 .. 16.
  bands          [(low, high), ...]: no mode from low to high hertz.
  bounds         (min, max) for every segment, or 8 rows (min, max): the
                 thicknesses the shop can make. Required for every segment
                 not fixed.
  monotone       True: H1 >= H2 >= ... >= H8.
  fixed          {segment: mm}: segments 1 .. 8 held at a thickness.
  starts         local searches per smooth problem (0: 1, and 4 for each
                 gap of a band).
  start_mm       (8,) or (N, 8): the start, and the mass saved against it.
  modulus_gpa, density_kg_m3  the material (steel by default).
  modes          frequencies to give (0: 3, or the highest mode a limit names).
  threads        0 (default) every core; the result does not depend on it.

Returns a Design:
  thickness_mm   float64 (N, 8), the design's H1 .. H8 (NaN: no design).
  mass_kg        float64 (N,); start_mass_kg (N,), the start's (NaN without).
  frequency_hz   float64 (N, modes), the design's, lowest first.
  status         (N,) object array: optimal, infeasible, not-converged, or
                 bad-input:ARGUMENT for a value that is no positive finite
                 number.
  active         (N,) object array of tuples of the constraints that hold
                 with equality: "f1>=12.3", "f2<=45", "mass<=2.5", "H8>=2",
                 "H1<=30", "H3>=H4".
  reason         (N,) object array of str: why an answer is no design ("f1 >=
                 60 Hz cannot be met: at most 45.600 Hz within 2-30 mm"),
                 empty for a design.
  analyses       int64 (N,), the analyses each design took.

Raises ValueError naming the argument for a limit, band, bound or count that
cannot be (no bounds, mode 17, a band upside down), TypeError for a value of
the wrong type.
)";

} // namespace

void registerDesign(py::module_& m)
{
    py::class_<DesignResult>(m, "Design", "The result of beamvib.design for N problems (see help(beamvib.design)).")
        .def_readonly("thickness_mm", &DesignResult::thickness, "float64 (N, 8): the design's H1 .. H8, NaN for none.")
        .def_readonly("mass_kg", &DesignResult::mass, "float64 (N,): the design's mass, NaN for none.")
        .def_readonly("start_mass_kg", &DesignResult::startMass, "float64 (N,): the start's mass, NaN without one.")
        .def_readonly("frequency_hz", &DesignResult::frequency, "float64 (N, modes): the design's frequencies.")
        .def_readonly("status", &DesignResult::status, "(N,) object array of status words.")
        .def_readonly("active", &DesignResult::active, "(N,) object array of tuples of active constraints.")
        .def_readonly("reason", &DesignResult::reason, "(N,) object array: why an answer is no design.")
        .def_readonly("analyses", &DesignResult::analyses, "int64 (N,): the analyses of each design.")
        .def("__len__", [](const DesignResult& d) { return py::len(d.status); })
        .def("__repr__", [](const DesignResult& d) {
            return "<beamvib.Design of " + std::to_string(py::len(d.status)) + " problem(s)>";
        });
    const std::string doc = designSignature() + kDesignDoc;
    m.def("design", &design, doc.c_str(), py::arg("length_mm"), py::arg("width_mm"), py::kw_only(),
          py::arg("min_mass") = true, py::arg("max_f1_at_mass") = py::none(),
          py::arg("f_min") = std::map<int, double>{}, py::arg("f_max") = std::map<int, double>{},
          py::arg("bands") = std::vector<std::pair<double, double>>{}, py::arg("bounds") = py::none(),
          py::arg("monotone") = false, py::arg("fixed") = std::map<int, double>{}, py::arg("starts") = 0,
          py::arg("start_mm") = py::none(), py::arg("modulus_gpa") = kSteel.modulusGpa,
          py::arg("density_kg_m3") = kSteel.densityKgM3, py::arg("modes") = 0, py::arg("threads") = 0);
}

} // namespace beam
