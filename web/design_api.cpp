// The design panel's functions (web/design_api.hpp): plain C over flat
// storage that the module owns. The script writes a problem as numbers into
// the problem's storage, runs it, and reads the design's numbers and texts
// back; the search is beamvib-design's own (optimise/), the picture
// beamvib-plot's.
//
// The panel runs one design at a time, so its state lives here, once, for
// the lifetime of the module, beside the page's (page_api.cpp).

#include "web/design_api.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "inputs/beam_inputs.hpp"
#include "io/decimal_text.hpp"
#include "io/typed_number.hpp"
#include "optimise/design_front.hpp"
#include "optimise/design_row.hpp"
#include "optimise/design_search.hpp"
#include "optimise/design_words.hpp"
#include "picture/front_picture.hpp"
#include "picture/mode_picture.hpp"
#include "report/bending_model_words.hpp"
#include "report/result_file_reader.hpp"
#include "report/result_records.hpp"
#include "solve/slenderness.hpp"
#include "table/table_row.hpp"

namespace beam::web {

namespace {

// Where each value of the problem stands in its storage, one double each.
// The script asks for each position by its name (kPositions below), so the
// numbers are written here alone.
enum ProblemAt : int {
    kInputsAt = 0, // every input of the beam, in the order of the table of inputs (bv_values): L, b, H1 .. H8
                   // (the start, NaN none), E, rho, the tip mass, ...
    kGivenAt = kInputsAt + kBeamInputCount, // bit i for input i that the CSV echoes (a material chosen, ...)
    kTheoryAt,        // the beam theory of every analysis: its index in theoryNames(), 0 the bending model
    kObjectiveAt,     // 0 the lightest profile, 1 the highest f1
    kMassLimitAt,     // kg, for the highest f1
    kDeflectionMaxAt, // mm: the tip's deflection under the tip load at most this; 0 no limit
    kStressMaxAt,     // MPa: the bending stress under the tip load at most this; 0 no limit
    kMonotoneAt,      // 0 or 1
    kStepRatioAt,     // each segment within this ratio of its neighbours, at least 1; 0 none
    kThicknessStepAt, // every free segment a whole multiple of this, mm; 0 none
    kShopCountAt,     // how many of the shop's thicknesses follow; 0 none
    kShopAt,          // the shop's thicknesses, mm
    kStartsAt = kShopAt + kMaxShopThicknesses, // local searches per smooth problem; 0 the default
    kEvaluationsAt,   // evaluations a local search may take at most; 0 the default
    kMaxAnalysesAt,   // analyses the whole design may take; 0 no bound
    kFrontPointsAt,   // points of the mass-frequency front to draw after the design; 0 none
    kLowerAt,         // the lower bounds of H1 .. H8, mm
    kUpperAt = kLowerAt + kElementCount,       // the upper bounds
    kFixedAt = kUpperAt + kElementCount,       // a fixed segment's thickness, 0 a free one
    kLimitCountAt = kFixedAt + kElementCount,  // how many limits follow
    kLimitsAt,                                 // each (mode, 1 at least or 0 at most, Hz; NaN Hz:
                                               // the start's own frequency of that mode)
    kBandCountAt = kLimitsAt + 3 * kMaxFrequencyLimits, // how many bands follow
    kBandsAt,                                           // each (low, high), Hz
    kProblemValues = kBandsAt + 2 * kMaxFrequencyBands
};

// Where each number of the design stands in the result: NaN where the
// answer is no design.
enum ResultAt : int {
    kThicknessAt = 0,                          // H1 .. H8, mm
    kMassAt = kThicknessAt + kElementCount,    // the design's mass, kg
    kStartMassAt,                              // the start's mass, kg
    kFrequencyAt,                              // f1 .. f3, Hz
    kAnalysesAt = kFrequencyAt + kReportedModeCount, // the analyses of the search
    kKktResidualAt,                            // the first-order check's residual at the design
    kContinuousMassAt,                         // the shop's thicknesses: the continuous optimum's mass, kg
    kContinuousFirstAt,                        //   and its f1, Hz (NaN without the shop's thicknesses)
    kShopGapAt,                                //   what they cost, per cent
    kFrontMissedAt,                            // points of the front that are no design (NaN without a front)
    kHasProfileAt,                             // 1 when an answer that is no design holds the best profile so far
                                               // (a design stopped at a bound; its CSV row shows it), else 0
    kResultValues
};

// The texts the script can read after a run.
enum Text : int {
    kStatusText = 0,    // optimal, infeasible, not-converged, or refused (the problem cannot be solved as given)
    kReasonText = 1,    // why the answer is no design, or why the problem is refused
    kActiveText = 2,    // the active constraints, separated by blanks
    kProblemText = 3,   // what was sought, in words
    kPictureText = 4,   // the design's picture, as beamvib-plot draws its result file
    kThicknessText = 5, // H1 .. H8 in their shortest exact form, separated by commas
    kCsvText = 6,       // the header and the row that beamvib-design --csv writes for the problem
    kStandingText = 7,  // how each limit stands at a design: its margin and multiplier, one a line (LF)
    kShopText = 8,      // the continuous optimum and the shop's cost against it, in words; empty without a shop
    kFrontText = 9,     // the front's picture, as beamvib-design --front=N --picture draws it; empty without one
    kModelText = 10,    // where the bending model does not hold for the design, in the programs' words; empty
                        // where it holds, without a design and with the shear-deformable theory
    kLoadText = 11,     // what the tip load does to the design (deflection, stress), in words; empty without one
    kTextCount
};

struct NamedPosition {
    std::string_view name;
    int at;
};

// The positions by the names the script uses: "problem.lower" is the first
// of the eight lower bounds in the problem's storage, "result.mass" the
// design's mass in the result, "text.reason" the text of bv_design_text.
constexpr std::array<NamedPosition, 46> kPositions = {{
    {"problem.inputs", kInputsAt},
    {"problem.given", kGivenAt},
    {"problem.theory", kTheoryAt},
    {"problem.objective", kObjectiveAt},
    {"problem.mass-limit", kMassLimitAt},
    {"problem.deflection-max", kDeflectionMaxAt},
    {"problem.stress-max", kStressMaxAt},
    {"problem.monotone", kMonotoneAt},
    {"problem.step-ratio", kStepRatioAt},
    {"problem.thickness-step", kThicknessStepAt},
    {"problem.shop-count", kShopCountAt},
    {"problem.shop", kShopAt},
    {"problem.starts", kStartsAt},
    {"problem.evaluations", kEvaluationsAt},
    {"problem.max-analyses", kMaxAnalysesAt},
    {"problem.front-points", kFrontPointsAt},
    {"problem.lower", kLowerAt},
    {"problem.upper", kUpperAt},
    {"problem.fixed", kFixedAt},
    {"problem.limit-count", kLimitCountAt},
    {"problem.limits", kLimitsAt},
    {"problem.band-count", kBandCountAt},
    {"problem.bands", kBandsAt},
    {"result.thickness", kThicknessAt},
    {"result.mass", kMassAt},
    {"result.start-mass", kStartMassAt},
    {"result.frequency", kFrequencyAt},
    {"result.analyses", kAnalysesAt},
    {"result.kkt-residual", kKktResidualAt},
    {"result.continuous-mass", kContinuousMassAt},
    {"result.continuous-f1", kContinuousFirstAt},
    {"result.shop-gap", kShopGapAt},
    {"result.front-missed", kFrontMissedAt},
    {"result.has-profile", kHasProfileAt},
    {"text.status", kStatusText},
    {"text.reason", kReasonText},
    {"text.active", kActiveText},
    {"text.problem", kProblemText},
    {"text.picture", kPictureText},
    {"text.thickness", kThicknessText},
    {"text.csv", kCsvText},
    {"text.standing", kStandingText},
    {"text.shop", kShopText},
    {"text.front", kFrontText},
    {"text.model", kModelText},
    {"text.load", kLoadText},
}};

struct DesignState {
    std::array<double, kProblemValues> problem{};
    WrittenLength problemWritten; // the problem's values handed out and not yet run
    std::array<double, kResultValues> result{};
    std::array<std::string, kTextCount> texts;
    double converted = 0.0;
    SearchWork work{};
    DesignAnswer answer{};
    // The front's: its range and the last two points, each the start of the next.
    FrontRange range{};
    std::array<DesignAnswer, 2> points{};
    BeamAnalysis shear{}; // the design's with the shear-deformable theory
};

DesignState& state()
{
    static DesignState design;
    return design;
}

// Why a problem cannot be solved as given, in the panel's words.
std::string refusal(const ProblemCheck& check)
{
    switch (check.fault) {
    case ProblemFault::noBounds: return "every segment needs its bounds";
    case ProblemFault::bounds: return "a bound is not a positive number, or the lower one is above the upper";
    case ProblemFault::noLimit: return "the lightest profile needs a target: f1, or a band";
    case ProblemFault::limitMode:
        return "a target's mode is not a whole number from 1 to " + std::to_string(kMaxModeCount);
    case ProblemFault::tooMany: return "more limits or bands than a problem takes, or a count that is no whole number";
    case ProblemFault::limitValue: return "a target frequency is not a positive number (or the beam above has none)";
    case ProblemFault::band: return "a band's frequencies are not positive, or its low end is above its high end";
    case ProblemFault::input:
        if (beamInput(check.index).required) return "the beam's length or width is not a positive number";
        return "the " + std::string(beamInput(check.index).page.words) + " of the beam above is not " +
               std::string(ruleWords(beamInput(check.index).rule));
    case ProblemFault::startProfile: return "a thickness of the beam is not a positive number";
    case ProblemFault::evaluations:
        return "the evaluations of a search are not a whole number from 1 to " + std::to_string(kMaxDesignEvaluations);
    case ProblemFault::analyses:
        return "the analyses of the whole design are not a whole number from 1 to " + std::to_string(kMaxDesignAnalyses);
    case ProblemFault::stepRatio: return "the step ratio is not a finite number of at least 1";
    case ProblemFault::shopThickness:
        return "the shop's thicknesses are not at most " + std::to_string(kMaxShopThicknesses) +
               " positive numbers, or a list and a step are both given";
    case ProblemFault::loadLimit:
        return "a deflection or stress limit needs a positive number and a tip load P above 0 in the beam above";
    case ProblemFault::shopLevels:
        return "the thickness step gives H" + std::to_string(check.index) + " more than " +
               std::to_string(kMaxShopLevels) + " thicknesses within its bounds: take a coarser step";
    default: return "the problem cannot be solved as given";
    }
}

// A count or a mode as the script wrote it: -1, which checkDesignProblem
// refuses, for one that is no whole number from 0 to a billion (a
// conversion of NaN or of a huge value to int would be undefined, and traps
// in WebAssembly).
int wholeValue(double value)
{
    return value >= 0.0 && value <= 1.0e9 && value == std::floor(value) ? static_cast<int>(value) : -1;
}

// The inputs the CSV echoes besides those every row echoes: bit i of
// `bits` for input i (a material chosen, a tip mass typed).
InputSet givenInputs(double bits)
{
    InputSet given;
    const int whole = wholeValue(bits);
    for (int i = 0; i < kBeamInputCount && whole > 0; ++i) {
        if ((static_cast<unsigned>(whole) >> i & 1U) != 0 && !beamInput(i).required) given.add(i);
    }
    return given;
}

DesignProblem problemOf(const std::array<double, kProblemValues>& v)
{
    DesignProblem p;
    BeamInputs inputs;
    for (int i = 0; i < kBeamInputCount; ++i) setInputValue(i, inputs, v[static_cast<std::size_t>(kInputsAt + i)]);
    p.beam = inputs.beam;
    // An input given asks for what it needs (a tip load: the static response).
    p.analysis = askedSettings(inputs.settings, givenInputs(v[kGivenAt]));
    const int theory = wholeValue(v[kTheoryAt]);
    p.analysis.theory = theory >= 0 && theory < static_cast<int>(theoryNames().size())
                            ? theoryNames()[static_cast<std::size_t>(theory)].theory
                            : BeamTheory::eulerBernoulli;
    p.hasStart = !std::isnan(p.beam.thickness[0]);
    p.objective = v[kObjectiveAt] == 1.0 ? DesignObjective::maximumFirstFrequency : DesignObjective::minimumMass;
    p.massLimit = v[kMassLimitAt];
    p.deflectionMax = v[kDeflectionMaxAt];
    p.stressMax = v[kStressMaxAt];
    p.monotone = v[kMonotoneAt] == 1.0;
    p.stepRatio = v[kStepRatioAt];
    p.thicknessStep = v[kThicknessStepAt];
    p.shopThicknessCount = wholeValue(v[kShopCountAt]);
    if (p.shopThicknessCount > kMaxShopThicknesses) p.shopThicknessCount = -1;
    for (int k = 0; k < p.shopThicknessCount; ++k) {
        p.shopThickness[static_cast<std::size_t>(k)] = v[static_cast<std::size_t>(kShopAt + k)];
    }
    p.starts = wholeValue(v[kStartsAt]);
    p.maxEvaluations = v[kEvaluationsAt] == 0.0 ? kDefaultMaxEvaluations : wholeValue(v[kEvaluationsAt]);
    // A bound of the analyses beyond what a problem takes is refused as such.
    const double analyses = v[kMaxAnalysesAt];
    p.maxAnalyses = analyses >= 0.0 && analyses <= 2.0 * static_cast<double>(kMaxDesignAnalyses) &&
                            analyses == std::floor(analyses)
                        ? static_cast<std::uint64_t>(analyses)
                        : kMaxDesignAnalyses + 1;
    for (std::size_t s = 0; s < kElementCount; ++s) {
        p.lower[s] = v[kLowerAt + s];
        p.upper[s] = v[kUpperAt + s];
        p.fixed[s] = v[kFixedAt + s] != 0.0;
        p.fixedThickness[s] = v[kFixedAt + s];
    }
    const auto count = [](double value, int most) {
        const int whole = wholeValue(value);
        return whole >= 0 && whole <= most ? whole : most + 1;
    };
    p.limitCount = count(v[kLimitCountAt], kMaxFrequencyLimits);
    for (int k = 0; k < p.limitCount && k < kMaxFrequencyLimits; ++k) {
        const std::size_t at = kLimitsAt + 3 * static_cast<std::size_t>(k);
        p.limits[static_cast<std::size_t>(k)] = FrequencyLimit{wholeValue(v[at]), v[at + 1] == 1.0, v[at + 2]};
    }
    p.bandCount = count(v[kBandCountAt], kMaxFrequencyBands);
    for (int b = 0; b < p.bandCount && b < kMaxFrequencyBands; ++b) {
        const std::size_t at = kBandsAt + 2 * static_cast<std::size_t>(b);
        p.bands[static_cast<std::size_t>(b)] = FrequencyBand{v[at], v[at + 1]};
    }
    // The design's own analysis reports the modes its CSV shows, as beamvib-design's does.
    if (p.limitCount <= kMaxFrequencyLimits) p.analysis.modeCount = shownModeCount(p);
    return p;
}

// A limit without a frequency (NaN) keeps the start's own frequency of its
// mode: "as light as it can be, and no lower than it is". Without a start,
// or when the start has no such result, it stays NaN and the problem is
// refused.
void keepStartFrequencies(DesignProblem& problem, SearchWork& work)
{
    for (int k = 0; k < problem.limitCount && k < kMaxFrequencyLimits; ++k) {
        FrequencyLimit& limit = problem.limits[static_cast<std::size_t>(k)];
        if (!std::isnan(limit.hertz) || !problem.hasStart || limit.mode < 1 || limit.mode > kMaxModeCount) continue;
        AnalysisSettings settings = problem.analysis;
        settings.modeCount = limit.mode;
        analyseBeam(problem.beam, settings, work.workspace, work.analysis);
        work.valid = false;
        if (work.analysis.status == AnalysisStatus::ok) {
            limit.hertz = work.analysis.modes[static_cast<std::size_t>(limit.mode - 1)].frequency;
        }
    }
}

// Why the panel refuses a problem that the search would take: a thickness
// bound beyond the beam's length (1e300 mm) is no beam's, and leaves the
// search nothing it can converge on. Empty when there is none.
std::string panelRefusal(const DesignProblem& problem)
{
    double upper = 0.0;
    for (const double bound : problem.upper) upper = std::max(upper, bound);
    if (upper <= problem.beam.length) return std::string();
    return "a thickness bound of " + std::string(ShortestDecimal(upper).view()) + " mm is more than the beam's length (" +
           std::string(ShortestDecimal(problem.beam.length).view()) + " mm): take bounds below the length";
}

// The name of a named material of these constants, or none.
std::string_view materialName(const Material& material)
{
    for (const NamedMaterial& named : namedMaterials()) {
        if (named.material.modulusGpa == material.modulusGpa && named.material.densityKgM3 == material.densityKgM3) {
            return named.name;
        }
    }
    return {};
}

// The design's picture: its result file read back, as beamvib-plot draws it.
std::string pictureOf(const DesignAnswer& answer, const Material& material)
{
    std::array<report::RecordText, report::kResultRecordCount> records;
    report::editResultRecords(answer.beam, answer.analysis, records);
    std::string file;
    for (const report::RecordText& record : records) {
        file.append(record.view());
        file.append("\r\n");
    }
    const report::ResultReading reading = report::readResultText(file);
    return reading.ok ? picture::drawModePicture(reading.summary, "VERA01.CSV", material, materialName(material))
                      : std::string();
}

// The header and the row of beamvib-design --csv for the answer: the
// inputs given echoed, the modes the limits name, the continuous optimum
// with the shop's thicknesses.
std::string csvOf(const DesignProblem& problem, const DesignAnswer& answer, InputSet given)
{
    const DesignColumns columns(
        DesignColumnSettings{false, given, shownModeCount(problem), false, &problem, problem.shopThicknesses(), false});
    std::string bytes(2 * maxDesignRowBytes(columns), '\0');
    RowText text(bytes.data(), bytes.size());
    appendDesignHeader(columns, text);
    appendDesignRow(0, problem, answer, columns, text);
    return std::string(text.view());
}

// Where the bending model does not hold for the design: its shown modes
// more than 1 % from the shear-deformable theory's, as beamvib-design's
// summary says it (without its advice).
std::string modelWords(const DesignProblem& problem, const DesignAnswer& answer, SearchWork& work, BeamAnalysis& shear)
{
    if (answer.status != DesignStatus::optimal || problem.analysis.theory != BeamTheory::eulerBernoulli) return {};
    const TheoryDifference difference =
        checkBendingModel(answer.beam, problem.analysis, answer.analysis, work.workspace, shear);
    work.valid = false;
    return report::bendingModelWords(difference);
}

// How each limit stands at the design, one a line.
std::string standingLines(const DesignProblem& problem, const DesignAnswer& answer)
{
    std::string lines;
    const StandingSlots slots = standingSlots(problem);
    for (int i = 0; i < slots.count; ++i) lines += standingText(problem, answer, slots, i) + "\n";
    return lines;
}

// The mass-frequency front of `points` points after the design, as
// beamvib-design --front=N --picture draws it: the start and the design
// marked; the points that are no design left out and counted in `missed`.
std::string frontPicture(const DesignProblem& problem, const DesignAnswer& design, int points, SearchWork& work,
                         FrontRange& range, std::array<DesignAnswer, 2>& answers, int& missed)
{
    frontRange(problem, work, range);
    std::vector<picture::FrontPoint> front;
    missed = 0;
    for (int k = 0; k < points; ++k) {
        DesignAnswer& answer = answers[static_cast<std::size_t>(k % 2)];
        const DesignAnswer* previous = k > 0 ? &answers[static_cast<std::size_t>((k + 1) % 2)] : nullptr;
        designFrontPoint(problem, range, k, points, previous, work, answer);
        if (answer.status == DesignStatus::optimal) {
            front.push_back({answer.analysis.modes[0].frequency, answer.mass});
        } else {
            ++missed;
        }
    }
    picture::FrontPicture drawn;
    if (problem.hasStart) {
        AnalysisSettings settings = problem.analysis;
        settings.modeCount = shownModeCount(problem);
        analyseBeam(problem.beam, settings, work.workspace, work.analysis);
        work.valid = false;
        drawn.hasStart = work.analysis.status == AnalysisStatus::ok;
        drawn.start = {work.analysis.modes[0].frequency, work.analysis.mass};
    }
    drawn.hasDesign = design.status == DesignStatus::optimal;
    drawn.design = {design.analysis.modes[0].frequency, design.mass};
    const std::string sought = problemText(problem);
    const std::string beam = beamText(problem);
    drawn.front = front;
    drawn.problem = sought;
    drawn.beam = beam;
    return picture::drawFrontPicture(drawn);
}

} // namespace

} // namespace beam::web

using namespace beam;
using namespace beam::web;

BEAMVIB_EXPORT("bv_design_position") int bv_design_position(int length)
{
    std::string_view name;
    if (!takeInput(length, name)) return kRefused;
    for (const NamedPosition& named : kPositions) {
        if (named.name == name) return named.at;
    }
    return kRefused;
}

BEAMVIB_EXPORT("bv_design_problem") double* bv_design_problem(int count)
{
    DesignState& design = state();
    if (!design.problemWritten.handOut(count == kProblemValues ? count : kRefused, kProblemValues)) return nullptr;
    auto& v = design.problem;
    v.fill(0.0);
    // Every input at its default (steel, no tip mass), no start.
    for (int i = 0; i < kBeamInputCount; ++i) v[static_cast<std::size_t>(kInputsAt + i)] = defaultInputValue(i);
    for (int s = 1; s <= kElementCount; ++s) {
        v[static_cast<std::size_t>(kInputsAt + segmentInput(s))] = std::numeric_limits<double>::quiet_NaN();
    }
    return v.data();
}

BEAMVIB_EXPORT("bv_design_problem_length") int bv_design_problem_length() { return kProblemValues; }

BEAMVIB_EXPORT("bv_design_convert") int bv_design_convert(int length)
{
    std::string_view bytes;
    if (!takeInput(length, bytes)) return kRefused;
    const FieldValue field = convertField(bytes);
    if (field.kind == NumberKind::tooLarge) return 2;
    if (field.kind == NumberKind::tooSmall) return 3;
    if (field.kind != NumberKind::number || !positiveFinite(field.value)) return 0;
    state().converted = field.value;
    return 1;
}

BEAMVIB_EXPORT("bv_design_converted") double bv_design_converted() { return state().converted; }

BEAMVIB_EXPORT("bv_design_run") int bv_design_run(int count)
{
    auto& design = state();
    design.result.fill(std::numeric_limits<double>::quiet_NaN());
    for (std::string& t : design.texts) t.clear();
    if (!design.problemWritten.take(count)) return kRefused;
    DesignProblem problem = problemOf(design.problem);
    keepStartFrequencies(problem, design.work);
    const ProblemCheck check = checkDesignProblem(problem);
    std::string words = check.fault != ProblemFault::none ? refusal(check) : panelRefusal(problem);
    const int frontPoints = wholeValue(design.problem[kFrontPointsAt]);
    if (words.empty() && frontPoints != 0 && (frontPoints < kMinFrontPoints || frontPoints > kMaxFrontPoints)) {
        words = "the front's points are not a whole number from " + std::to_string(kMinFrontPoints) + " to " +
                std::to_string(kMaxFrontPoints);
    }
    // A beam of the problem whose mass or matrices leave the range of a double.
    if (words.empty()) {
        const ProblemCheck range = checkDesignBeams(problem, design.work);
        if (range.fault != ProblemFault::none) words = outOfRangeText(problem, range);
    }
    if (!words.empty()) {
        design.texts[kStatusText] = "refused";
        design.texts[kReasonText] = words;
        return 0;
    }
    DesignAnswer& answer = design.answer;
    designBeam(problem, design.work, answer);

    design.texts[kStatusText] = designStatusWord(answer.status);
    design.texts[kReasonText] = answerText(problem, answer);
    // What is no design shows nothing of one: a design stopped at a bound
    // has a best profile so far, which the CSV row holds, and no active limits here.
    design.texts[kActiveText] = answer.status == DesignStatus::optimal ? activeWords(answer) : std::string();
    design.texts[kProblemText] = problemText(problem);
    design.texts[kCsvText] = csvOf(problem, answer, givenInputs(design.problem[kGivenAt]));
    design.texts[kShopText] = shopGapText(problem, answer);
    auto& r = design.result;
    r[kStartMassAt] = answer.startMass;
    r[kAnalysesAt] = static_cast<double>(answer.analyses);
    r[kHasProfileAt] = answer.status != DesignStatus::optimal && answer.hasProfile ? 1.0 : 0.0;
    if (problem.shopThicknesses()) {
        r[kContinuousMassAt] = answer.continuousMass;
        r[kContinuousFirstAt] = answer.continuousFirst;
        r[kShopGapAt] = answer.shopGap;
    }
    if (answer.status == DesignStatus::optimal) {
        std::array<char, 32 * kElementCount> digits{};
        RowText thickness(digits.data(), digits.size());
        for (std::size_t s = 0; s < kElementCount; ++s) {
            r[kThicknessAt + s] = answer.beam.thickness[s];
            if (s > 0) thickness.append(',');
            thickness.appendNumber(answer.beam.thickness[s]);
        }
        r[kMassAt] = answer.mass;
        r[kKktResidualAt] = answer.kktResidual;
        for (std::size_t k = 0; k < kReportedModeCount; ++k) r[kFrequencyAt + k] = answer.analysis.modes[k].frequency;
        design.texts[kThicknessText] = std::string(thickness.view());
        design.texts[kPictureText] = pictureOf(answer, problem.analysis.material);
        design.texts[kStandingText] = standingLines(problem, answer);
        design.texts[kModelText] = modelWords(problem, answer, design.work, design.shear);
        design.texts[kLoadText] = loadText(problem, answer);
    }
    if (frontPoints > 0) {
        int missed = 0;
        design.texts[kFrontText] =
            frontPicture(problem, answer, frontPoints, design.work, design.range, design.points, missed);
        r[kFrontMissedAt] = missed;
    }
    return 1;
}

BEAMVIB_EXPORT("bv_design_result") const double* bv_design_result() { return state().result.data(); }

BEAMVIB_EXPORT("bv_design_result_length") int bv_design_result_length() { return kResultValues; }

BEAMVIB_EXPORT("bv_design_text") const char* bv_design_text(int which)
{
    if (which < 0 || which >= kTextCount) return nullptr;
    return state().texts[static_cast<std::size_t>(which)].data();
}

BEAMVIB_EXPORT("bv_design_text_length") int bv_design_text_length(int which)
{
    if (which < 0 || which >= kTextCount) return 0;
    return static_cast<int>(state().texts[static_cast<std::size_t>(which)].size());
}
