#pragma once

// A design problem for the stepped cantilever and its answer: which
// thicknesses H1 .. H8 give the lightest beam (or the highest f1 for a mass)
// whose frequencies meet the engineer's limits, within the thicknesses the
// shop can make. Every front end fills a DesignProblem, checks it with
// checkDesignProblem and hands it to designBeam (optimise/design_search.hpp).

#include <array>
#include <cstdint>

#include "inputs/beam_inputs.hpp"
#include "model/element_tables.hpp"
#include "model/material.hpp"
#include "solve/beam_analysis.hpp"

namespace beam {

enum class DesignObjective : std::uint8_t {
    minimumMass,          // the least steel that meets the limits
    maximumFirstFrequency // the highest f1 with at most massLimit kilograms
};

// f_mode >= hertz (atLeast), f_mode <= hertz, or f_mode = hertz (equal,
// atLeast then of no account): mode 1 .. 16, lowest first. An at-least and
// an at-most limit of the same mode and value are one equality.
struct FrequencyLimit {
    int mode = 1;
    bool atLeast = true;
    double hertz = 0.0;
    bool equal = false;
};

// No mode in [low, high] hertz.
struct FrequencyBand {
    double low = 0.0;
    double high = 0.0;
};

inline constexpr int kMaxFrequencyLimits = 32;
inline constexpr int kMaxFrequencyBands = 8;
inline constexpr int kMaxDesignStarts = 1000;
// The shop's thicknesses: at most this many in a list, and at most this many
// multiples of a step within the bounds of one segment.
inline constexpr int kMaxShopThicknesses = 64;
inline constexpr int kMaxShopLevels = 10000;

// The evaluations (analyses of the beam) one local search may take: a search
// that has not stopped by then has not converged. The default is several
// times what a search takes (57 in the median, a few hundred at worst with
// a band).
inline constexpr int kDefaultMaxEvaluations = 400;
inline constexpr int kMaxDesignEvaluations = 100000;

// The analyses one whole design may take, all of its searches together, at
// most (a bound of a billion runs for days).
inline constexpr std::uint64_t kMaxDesignAnalyses = 1000000000;

struct DesignProblem {
    // The beam: its length L and width b in mm, and with hasStart the
    // thicknesses H1 .. H8 (mm) of the profile the engineer starts from.
    BeamMillimetres beam{};
    // What every analysis of the design is made with: the material and any
    // other setting of the analysis. The search asks each analysis for the
    // modes and the slopes it needs; the design's own analysis reports at
    // least modeCount modes (the modes a front end shows).
    AnalysisSettings analysis{};
    DesignObjective objective = DesignObjective::minimumMass;
    double massLimit = 0.0; // kg, with maximumFirstFrequency: mass <= massLimit
    // Under the tip load (analysis.staticLoad, analysis.tipLoad N): the
    // tip's deflection at most deflectionMax mm and the largest bending
    // stress at most stressMax MPa; 0: no such limit.
    double deflectionMax = 0.0;
    double stressMax = 0.0;

    std::array<FrequencyLimit, kMaxFrequencyLimits> limits{};
    int limitCount = 0;
    std::array<FrequencyBand, kMaxFrequencyBands> bands{};
    int bandCount = 0;

    // The thicknesses the shop can make, per segment, mm: lower <= H_j <= upper.
    std::array<double, kElementCount> lower{};
    std::array<double, kElementCount> upper{};
    bool monotone = false; // H1 >= H2 >= .. >= H8
    // The machinable step: each segment within this ratio of its neighbours
    // (H_j <= stepRatio H_j+1 and H_j+1 <= stepRatio H_j), at least 1; 0: none.
    double stepRatio = 0.0;
    // The thicknesses the shop can make: each free segment one of
    // shopThickness[0 .. shopThicknessCount - 1] within its bounds, or with
    // thicknessStep > 0 a whole multiple of it (0.5: 2, 2.5, 3, ..), the
    // decimal the step is written as; neither: any thickness within them.
    // A fixed segment keeps its thickness.
    std::array<double, kMaxShopThicknesses> shopThickness{};
    int shopThicknessCount = 0;
    double thicknessStep = 0.0;
    bool shopThicknesses() const { return shopThicknessCount > 0 || thicknessStep > 0.0; }
    // A fixed segment keeps fixedThickness[j] and is not bound by lower, upper.
    std::array<bool, kElementCount> fixed{};
    std::array<double, kElementCount> fixedThickness{};

    // Whether beam.thickness is the profile the engineer starts from: the
    // first start of the search (moved into the bounds where it lies outside
    // them), and the mass the answer's saving is measured against. Without
    // one the search starts in the middle of the bounds.
    bool hasStart = false;

    int starts = 0; // local searches per smooth problem, 1 .. kMaxDesignStarts; 0: the default
    int maxEvaluations = kDefaultMaxEvaluations; // of one local search, 1 .. kMaxDesignEvaluations

    // Bounds of the whole design, every search of it together: the analyses
    // it may take (1 .. kMaxDesignAnalyses; 0: no bound) and the seconds it
    // may run (positive finite; 0: no bound). A design that meets one stops
    // there and answers not-converged with the best profile found so far.
    std::uint64_t maxAnalyses = 0;
    double timeLimit = 0.0;

    // A table line's own limits (0 for each it leaves to the options), as
    // its row echoes them; the limits and bounds above already hold them.
    RowLimits rowLimits{};
};

// The default number of starts: one for limits of f1 alone (one start
// finds what scipy's SLSQP finds from twelve), four for each gap choice of a
// band, and 24 when a limit names a higher mode: then the lightest
// profile has several local optima (f1 and f3 at least a target: one start
// 30 % of the time heavier, by up to 5 %, than 32 starts find; f3 or f4
// alone at least a target: eight starts 4 to 6 % of the time heavier, by
// 1 to 2.5 %, than 48 find, 24 never in 5400 designs), and the starts after
// the first are the middle of the bounds (after a given start), the
// heaviest and the lightest profile, a taper to the tip and one to the
// clamp, then the rest spread over the bounds.
inline constexpr int kDefaultLimitStarts = 1;
inline constexpr int kDefaultBandStarts = 4;
inline constexpr int kDefaultModeStarts = 24;

// Whether a problem has the default of kDefaultModeStarts: a limit on a
// mode above the first, no band, and no number of starts of its own.
bool startsShaped(const DesignProblem& problem);

// Why a problem cannot be solved as given: the front ends turn this into a
// usage error naming the value.
enum class ProblemFault : std::uint8_t {
    none,
    input,          // an input of the beam, not a thickness, outside its rule (L or b, E, rho ...)
    noBounds,       // a free segment without bounds (both 0): a choice no default may hide
    bounds,         // lower bound not positive finite, or upper below lower, or not finite
    fixedThickness, // a fixed thickness that is not a positive finite number
    limitMode,      // a limit's mode outside 1 .. 16
    limitValue,     // a limit's frequency not a positive finite number
    band,           // a band's low not positive finite, or high below low, or high not finite
    massLimit,      // mass limit not a positive finite number (maximumFirstFrequency)
    noLimit,        // minimum mass without any frequency limit or band: the answer is the lower bounds
    starts,         // starts outside 0 .. kMaxDesignStarts
    evaluations,    // maxEvaluations outside 1 .. kMaxDesignEvaluations
    analyses,       // maxAnalyses above kMaxDesignAnalyses
    timeLimit,      // timeLimit neither 0 nor a positive finite number of seconds
    startProfile,   // a start thickness that is not a positive finite number
    tooMany,        // more than kMaxFrequencyLimits limits or kMaxFrequencyBands bands
    stepRatio,      // a step ratio that is neither 0 (none) nor a finite number of at least 1
    shopThickness,  // a shop thickness not positive finite, more than kMaxShopThicknesses, a
                    // list and a step both, or a step not positive finite (index: the thickness)
    shopLevels,     // a step that gives a segment more than kMaxShopLevels thicknesses (index: the segment)
    loadLimit,      // a deflection or stress limit that is not 0 (none) or a positive finite number, or
                    // one without a tip load above 0 (analysis.staticLoad and tipLoad)
};

struct ProblemCheck {
    ProblemFault fault = ProblemFault::none;
    // The input (its row of kBeamInputs), the segment (1 .. 8), the limit or
    // the band (1-based) at fault.
    int index = 0;
    // The value is a positive finite number, but a beam of the problem with
    // it (the start, or the thinnest or thickest profile of the bounds) has a
    // mass or matrices beyond the range of a double (checkDesignBeams).
    bool outOfRange = false;
    // ... or, the input alone, no frequencies with it in any of them
    // (failedAnalysisInput: E = 1e200 GPa, a tip mass of 1e30 kg).
    bool noFrequencies = false;
};

// The first fault of a problem, in the order of ProblemFault.
ProblemCheck checkDesignProblem(const DesignProblem& problem);

// What came of a design.
enum class DesignStatus : std::uint8_t {
    optimal,      // the lightest (or highest-f1) profile found, meeting every limit and the first-order conditions
    infeasible,   // a limit cannot be met within the bounds: see DesignAnswer::unmet
    notConverged, // no start ended at a point the optimiser called a solution, that meets the limits and
                  // the first-order conditions,
                  // or the design was stopped before its search was done (DesignAnswer::stop)
};

// What stopped a design before its search was done.
enum class DesignStop : std::uint8_t {
    none,
    analyses,    // DesignProblem::maxAnalyses were taken
    timeLimit,   // DesignProblem::timeLimit passed
    interrupted, // the caller asked it to stop (SearchWork::interrupt)
};

// What a constraint bounds: the mass, or the frequency of one mode.
struct Quantity {
    int mode = 0; // 0: the mass in kg; 1 .. 16: f_mode in Hz; kTipDeflection: the tip's deflection in mm
    bool isMass() const { return mode == 0; }
    bool isDeflection() const;
};

// The quantity of the tip's deflection under the tip load, mm.
inline constexpr int kTipDeflectionQuantity = -1;
inline bool Quantity::isDeflection() const { return mode == kTipDeflectionQuantity; }

// A constraint that holds with equality at the design.
enum class ActiveKind : std::uint8_t {
    frequencyAtLeast, // f_mode >= value
    frequencyAtMost,  // f_mode <= value
    frequencyEqual,   // f_mode = value
    massAtMost,       // mass <= value
    lowerBound,       // H_segment >= value
    upperBound,       // H_segment <= value
    monotone,         // H_segment >= H_segment+1
    stepDown,         // H_segment <= value H_segment+1 (the step ratio, thinner towards the tip)
    stepUp,           // H_segment+1 <= value H_segment (the step ratio, thicker towards the tip)
    deflectionAtMost, // the tip deflection <= value mm
    stressAtMost,     // the stress of segment `index` <= value MPa: its thickness at the least that holds it
};

struct ActiveConstraint {
    ActiveKind kind = ActiveKind::frequencyAtLeast;
    int index = 0;      // the mode (frequencies) or the segment (1 .. 8)
    double value = 0.0; // the limit, the bound
};

// Every frequency limit and band limit, eight bounds, seven monotone pairs
// and both steps of each of them.
inline constexpr int kMaxActiveConstraints = kMaxFrequencyLimits + 2 * kMaxFrequencyBands + 1 + kElementCount + 3 * 7 + 1;

// What cannot be met, for an infeasible answer.
enum class UnmetKind : std::uint8_t {
    limit,     // limits[index - 1]; reach is the best f_mode within the bounds (and `with`)
    band,      // bands[index - 1]; see gapMode
    massLimit, // the mass limit; reach is the least mass within the bounds
    profile,   // the monotone profile within the bounds and the fixed segments (index: the segment)
    steps,     // the step ratio within the bounds: segment index can be no thinner than
               // low and no thicker than high, with low above high
    shop,      // no profile of the shop's thicknesses meets the limits, though the
               // continuous optimum does; or (index) segment index has none within its bounds
    deflection, // the deflection limit; reach is the least tip deflection within the bounds (mm),
                // with the mass limit held when withMass
    stress,     // the stress limit at segment index; reach is its least stress within its bounds (MPa)
};

struct UnmetConstraint {
    UnmetKind kind = UnmetKind::limit;
    int index = 0;
    // For a band: the band as the search saw it, overlapping bands merged.
    double low = 0.0;
    double high = 0.0;
    // The best value of the quantity within the bounds (Hz or kg): the highest
    // reachable for an at-least limit, the lowest for an at-most one.
    double reach = 0.0;
    // For a limit: the limits before it (limits 1 .. withCount, the mass
    // limit when withMass and the deflection limit when withDeflection) that
    // held while reach was sought; none when it cannot be met alone.
    int withCount = 0;
    bool withMass = false;
    bool withDeflection = false;
    // For a band: the gap nearest to clearing it, modes 1 .. gapMode below
    // the band and gapMode + 1 above it. Either mode gapMode + 1 stays in
    // the band whatever the profile (lowest is its least frequency within
    // the bounds, reach its highest); or (lowest NaN) reach is the highest
    // f_gapMode+1 with the limits held, and with f_gapMode <= low when
    // gapLowHeld; or (reach NaN) mode gapMode cannot go below the band with
    // the limits held, lowest being its least frequency.
    int gapMode = 0;
    bool gapLowHeld = false;
    double lowest = 0.0;
};

// How a limit stands at the design: the margin (how far the quantity is on
// the safe side of the limit: f - value for at least and an equality, value
// - f at most; kg for the mass limit) and the multiplier (how the design's
// objective moves with the limit's value: kg per Hz for the lightest
// profile, Hz per Hz or per kg for the highest f1; 0 when the limit is not
// active). NaN without a design, and for a band's edge without a mode on
// that side.
struct LimitStanding {
    double margin = 0.0;
    double multiplier = 0.0;
};

struct DesignAnswer {
    DesignStatus status = DesignStatus::notConverged;
    // The design, analysed by analyseBeam with the problem's settings: when
    // optimal, and when a stopped design had found a profile that meets the
    // limits (the best so far, `hasProfile`, with status notConverged).
    // Otherwise every thickness, frequency and the mass are NaN, so that no
    // front end can show them as a design.
    bool hasProfile = false;
    DesignStop stop = DesignStop::none;
    BeamMillimetres beam{};
    BeamAnalysis analysis{};
    double mass = 0.0;      // kg, analysis.mass
    double startMass = 0.0; // kg, of the start profile (NaN without one)
    std::array<ActiveConstraint, kMaxActiveConstraints> active{};
    int activeCount = 0;
    std::uint64_t analyses = 0; // analyseBeam calls of the whole design
    int localSearches = 0;      // NLopt runs
    UnmetConstraint unmet{};    // infeasible
    int optimiserResult = 0;    // notConverged: the last NLopt result code met (nlopt_result)
    // The first-order conditions: the design's residual (optimal), or the
    // least residual of a point that met the limits but not the conditions
    // (notConverged); NaN otherwise. See optimise/optimality_check.hpp.
    double kktResidual = 0.0;
    // notConverged: profiles tried whose analysis gave no frequencies.
    int failedAnalyses = 0;
    // How each limit stands: limits[k], the mass limit, each band's low
    // edge (the mode below it) and high edge (the mode above it).
    std::array<LimitStanding, kMaxFrequencyLimits> limitStanding{};
    LimitStanding massLimitStanding{};
    std::array<LimitStanding, kMaxFrequencyBands> bandLowStanding{};
    std::array<LimitStanding, kMaxFrequencyBands> bandHighStanding{};
    // With the shop's thicknesses: the continuous optimum the design is
    // measured against (its mass and f1, NaN without one), what the shop's
    // thicknesses cost in per cent of it (the mass above it for the lightest
    // profile, f1 below it for the highest f1; NaN without a design), and the
    // profiles of the shop's thicknesses analysed to find the design.
    double continuousMass = 0.0;
    double continuousFirst = 0.0;
    double shopGap = 0.0;
    int shopProfiles = 0;
    bool shopStopped = false; // notConverged: the search of the shop's thicknesses reached its limit
};

// The limit that forms one equality with limits[k]: the first at-most
// limit of the same mode and value for an at-least one, and the reverse
// (-1: none, and for a limit that is an equality itself). Of repeated
// limits only the first of each kind pairs.
int equalityPartner(const DesignProblem& problem, int k);

// The modes a front end shows of a design: beamvib's three, and every mode
// a limit names.
int shownModeCount(const DesignProblem& problem);

// The words of a status, as every front end shows them: optimal,
// infeasible, not-converged.
const char* designStatusWord(DesignStatus status);

} // namespace beam
