// beamvib.design: the design search of optimise/ for beams of any shape at
// once, each problem the very one beamvib-design solves, on every core with
// the GIL released. What every binding shares comes from module_support.hpp.

#include "python/design_binding.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "inputs/beam_inputs.hpp"
#include "io/decimal_text.hpp"
#include "optimise/design_front.hpp"
#include "optimise/design_row.hpp"
#include "optimise/design_search.hpp"
#include "optimise/design_words.hpp"
#include "python/beam_arguments.hpp"
#include "python/module_support.hpp"

namespace beam {

namespace {

// Arguments of the problem that every design shares, shown in the signature
// with their Python types and converted here, naming the argument.
using ModeLimitsArgument = GivenObjectOf<"dict[int, float]">;
using BandsArgument = GivenObjectOf<"list[tuple[float, float]]">;
using DesignObject = GivenObjectOf<"beamvib.Design">;
using FrontObject = GivenObjectOf<"beamvib.Front">;
using OptionalIntArgument = GivenObjectOf<"int | None">;
using OptionalFloatArgument = GivenObjectOf<"float | None">;

// Designs take milliseconds each: the threads take them a few at a time.
constexpr std::size_t kBlockDesigns = 4;

// The grid's inputs after those of the keywords (beam_arguments.hpp): the
// mass of the highest f1 and the start, per problem too.
constexpr std::size_t kMass = kBeamKeywordCount;
constexpr std::size_t kStart = kBeamKeywordCount + 1;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// {key: value} with whole keys from `low` to `high` and positive finite values.
std::vector<std::pair<int, double>> keyedValues(const py::object& given, const char* name, int low, int high,
                                                const char* keys, const char* values)
{
    if (!py::isinstance<py::dict>(given)) {
        throw py::type_error(std::string(name) + " must be a dict of " + keys + " to " + values + ", not " +
                             std::string(py::str(py::type::handle_of(given).attr("__name__"))));
    }
    std::vector<std::pair<int, double>> pairs;
    for (const auto& [key, value] : py::reinterpret_borrow<py::dict>(given)) {
        // The key stays a long long until its range is checked, so 4294967297 is refused as itself
        // and not first narrowed to 1. toInteger already refuses bools and floats such as 1.0.
        const long long k = toInteger(key, name, keys);
        const py::array number = toDoubles(value, name);
        if (k < low || k > high) {
            throw py::value_error(std::string(name) + " names " + std::to_string(k) + "; " + keys + " are " +
                                  std::to_string(low) + " .. " + std::to_string(high));
        }
        // The dimension test comes first, since only an array without axes is sure to hold the one
        // number that is then read: {1: 20.0} passes, {1: [20.0]} and {1: []} do not.
        if (number.ndim() != 0 || !positiveFinite(*static_cast<const double*>(number.data()))) {
            throw py::value_error(std::string(name) + " needs one positive finite number of " + values + " each");
        }
        pairs.emplace_back(static_cast<int>(k), *static_cast<const double*>(number.data()));
    }
    return pairs;
}

// The problem every design shares; ValueError naming the argument for one
// that cannot be.
DesignProblem sharedProblem(bool minMass, bool maxFirst, const ModeLimitsArgument& fMin,
                            const ModeLimitsArgument& fMax, const ModeLimitsArgument& fEqual, const BandsArgument& bands,
                            const OptionalArrayLikeArgument& bounds, bool monotone, const ModeLimitsArgument& fixed,
                            const IntArgument& starts, const IntArgument& maxEvaluations,
                            const OptionalIntArgument& maxAnalyses, const OptionalFloatArgument& timeLimit,
                            const OptionalFloatArgument& deflectionMax, const OptionalFloatArgument& stressMax)
{
    DesignProblem p;
    if (!minMass && !maxFirst) throw py::value_error("min_mass=False needs max_f1_at_mass, the mass of the highest f1");
    p.objective = maxFirst ? DesignObjective::maximumFirstFrequency : DesignObjective::minimumMass;
    for (const auto& [given, name, atLeast, equal] :
         {std::tuple{&fMin, "f_min", true, false}, std::tuple{&fMax, "f_max", false, false},
          std::tuple{&fEqual, "f_equal", true, true}}) {
        for (const auto& [mode, hertz] : keyedValues(given->value, name, 1, kMaxModeCount, "modes", "hertz")) {
            if (p.limitCount == kMaxFrequencyLimits) throw py::value_error("at most 32 frequency limits");
            p.limits[static_cast<std::size_t>(p.limitCount++)] = FrequencyLimit{mode, atLeast, hertz, equal};
        }
    }
    const py::array bandValues = toDoubles(bands.value, "bands");
    const bool noBands = bandValues.ndim() == 1 && bandValues.shape(0) == 0;
    if (!noBands && (bandValues.ndim() != 2 || bandValues.shape(1) != 2 || bandValues.shape(0) > kMaxFrequencyBands)) {
        throw py::value_error("bands must be a list of at most 8 (low, high) pairs in hertz");
    }
    for (py::ssize_t b = 0; !noBands && b < bandValues.shape(0); ++b) {
        const auto* pair = static_cast<const double*>(bandValues.data(b, 0));
        if (!positiveFinite(pair[0]) || !positiveFinite(pair[1]) || !(pair[0] <= pair[1])) {
            throw py::value_error("bands needs (low, high) pairs of positive finite hertz with low <= high");
        }
        p.bands[static_cast<std::size_t>(p.bandCount++)] = FrequencyBand{pair[0], pair[1]};
    }
    for (const auto& [segment, thickness] : keyedValues(fixed.value, "fixed", 1, kElementCount, "segments", "mm")) {
        p.fixed[static_cast<std::size_t>(segment - 1)] = true;
        p.fixedThickness[static_cast<std::size_t>(segment - 1)] = thickness;
    }
    if (!bounds.value.is_none()) {
        const py::array b = toDoubles(bounds.value, "bounds");
        const bool one = b.ndim() == 1 && b.shape(0) == 2;
        if (!one && !(b.ndim() == 2 && b.shape(0) == kElementCount && b.shape(1) == 2)) {
            throw py::value_error("bounds must be (min, max) in mm for every segment, or 8 rows of (min, max)");
        }
        for (std::size_t s = 0; s < p.lower.size(); ++s) {
            p.lower[s] = *static_cast<const double*>(one ? b.data(0) : b.data(s, 0));
            p.upper[s] = *static_cast<const double*>(one ? b.data(1) : b.data(s, 1));
        }
    } else if (!std::all_of(p.fixed.begin(), p.fixed.end(), [](bool f) { return f; })) {
        throw py::value_error("bounds is required: (min, max) in mm, or 8 rows of them; no default could say what "
                              "the shop can make");
    }
    p.monotone = monotone;
    const long long startCount = toInteger(starts.value, "starts", "0 (the default) or 1 .. 1000");
    if (startCount < 0 || startCount > kMaxDesignStarts) throw py::value_error("starts must be 0 (the default) or 1 .. 1000");
    p.starts = static_cast<int>(startCount);
    const std::string evaluationRange = "1 .. " + std::to_string(kMaxDesignEvaluations);
    const long long evaluations = toInteger(maxEvaluations.value, "max_evaluations", evaluationRange.c_str());
    if (evaluations < 1 || evaluations > kMaxDesignEvaluations) {
        throw py::value_error("max_evaluations must be " + evaluationRange);
    }
    p.maxEvaluations = static_cast<int>(evaluations);
    const std::string analysisRange = "None (no bound) or 1 .. " + std::to_string(kMaxDesignAnalyses);
    if (!maxAnalyses.value.is_none()) {
        const long long analyses = toInteger(maxAnalyses.value, "max_analyses", analysisRange.c_str());
        if (analyses < 1 || static_cast<unsigned long long>(analyses) > kMaxDesignAnalyses) {
            throw py::value_error("max_analyses must be " + analysisRange);
        }
        p.maxAnalyses = static_cast<std::uint64_t>(analyses);
    }
    if (!timeLimit.value.is_none()) {
        const py::array seconds = toDoubles(timeLimit.value, "time_limit_s");
        if (seconds.ndim() != 0 || !positiveFinite(*static_cast<const double*>(seconds.data()))) {
            throw py::value_error("time_limit_s must be None (no bound) or a positive finite number of seconds");
        }
        p.timeLimit = *static_cast<const double*>(seconds.data());
    }
    // The limits under the tip load (tip_load_n, per problem).
    for (const auto& [given, name, limit] : {std::tuple{&deflectionMax, "deflection_max_mm", &p.deflectionMax},
                                            std::tuple{&stressMax, "stress_max_mpa", &p.stressMax}}) {
        if (given->value.is_none()) continue;
        const py::array value = toDoubles(given->value, name);
        if (value.ndim() != 0 || !positiveFinite(*static_cast<const double*>(value.data()))) {
            throw py::value_error(std::string(name) + " must be None (no limit) or a positive finite number");
        }
        *limit = *static_cast<const double*>(value.data());
    }

    // The shared part checked on a beam that is sound.
    DesignProblem probe = p;
    probe.beam.length = probe.beam.width = 1.0;
    probe.massLimit = 1.0;
    probe.analysis.staticLoad = true; // each problem's own load is checked with it
    probe.analysis.tipLoad = 1.0;
    switch (checkDesignProblem(probe).fault) {
    case ProblemFault::none: break;
    case ProblemFault::noLimit:
        throw py::value_error("the lightest profile needs a limit: f_min, f_max, bands, deflection_max_mm or "
                              "stress_max_mpa");
    default: throw py::value_error("bounds needs positive finite millimetres with min <= max for every free segment");
    }
    return p;
}

// The limits a shop sets: its thicknesses (a list, or the step they are
// multiples of) and the step ratio of neighbouring segments; ValueError
// naming the argument for one that cannot be.
void addShopLimits(DesignProblem& p, const OptionalArrayLikeArgument& thicknesses, const OptionalFloatArgument& thicknessStep,
                   const OptionalFloatArgument& stepRatio)
{
    const auto number = [](const py::object& given, const char* name) {
        const py::array value = toDoubles(given, name);
        if (value.ndim() != 0) throw py::value_error(std::string(name) + " must be one number");
        return *static_cast<const double*>(value.data());
    };
    if (!thicknesses.value.is_none()) {
        const py::array list = toDoubles(thicknesses.value, "thicknesses");
        if (list.ndim() != 1 || list.shape(0) < 1 || list.shape(0) > kMaxShopThicknesses) {
            throw py::value_error("thicknesses must be a list of 1 .. " + std::to_string(kMaxShopThicknesses) +
                                  " thicknesses in mm");
        }
        for (py::ssize_t k = 0; k < list.shape(0); ++k) {
            const double h = *static_cast<const double*>(list.data(k));
            if (!positiveFinite(h)) throw py::value_error("thicknesses needs positive finite millimetres");
            p.shopThickness[static_cast<std::size_t>(p.shopThicknessCount++)] = h;
        }
    }
    if (!thicknessStep.value.is_none()) {
        if (p.shopThicknessCount > 0) throw py::value_error("thicknesses and thickness_step exclude each other");
        p.thicknessStep = number(thicknessStep.value, "thickness_step");
        if (!positiveFinite(p.thicknessStep)) throw py::value_error("thickness_step must be a positive finite number of mm");
        DesignProblem probe = p;
        probe.beam.length = probe.beam.width = probe.massLimit = 1.0;
        if (const ProblemCheck check = checkDesignProblem(probe); check.fault == ProblemFault::shopLevels) {
            throw py::value_error("thickness_step gives H" + std::to_string(check.index) + " more than " +
                                  std::to_string(kMaxShopLevels) + " thicknesses within its bounds");
        }
    }
    if (!stepRatio.value.is_none()) {
        p.stepRatio = number(stepRatio.value, "step_ratio");
        if (!(p.stepRatio >= 1.0 && std::isfinite(p.stepRatio))) {
            throw py::value_error("step_ratio must be a finite number of at least 1");
        }
    }
}

// What one design gives the result, made without the GIL.
struct Outcome {
    std::array<double, kElementCount> thickness{};
    double mass = kNaN;
    double startMass = kNaN;
    std::array<double, kMaxModeCount> frequency{};
    std::string status;
    std::vector<std::string> active;
    std::string reason;
    std::uint64_t analyses = 0;
    double kktResidual = kNaN;
    std::array<LimitStanding, kMaxStandingSlots> standing{};
    double continuousMass = kNaN;
    double continuousFirst = kNaN;
    double shopGap = kNaN;
};

// A problem's own value that is no positive finite number, named as its argument.
std::string badArgument(const ProblemCheck& check)
{
    switch (check.fault) {
    case ProblemFault::input: return std::string(beamInput(check.index).keyword);
    case ProblemFault::massLimit: return "max_f1_at_mass";
    case ProblemFault::startProfile: return "start_mm";
    case ProblemFault::bounds: return "bounds";
    case ProblemFault::fixedThickness: return "fixed";
    case ProblemFault::loadLimit: return std::string(beamInput(askingInput(&AnalysisSettings::staticLoad)).keyword);
    default: return "the problem";
    }
}

// What a design's answer gives the result.
void outcomeOf(const DesignProblem& problem, const StandingSlots& slots, const DesignAnswer& answer, Outcome& out)
{
    out.standing.fill(LimitStanding{kNaN, kNaN});
    out.thickness = answer.beam.thickness;
    out.mass = answer.mass;
    out.startMass = answer.startMass;
    for (std::size_t k = 0; k < out.frequency.size(); ++k) out.frequency[k] = answer.analysis.modes[k].frequency;
    out.status = designStatusWord(answer.status);
    for (int k = 0; k < answer.activeCount; ++k) out.active.push_back(activeWord(answer.active[static_cast<std::size_t>(k)]));
    out.reason = answerText(problem, answer);
    out.analyses = answer.analyses;
    out.continuousMass = answer.continuousMass;
    out.continuousFirst = answer.continuousFirst;
    out.shopGap = answer.shopGap;
    // The first-order check of a design; no figure of it for what is none.
    if (answer.status != DesignStatus::optimal) return;
    out.kktResidual = answer.kktResidual;
    for (int i = 0; i < slots.count; ++i) {
        out.standing[static_cast<std::size_t>(i)] = standingOf(answer, slots.slot[static_cast<std::size_t>(i)]);
    }
}

void designOne(const DesignProblem& problem, const StandingSlots& slots, SearchWork& work, DesignAnswer& answer,
               Outcome& out)
{
    out.thickness.fill(kNaN);
    out.frequency.fill(kNaN);
    out.standing.fill(LimitStanding{kNaN, kNaN});
    const ProblemCheck check = checkDesignProblem(problem);
    if (check.fault != ProblemFault::none) {
        out.status = "bad-input:" + badArgument(check);
        const InputRule rule = check.fault == ProblemFault::input ? beamInput(check.index).rule : InputRule::positive;
        out.reason = badArgument(check) + " is not " + std::string(ruleWords(rule));
        return;
    }
    // A beam of the problem whose mass or matrices leave the range of a double.
    if (const ProblemCheck range = checkDesignBeams(problem, work); range.fault != ProblemFault::none) {
        out.status = "bad-input:" + badArgument(range);
        const std::string name = range.fault == ProblemFault::input ? badArgument(range)
                                 : range.fault == ProblemFault::startProfile
                                     ? "start_mm[" + std::to_string(range.index - 1) + "]"
                                     : std::string();
        out.reason = outOfRangeText(problem, range, name);
        return;
    }
    designBeam(problem, work, answer);
    outcomeOf(problem, slots, answer, out);
}

// Ctrl-C heard by a design on any thread of the call, between its analyses.
class CallInterrupt final : public DesignInterrupt {
public:
    explicit CallInterrupt(Interruption& interruption) : interruption_(interruption) {}
    bool requested() override { return interruption_.requested(); }

private:
    Interruption& interruption_;
};

// What the designs of one block need, on the thread that runs it.
struct BlockWork {
    explicit BlockWork(Interruption& interruption) : interrupt(interruption) { search.interrupt = &interrupt; }
    BlockWork(const BlockWork&) = delete;
    BlockWork& operator=(const BlockWork&) = delete;

    CallInterrupt interrupt;
    SearchWork search;
    DesignAnswer answer;
};

// The Design of the outcomes of a grid's problems, made with the GIL: the
// grid's inputs are first the keywords' (keywordInputs), echoed.
py::object designResult(const BeamGrid& grid, InputSet given, const std::vector<Outcome>& outcomes, py::ssize_t shown,
                        const StandingSlots& slots, const DesignProblem& shared)
{
    const std::size_t count = grid.beamCount();
    py::array_t<double> thickness = grid.doubles({static_cast<py::ssize_t>(kElementCount)});
    py::array_t<double> mass = grid.doubles();
    py::array_t<double> startMass = grid.doubles();
    py::array_t<double> frequency = grid.doubles({shown});
    py::array_t<std::int64_t> analyses(grid.shape());
    py::array_t<double> kktResidual = grid.doubles();
    const auto slotCount = static_cast<py::ssize_t>(slots.count);
    py::array_t<double> margin = grid.doubles({slotCount});
    py::array_t<double> multiplier = grid.doubles({slotCount});
    py::array status = grid.objects();
    py::array active = grid.objects();
    py::array reason = grid.objects();
    auto* statusSlots = static_cast<PyObject**>(status.mutable_data());
    auto* activeSlots = static_cast<PyObject**>(active.mutable_data());
    auto* reasonSlots = static_cast<PyObject**>(reason.mutable_data());
    for (std::size_t i = 0; i < count; ++i) {
        const Outcome& o = outcomes[i];
        std::copy(o.thickness.begin(), o.thickness.end(), thickness.mutable_data() + i * kElementCount);
        mass.mutable_data()[i] = o.mass;
        startMass.mutable_data()[i] = o.startMass;
        std::copy(o.frequency.begin(), o.frequency.begin() + shown,
                  frequency.mutable_data() + i * static_cast<std::size_t>(shown));
        analyses.mutable_data()[i] = static_cast<std::int64_t>(o.analyses);
        kktResidual.mutable_data()[i] = o.kktResidual;
        for (std::size_t k = 0; k < static_cast<std::size_t>(slots.count); ++k) {
            margin.mutable_data()[i * static_cast<std::size_t>(slots.count) + k] = o.standing[k].margin;
            multiplier.mutable_data()[i * static_cast<std::size_t>(slots.count) + k] = o.standing[k].multiplier;
        }
        statusSlots[i] = py::str(o.status).release().ptr();
        py::tuple words(o.active.size());
        for (std::size_t k = 0; k < o.active.size(); ++k) words[k] = py::str(o.active[k]);
        activeSlots[i] = words.release().ptr();
        reasonSlots[i] = py::str(o.reason).release().ptr();
    }
    py::dict fields;
    echoKeywords(grid, KeywordUse::design, Echo::copies, given, fields);
    fields[kBeamKeywords[static_cast<std::size_t>(kInputArguments[static_cast<std::size_t>(segmentInput(1))].keyword)]
               .name.data()] = thickness;
    fields[py::str(columnName(OutputColumn{ColumnKind::mass}))] = mass;
    fields[py::str(designColumnName(DesignColumnKind::startMass))] = startMass;
    fields["frequency_hz"] = frequency;
    py::array_t<double> continuousMass = grid.doubles();
    py::array_t<double> continuousFirst = grid.doubles();
    py::array_t<double> shopGap = grid.doubles();
    for (std::size_t i = 0; i < count; ++i) {
        continuousMass.mutable_data()[i] = outcomes[i].continuousMass;
        continuousFirst.mutable_data()[i] = outcomes[i].continuousFirst;
        shopGap.mutable_data()[i] = outcomes[i].shopGap;
    }
    fields[py::str(designColumnName(DesignColumnKind::continuousMass))] = continuousMass;
    fields["continuous_f1_hz"] = continuousFirst;
    fields[py::str(designColumnName(DesignColumnKind::shopGap))] = shopGap;
    // The fields named as the program's columns, by those names.
    fields[py::str(columnName(OutputColumn{ColumnKind::status}))] = status;
    fields[py::str(designColumnName(DesignColumnKind::active))] = active;
    fields[py::str(designColumnName(DesignColumnKind::reason))] = reason;
    fields[py::str(designColumnName(DesignColumnKind::analyses))] = analyses;
    fields[py::str(designColumnName(DesignColumnKind::kktResidual))] = kktResidual;
    py::tuple names(slots.count);
    py::tuple marginUnits(slots.count);
    py::tuple multiplierUnits(slots.count);
    for (int k = 0; k < slots.count; ++k) {
        const StandingSlot& slot = slots.slot[static_cast<std::size_t>(k)];
        names[static_cast<std::size_t>(k)] = py::str(standingName(shared, slots, k));
        marginUnits[static_cast<std::size_t>(k)] = py::str(marginUnit(slot));
        multiplierUnits[static_cast<std::size_t>(k)] = py::str(multiplierUnit(shared, slot));
    }
    // Whether the shop's thicknesses were asked for: the continuous optimum's
    // columns are then in the table, whatever became of the designs.
    fields["shop_thicknesses"] = py::bool_(shared.shopThicknesses());
    fields["limits"] = names;
    fields["margin"] = margin;
    fields["margin_unit"] = marginUnits;
    fields["multiplier"] = multiplier;
    fields["multiplier_unit"] = multiplierUnits;
    return packageObject("beamvib._design", "Design")(**fields);
}

// beamvib.design's signature and its body: the required keywords of the
// table of inputs (the thicknesses aside, which the design chooses), then *,
// the problem's own arguments, the start, the other keywords with their
// inputs' defaults, modes, threads and progress.
template <typename Required = RequiredKeywords<KeywordUse::design>,
          typename Optional = OptionalKeywords<KeywordUse::design>>
struct DesignBinding;

template <std::size_t... R, std::size_t... O>
struct DesignBinding<std::index_sequence<R...>, std::index_sequence<O...>> {
static constexpr KeywordUse kUse = KeywordUse::design;

static DesignObject call(PerBeamArgument<R>... required, const BoolArgument& minMass,
                         const OptionalArrayLikeArgument& maxF1AtMass, const ModeLimitsArgument& fMin,
                         const ModeLimitsArgument& fMax, const ModeLimitsArgument& fEqual, const BandsArgument& bands,
                         const OptionalArrayLikeArgument& bounds, const BoolArgument& monotone,
                         const ModeLimitsArgument& fixed, const OptionalArrayLikeArgument& thicknesses,
                         const OptionalFloatArgument& thicknessStep, const OptionalFloatArgument& stepRatio,
                         const IntArgument& starts, const IntArgument& maxEvaluations,
                         const OptionalIntArgument& maxAnalyses, const OptionalFloatArgument& timeLimit,
                         const OptionalFloatArgument& deflectionMax, const OptionalFloatArgument& stressMax,
                         const OptionalArrayLikeArgument& startMm, const TheoryArgument& theory,
                         const MaterialArgument& material,
                         OptionalPerBeamArgument<kUse, O>... optional, const IntArgument& modes,
                         const IntArgument& threads, const ProgressArgument& progressArgument)
{
    const bool maxFirst = !maxF1AtMass.value.is_none();
    DesignProblem shared =
        sharedProblem(toFlag(minMass.value, "min_mass"), maxFirst, fMin, fMax, fEqual, bands, bounds,
                      toFlag(monotone.value, "monotone"), fixed, starts, maxEvaluations, maxAnalyses, timeLimit,
                      deflectionMax, stressMax);
    addShopLimits(shared, thicknesses, thicknessStep, stepRatio);
    shared.analysis.material = toMaterial(material);
    shared.analysis.theory = toTheory(theory);
    const StandingSlots slots = standingSlots(shared);
    const long long modeArgument = toInteger(modes.value, "modes", "0 (the default) or 1 .. 16");
    if (modeArgument < 0 || modeArgument > kMaxModeCount) throw py::value_error("modes must be 0 (the default) or 1 .. 16");
    const py::ssize_t shown = modeArgument > 0 ? static_cast<py::ssize_t>(modeArgument) : shownModeCount(shared);

    // The per-problem inputs, broadcast as numpy broadcasts them; the
    // absent ones stand as one value that is not used.
    KeywordArguments given{};
    ((given[static_cast<std::size_t>(kKeywordsTaken<kUse, true>[R])] = &required.value), ...);
    ((given[static_cast<std::size_t>(kKeywordsTaken<kUse, false>[O])] = &optional.value), ...);
    const py::array none = toDoubles(py::float_(kNaN), "");
    const bool hasStart = !startMm.value.is_none();
    const InputSet givenSet = givenInputs(given);
    shared.analysis = askedSettings(shared.analysis, givenSet);
    std::vector<PerBeamInput> inputs = keywordInputs(given, shared.analysis);
    inputs.push_back({"max_f1_at_mass", maxFirst ? toDoubles(maxF1AtMass.value, "max_f1_at_mass") : none});
    inputs.push_back({"start_mm",
                      hasStart ? toDoubles(startMm.value, "start_mm") : toDoubles(py::array_t<double>(kElementCount), ""),
                      kElementCount});
    const BeamGrid grid(inputs);
    const std::size_t count = grid.beamCount();
    const std::size_t threadCount = toThreadCount(threads, count, kBlockDesigns);

    ProgressReport progress(progressArgument, count, "design");
    std::vector<Outcome> outcomes(count);
    forEachBlock(
        count, threadCount,
        [&](std::size_t begin, std::size_t end, Interruption& interruption) {
            const auto own = std::make_unique<BlockWork>(interruption);
            for (std::size_t i = begin; i < end && !interruption.raised(); ++i) {
                DesignProblem p = shared;
                BeamInputs beam{p.beam, p.analysis};
                readBeamInputs(grid, i, kUse, beam);
                p.beam = beam.beam;
                p.analysis = beam.settings;
                p.analysis.modeCount = static_cast<int>(shown);
                p.massLimit = grid.value(kMass, i);
                p.hasStart = hasStart;
                for (std::size_t s = 0; hasStart && s < kElementCount; ++s) {
                    p.beam.thickness[s] = grid.value(kStart, i, s);
                }
                designOne(p, slots, own->search, own->answer, outcomes[i]);
            }
        },
        kBlockDesigns, &progress);
    progress.finish();

    return {designResult(grid, givenSet, outcomes, shown, slots, shared)};
}

static void define(py::module_& m, const char* doc)
{
    m.def("design", &call, doc, requiredArgument<kUse, R>()..., py::kw_only(), py::arg("min_mass") = true,
          py::arg("max_f1_at_mass") = py::none(), py::arg("f_min") = py::dict(), py::arg("f_max") = py::dict(),
          py::arg("f_equal") = py::dict(), py::arg("bands") = py::list(), py::arg("bounds") = py::none(),
          py::arg("monotone") = false, py::arg("fixed") = py::dict(), py::arg("thicknesses") = py::none(),
          py::arg("thickness_step") = py::none(), py::arg("step_ratio") = py::none(), py::arg("starts") = 0,
          py::arg("max_evaluations") = kDefaultMaxEvaluations, py::arg("max_analyses") = py::none(),
          py::arg("time_limit_s") = py::none(), py::arg("deflection_max_mm") = py::none(),
          py::arg("stress_max_mpa") = py::none(), py::arg("start_mm") = py::none(),
          py::arg("theory") = std::string(theoryWord(BeamTheory::eulerBernoulli)), materialArgument(),
          optionalArgument<kUse, O>()..., py::arg("modes") = 0, py::arg("threads") = 0,
          py::arg("progress") = py::none());
}
};

// One number of a lone problem's argument.
double oneNumber(const py::object& given, const char* name)
{
    const py::array value = toDoubles(given, name);
    if (value.ndim() != 0) throw py::value_error(std::string(name) + " must be one number for a front");
    return *static_cast<const double*>(value.data());
}

// beamvib.design_front's signature and its body: the keywords of the table
// of inputs as beamvib.design takes them, each one value, the count of
// points, then the problem's own arguments of beamvib.design.
template <typename Required = RequiredKeywords<KeywordUse::design>,
          typename Optional = OptionalKeywords<KeywordUse::design>>
struct FrontBinding;

template <std::size_t... R, std::size_t... O>
struct FrontBinding<std::index_sequence<R...>, std::index_sequence<O...>> {
static constexpr KeywordUse kUse = KeywordUse::design;

static FrontObject call(PerBeamArgument<R>... required, const IntArgument& count,
                        const OptionalFloatArgument& maxF1AtMass, const ModeLimitsArgument& fMin,
                        const ModeLimitsArgument& fMax, const ModeLimitsArgument& fEqual, const BandsArgument& bands,
                        const OptionalArrayLikeArgument& bounds, const BoolArgument& monotone,
                        const ModeLimitsArgument& fixed, const OptionalArrayLikeArgument& thicknesses,
                        const OptionalFloatArgument& thicknessStep, const OptionalFloatArgument& stepRatio,
                        const IntArgument& starts, const IntArgument& maxEvaluations,
                        const OptionalIntArgument& maxAnalyses, const OptionalFloatArgument& timeLimit,
                        const OptionalFloatArgument& deflectionMax, const OptionalFloatArgument& stressMax,
                        const OptionalArrayLikeArgument& startMm, const TheoryArgument& theory,
                         const MaterialArgument& material,
                        OptionalPerBeamArgument<kUse, O>... optional, const IntArgument& modes)
{
    const bool maxFirst = !maxF1AtMass.value.is_none();
    DesignProblem p = sharedProblem(true, maxFirst, fMin, fMax, fEqual, bands, bounds, toFlag(monotone.value, "monotone"),
                                    fixed, starts, maxEvaluations, maxAnalyses, timeLimit, deflectionMax, stressMax);
    addShopLimits(p, thicknesses, thicknessStep, stepRatio);
    p.analysis.material = toMaterial(material);
    p.analysis.theory = toTheory(theory);

    // The one beam of the front, from the keywords of the table.
    KeywordArguments given{};
    ((given[static_cast<std::size_t>(kKeywordsTaken<kUse, true>[R])] = &required.value), ...);
    ((given[static_cast<std::size_t>(kKeywordsTaken<kUse, false>[O])] = &optional.value), ...);
    const BeamGrid lone(keywordInputs(given, p.analysis));
    if (lone.beamCount() != 1) {
        throw py::value_error("a front is of one beam: " + keywordNames(kUse, true) + " and " +
                              keywordNames(kUse, false) + " must be one number each");
    }
    const InputSet givenSet = givenInputs(given);
    BeamInputs beam{p.beam, p.analysis};
    readBeamInputs(lone, 0, kUse, beam);
    p.beam = beam.beam;
    p.analysis = askedSettings(beam.settings, givenSet);
    if (maxFirst) p.massLimit = oneNumber(maxF1AtMass.value, "max_f1_at_mass");
    if (!startMm.value.is_none()) {
        const py::array start = toDoubles(startMm.value, "start_mm");
        if (start.ndim() != 1 || start.shape(0) != kElementCount) throw py::value_error("start_mm must be H1 .. H8 in mm");
        p.hasStart = true;
        for (std::size_t s = 0; s < p.beam.thickness.size(); ++s) {
            p.beam.thickness[s] = *static_cast<const double*>(start.data(static_cast<py::ssize_t>(s)));
        }
    }
    const std::string pointRange = std::to_string(kMinFrontPoints) + " .. " + std::to_string(kMaxFrontPoints);
    const long long points = toInteger(count.value, "count", pointRange.c_str());
    if (points < kMinFrontPoints || points > kMaxFrontPoints) throw py::value_error("count must be " + pointRange);
    if (const ProblemCheck check = checkDesignProblem(p); check.fault != ProblemFault::none) {
        const InputRule rule = check.fault == ProblemFault::input ? beamInput(check.index).rule : InputRule::positive;
        throw py::value_error(badArgument(check) + " is not " + std::string(ruleWords(rule)));
    }
    const long long modeArgument = toInteger(modes.value, "modes", "0 (the default) or 1 .. 16");
    if (modeArgument < 0 || modeArgument > kMaxModeCount) throw py::value_error("modes must be 0 (the default) or 1 .. 16");
    const py::ssize_t shown = modeArgument > 0 ? static_cast<py::ssize_t>(modeArgument) : shownModeCount(p);
    p.analysis.modeCount = static_cast<int>(shown);
    const StandingSlots slots = standingSlots(p);

    // The design and its front, one after another on one thread (each point
    // starts from the one before), Ctrl-C heard between the analyses.
    const auto n = static_cast<std::size_t>(points);
    std::vector<Outcome> front(n);
    std::vector<Outcome> chosen(1);
    std::vector<double> targets(n, kNaN);
    double startFirst = kNaN;
    forEachBlock(
        1, 1,
        [&](std::size_t, std::size_t, Interruption& interruption) {
            const auto own = std::make_unique<BlockWork>(interruption);
            designBeam(p, own->search, own->answer);
            outcomeOf(p, slots, own->answer, chosen[0]);
            if (p.hasStart) {
                startFirst = analyseProfile(designSpace(p), p.beam.thickness, 1, false, own->search).modes[0].frequency;
            }
            const auto range = std::make_unique<FrontRange>();
            frontRange(p, own->search, *range);
            std::vector<DesignAnswer> answers(2);
            for (std::size_t k = 0; k < n && !interruption.raised(); ++k) {
                DesignAnswer& answer = answers[k % 2];
                const int point = static_cast<int>(k);
                designFrontPoint(p, *range, point, static_cast<int>(points), k > 0 ? &answers[(k + 1) % 2] : nullptr,
                                 own->search, answer);
                outcomeOf(p, slots, answer, front[k]);
                targets[k] = frontTarget(*range, point, static_cast<int>(points));
            }
        },
        1);

    // The beam echoed at every point, as a design's result echoes its
    // problems: the keywords over an axis of the points (or the one design).
    const auto grid = [&given, &p](py::ssize_t extent) {
        std::vector<PerBeamInput> inputs = keywordInputs(given, p.analysis);
        inputs.push_back({"count", py::array_t<double>(extent)});
        return BeamGrid(inputs);
    };
    py::array_t<double> target(static_cast<py::ssize_t>(n));
    std::copy(targets.begin(), targets.end(), target.mutable_data());
    py::dict fields;
    fields["target_f1_hz"] = target;
    fields["points"] = designResult(grid(static_cast<py::ssize_t>(n)), givenSet, front, shown, slots, p);
    fields["design"] = designResult(grid(1), givenSet, chosen, shown, slots, p);
    fields[py::str(designColumnName(DesignColumnKind::startMass))] = chosen[0].startMass;
    fields["start_f1_hz"] = startFirst;
    return {packageObject("beamvib._design", "Front")(**fields)};
}

static void define(py::module_& m, const char* doc)
{
    m.def("design_front", &call, doc, requiredArgument<kUse, R>()..., py::arg("count"), py::kw_only(),
          py::arg("max_f1_at_mass") = py::none(), py::arg("f_min") = py::dict(), py::arg("f_max") = py::dict(),
          py::arg("f_equal") = py::dict(), py::arg("bands") = py::list(), py::arg("bounds") = py::none(),
          py::arg("monotone") = false, py::arg("fixed") = py::dict(), py::arg("thicknesses") = py::none(),
          py::arg("thickness_step") = py::none(), py::arg("step_ratio") = py::none(), py::arg("starts") = 0,
          py::arg("max_evaluations") = kDefaultMaxEvaluations, py::arg("max_analyses") = py::none(),
          py::arg("time_limit_s") = py::none(), py::arg("deflection_max_mm") = py::none(),
          py::arg("stress_max_mpa") = py::none(), py::arg("start_mm") = py::none(),
          py::arg("theory") = std::string(theoryWord(BeamTheory::eulerBernoulli)), materialArgument(),
          optionalArgument<kUse, O>()..., py::arg("modes") = 0);
}
};

std::string frontDoc()
{
    return R"(The mass-frequency front of one beam: the lightest profile for `count`
values of f1, evenly spaced from the lower end of the range to the highest
f1 the bounds allow (where more steel no longer buys frequency), each the
very design beamvib-design --front gives, started from the point before.

The lower end is f_min's f1 (or f_equal's), or without one the f1 of the
lightest profile; the upper end the highest f1 within the bounds and the
other limits, or f_max's f1 where that is lower. The other arguments are
those of beamvib.design for one problem (the beam's )" + keywordNames(KeywordUse::design, true) + R"(,
)" + keywordNames(KeywordUse::design, false) + R"( and start_mm one value each): its limits besides f1,
bounds, monotone, fixed, the shop's thicknesses and step ratio hold at every
point. max_f1_at_mass makes the design (not the front) the highest f1 of
that mass.

Returns a beamvib.Front: target_f1_hz (count,), points (a beamvib.Design of
shape (count,), each point's first-order check in kkt_residual), design
(the problem's own design, shape (1,)), start_mass_kg and start_f1_hz (NaN
without start_mm). Ctrl-C stops it within a tenth of a second.

Raises ValueError naming the argument for one that cannot be, TypeError for
a value of the wrong type.
)";
}

std::string designDoc()
{
    return R"(The lightest stepped cantilever whose natural frequencies meet the limits,
for problems of any shape S at once: each the very problem beamvib-design
solves (NLopt's SLSQP with the exact slopes of the analysis, each band solved
gap by gap), and every frequency the double beamvib-batch writes for the
design.

Arguments (millimetres, hertz, kilograms). Per problem, broadcast as numpy
does (xarray DataArrays by their dimensions' names, as for beamvib.analyse):
)" + keywordNames(KeywordUse::design, true) + R"(, max_f1_at_mass, start_mm (S + (8,)),
)" + keywordNames(KeywordUse::design, false) + R"(. Shared by all:
  min_mass       True (the default): the least mass that meets the limits.
  max_f1_at_mass KG: instead the highest f1 of at most KG.
  f_min, f_max   {mode: hertz}: f_mode at least / at most hertz, modes 1 .. 16
                 (both at one value of a mode: that value exactly).
  f_equal        {mode: hertz}: f_mode at hertz exactly.
  bands          [(low, high), ...]: no mode from low to high hertz.
  bounds         (min, max) for every segment, or 8 rows (min, max): the
                 thicknesses the shop can make. Required unless every
                 segment is fixed.
  monotone       True: H1 >= H2 >= ... >= H8.
  fixed          {segment: mm}: segments 1 .. 8 held at a thickness.
  thicknesses    [mm, ...]: every free segment one of the shop's
                 thicknesses (within its bounds), by branch and bound over
                 the continuous problem, each profile analysed exactly.
  thickness_step MM: instead every free segment a whole multiple of MM.
  step_ratio     R >= 1: each segment within R times its neighbours.
  starts         local searches per smooth problem (0: 1; 24 when a limit
                 names a higher mode or asks a frequency below the lightest
                 profile's; 4 for each gap of a band).
  max_evaluations
                 the evaluations after which one local search stops; a
                 search stopped there has not converged.
  max_analyses   None (the default) or N: each design stops after N
                 analyses, all of its searches together.
  time_limit_s   None (the default) or SECONDS: each design stops after
                 that long. A design stopped by either is not-converged,
                 with the best profile found so far (not an optimum) and
                 the reason.
  deflection_max_mm, stress_max_mpa
                 None (the default) or a limit under each problem's
                 tip_load_n: the tip deflection at most MM, the bending
                 stress of every segment at most MPA (active words
                 "deflection<=10", "stress_H8<=50"); a problem without a
                 load above 0 is bad-input:tip_load_n.
  start_mm       the start, and the mass saved against it.
  theory         "euler-bernoulli" (the default) or "timoshenko", as in
                 analyse: every analysis of the search and of the design.
)" + materialKeywordLine() + R"(  modes          frequencies to give (0: 3, or the highest mode a limit names).
  threads        0 (default) every core; the result does not depend on it.
  progress       a callable given (done, total) designs now and then and at
                 the end, or True for a tqdm bar (a line on standard error
                 without tqdm); its exception stops the call.

Returns a beamvib.Design (see help(beamvib.Design)): length_mm, width_mm,
modulus_gpa, density_kg_m3 (each problem's, broadcast to S), thickness_mm,
mass_kg, start_mass_kg, frequency_hz, status (optimal, infeasible,
not-converged, or bad-input:ARGUMENT: the argument that is no positive
finite number, or one whose beam's mass or matrices leave the range of a
double), active, reason, analyses; with the shop's thicknesses
continuous_mass_kg, continuous_f1_hz (the continuous optimum) and
gap_percent (what they cost against it); and the first-order check:
kkt_residual, and for each of the limits (f_min, f_max,
f_equal as given, the mass, each band's low and high edge) its margin and
multiplier; NaN where an answer is no design. design[design.status ==
"optimal"] selects problems, design.to_frame() is the table of beamvib-design
--csv --optimality.
Ctrl-C stops every design of the call within a tenth of a second, and
raises KeyboardInterrupt once every thread has stopped.

Raises ValueError naming the argument for a limit, band, bound or count that
cannot be (no bounds, mode 17, a band upside down), TypeError for a value of
the wrong type.
)";
}

} // namespace

void registerDesign(py::module_& m)
{
    static const std::string doc = designDoc(); // pybind11 keeps the pointer
    DesignBinding<>::define(m, doc.c_str());
    static const std::string front = frontDoc();
    FrontBinding<>::define(m, front.c_str());
}

} // namespace beam
