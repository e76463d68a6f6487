#pragma once

// One local search of a smooth design problem: NLopt's gradient SLSQP
// (LD_SLSQP) from one start, with the frequencies and their exact slopes
// from analyseBeam. The design driver (design_search.cpp) splits a problem
// into smooth ones and calls this for each start.

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>

#include "optimise/design_problem.hpp"

namespace beam {

// Where the search moves: the beam, the settings of its analyses and the
// profiles the shop can make. A segment is free or held at one thickness
// (lower == upper).
struct DesignSpace {
    double length = 0.0; // mm
    double width = 0.0;  // mm
    AnalysisSettings analysis{}; // the problem's, for every analysis but its modes and slopes
    std::array<double, kElementCount> lower{}; // mm; a held segment's thickness
    std::array<double, kElementCount> upper{}; // mm; equal to lower when held
    bool monotone = false;
    double stepRatio = 0.0; // 0: none; else H_j <= stepRatio H_j+1 and H_j+1 <= stepRatio H_j
    int maxEvaluations = kDefaultMaxEvaluations; // of one local search
    int freeCount = 0;
    std::array<int, kElementCount> freeSegment{}; // the segment (0-based) of variable i
    double massPerMillimetre = 0.0;               // kg per mm of one segment's thickness

    bool isFree(int segment) const { return upper[static_cast<std::size_t>(segment)] > lower[static_cast<std::size_t>(segment)]; }
};

// The space of a checked problem: the free segments with their bounds, the
// fixed ones held.
DesignSpace designSpace(const DesignProblem& problem);

// A space whose bounds were set (lower, upper; a held segment with both at
// its thickness): the bounds narrowed to what the monotone profile and the
// step ratio leave each segment, and its free segments counted. A space that
// holds no profile (spaceIsEmpty) keeps the bounds it was given.
void finishSpace(DesignSpace& space);

enum class LimitSource : std::uint8_t { none, frequencyLimit, massLimit, bandLow, bandHigh };

// q >= value (atLeast), q <= value, or q = value (equal).
struct SmoothLimit {
    Quantity quantity{};
    bool atLeast = true;
    double value = 0.0;
    bool equal = false;
    // A limit at the edge of what the bounds reach: the share of its value
    // by which it may be missed and still be met, and the value the search
    // aims at in its place (0: value with the margin, see kLimitMargin).
    double tolerance = 0.0;
    double aim = 0.0;
    // What the limit stands for in the design problem, for its answer: a
    // frequency limit (index: the problem's limit, 0-based), the mass limit,
    // or the low or high edge of a band (index: the band as the search
    // merged them).
    LimitSource source = LimitSource::none;
    int sourceIndex = 0;
};

inline constexpr int kMaxSmoothLimits = kMaxFrequencyLimits + 2 * kMaxFrequencyBands + 1;

// A smooth problem: the objective quantity, minimised or maximised, under
// limits that are smooth functions of the thicknesses (frequencies by their
// order, lowest first, and the mass), and the monotone profile when the
// space asks for it.
struct SmoothProblem {
    Quantity objective{};
    bool maximise = false;
    std::array<SmoothLimit, kMaxSmoothLimits> limits{};
    int limitCount = 0;

    void add(const SmoothLimit& limit)
    {
        if (limitCount < kMaxSmoothLimits) limits[static_cast<std::size_t>(limitCount++)] = limit;
    }
};

// The modes one analysis of a smooth problem reports: the highest it names, at least 1.
int smoothModeCount(const SmoothProblem& problem);

// The search asks each limit with this share of its value to spare (f >=
// value (1 + margin), f <= value (1 - margin)) and NLopt counts a limit met
// within kLimitTolerance of that; so a point it calls feasible meets the
// limit itself exactly, on the program's own frequencies, at a cost in mass
// of a few parts in a billion.
inline constexpr double kLimitMargin = 2.0e-9;
inline constexpr double kLimitTolerance = 1.0e-9;

// An equality is met within kLimitTolerance of its value. A target that the
// bounds reach only to within this share of its value (the highest f1 the
// search found, typed back) is met within it: the search aims just inside
// what it reached, and the design misses the target by no more.
inline constexpr double kTargetTolerance = 1.0e-7;

// The value the search asks of a limit: its aim, or its value with the
// margin (an equality's value itself).
double aimedValue(const SmoothLimit& limit);

// Someone else's wish to end a design early (Ctrl-C in the module), asked
// on the design's own thread before each of its analyses. An implementation
// answers in well under a millisecond.
class DesignInterrupt {
public:
    virtual bool requested() = 0;

protected:
    ~DesignInterrupt() = default;
};

// A range of the shop's thicknesses for each segment (levels lo .. hi, see
// optimise/shop_search.hpp), and where its local search starts.
struct ShopRange {
    std::array<int, kElementCount> lo{};
    std::array<int, kElementCount> hi{};
    std::array<double, kElementCount> start{};
};

// The ranges the search of the shop's thicknesses keeps waiting at once.
inline constexpr int kShopRangeDepth = 256;

// What an analysis of the search needs, one for each thread.
struct SearchWork {
    AnalysisWorkspace workspace{};
    BeamAnalysis analysis{};
    BeamAnalysis trial{}; // an input's trial value, when checkDesignBeams looks for one at fault
    // The thicknesses the analysis above is of, and whether it has the slopes.
    std::array<double, kElementCount> analysed{};
    bool valid = false;
    bool withSlopes = false;
    int modeCount = 0;
    std::uint64_t analyses = 0; // every analyseBeam call

    // Who may end a design on this thread early; null for none. The caller's.
    DesignInterrupt* interrupt = nullptr;

    // The bounds of the design being searched, set by designBeam: no
    // analysis once `analyses` reaches analysisEnd, none after the deadline.
    std::uint64_t analysisEnd = std::numeric_limits<std::uint64_t>::max();
    bool hasDeadline = false;
    std::chrono::steady_clock::time_point deadline{};
    DesignStop stopped = DesignStop::none; // what ended it, once one did

    // Whether the design must stop before its next analysis: a bound is met
    // or the caller asked (`stopped` then says which). Once true, stays so.
    bool mustStop();

    // The ranges waiting in the search of the shop's thicknesses: here, not
    // on the stack, where a thread or the page has less room.
    std::array<ShopRange, kShopRangeDepth> shopRanges{};
};

// The analysis of `thickness` in `work.analysis` (from the last one when it
// is of the same thicknesses, modes and slopes, bit for bit), with the
// space's settings and `modeCount` modes, the slopes when `slopes`.
const BeamAnalysis& analyseProfile(const DesignSpace& space, const std::array<double, kElementCount>& thickness,
                                   int modeCount, bool slopes, SearchWork& work);

// The value of a quantity in an analysis: the mass or f_mode.
double quantityValue(const BeamAnalysis& analysis, Quantity quantity);

// Whether NLopt's result code (nlopt_result) is one of a run that ended at
// what it takes for a solution: success, ftol or xtol reached.
bool endedAtSolution(int result);

// d quantity / d H of segment s (0-based), per mm: of an analysis with the
// slopes of the quantity's mode (or of the tip load's deflection).
double quantitySlope(const DesignSpace& space, const BeamAnalysis& analysis, Quantity quantity, std::size_t s);

// Whether q meets a limit (exactly, or within its tolerance; an equality
// within kLimitTolerance), and with the search's margin to spare.
bool meetsLimit(const SmoothLimit& limit, double q);
bool meetsWithMargin(const SmoothLimit& limit, double q);

// Whether every limit holds (exactly: f >= value, f <= value), the analysis
// is ok, and the profile lies in the space (bounds, held segments, monotone).
bool meetsLimits(const DesignSpace& space, const SmoothProblem& problem,
                 const std::array<double, kElementCount>& thickness, const BeamAnalysis& analysis);

// Where SLSQP stops short of a solution it reports (one start in about a
// hundred: a bound active and the limit slack), a search from that point
// goes on; the design's driver checks the first-order conditions at each
// end (optimise/optimality_check.hpp).
struct LocalOutcome {
    int result = 0;       // NLopt's result code (nlopt_result)
    bool solved = false;  // a success code, and the point meets every limit
    int failedAnalyses = 0; // profiles tried whose analysis gave no frequencies (stepped back from)
    std::array<double, kElementCount> thickness{}; // the point NLopt returned, in the space
    double objective = 0.0;                        // the objective quantity there
};

// One SLSQP run of `problem` from `start` (moved into the space first):
//
//   space    in    the beam, the bounds, the held segments, monotone.
//   problem  in    the objective and the limits.
//   start    in    H1 .. H8, mm; held segments are set to their thickness.
//   work     work  the analyses; work.analyses counts them.
//   outcome  out   the result code, the point, whether it is a solution.
//
// Only a success code of NLopt (success, ftol or xtol reached) at a point
// that meets every limit (meetsLimits, on the program's own frequencies) is
// `solved`. NLopt allocates its own work arrays; nothing here keeps state.
void localSearch(const DesignSpace& space, const SmoothProblem& problem, const std::array<double, kElementCount>& start,
                 SearchWork& work, LocalOutcome& outcome);

// A profile moved into the space: each free thickness into its bounds, the
// held ones set, and with a monotone space each thickness at most the one
// before it (and at least its own lower bound, pushing the earlier ones up
// where that bound asks more).
std::array<double, kElementCount> intoSpace(const DesignSpace& space, std::array<double, kElementCount> thickness);

// The lightest and the heaviest profile of the space: every free thickness
// at its lower (upper) bound, pushed up (down) as the monotone profile asks.
std::array<double, kElementCount> lightestProfile(const DesignSpace& space);
std::array<double, kElementCount> heaviestProfile(const DesignSpace& space);

// Whether the space holds any profile: with monotone, a held or lower-bound
// thickness never above the upper bound or held thickness of a segment
// before it. `segment` is then the first (1-based) that cannot be met.
bool spaceIsEmpty(const DesignSpace& space, int& segment);

// The bounds a segment keeps under the step ratio (and the monotone
// profile) of the space: the least and the most thickness a profile within
// every bound can give it.
struct StepBounds {
    std::array<double, kElementCount> lower{};
    std::array<double, kElementCount> upper{};
    int emptySegment = 0; // the first segment (1-based) left without a thickness; 0: none
};
StepBounds stepBounds(const DesignSpace& space);

// Whether neighbouring segments a (nearer the clamp) and b keep the step
// ratio, exactly as written: a <= ratio b and b <= ratio a.
bool keepsStepRatio(double ratio, double a, double b);

} // namespace beam
