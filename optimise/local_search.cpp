#include "optimise/local_search.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <nlopt.h>

namespace beam {

namespace {

constexpr double kMillimetresPerMetre = 1000.0;
constexpr double kElementCountDivisor = 8.0;

// SLSQP's stopping rules. The search runs in the unit box of the free
// segments (x_i = 0 at the lower bound, 1 at the upper one), the objective
// and the limits scaled to about one, so one set of tolerances serves every
// beam: it stops when a line search moves the scaled objective by less than
// kObjectiveTolerance of itself or every x_i by less than kStepTolerance;
// a run that has not stopped within the space's maxEvaluations has not
// converged (NLopt's maxeval-reached).
constexpr double kObjectiveTolerance = 1.0e-12;
constexpr double kStepTolerance = 1.0e-10;
// A variable this close to its bound in the unit box is at the bound.
constexpr double kAtBound = 1.0e-12;
// A monotone pair is a linear limit: met to rounding. So is a step.
constexpr double kMonotoneTolerance = 1.0e-12;
// SLSQP leaves a step at the ratio broken by up to some 1e-11 of the widest
// bound where its other rows hold it; a step broken by at most this share
// is made exact (the thicker brought down, a change of the frequencies well
// inside the limits' margin).
constexpr double kStepExactness = 1.0e-10;
// Bounds of a step that cross by this share of themselves cross by the
// rounding of a division alone.
constexpr double kStepSlack = 1.0e-12;
// The sweeps that make steps met to rounding exact.
constexpr int kStepSweeps = 16;
// A limit that SLSQP's end misses by at most this share of its value is
// brought onto it by at most kPolishSteps Newton steps (polishLimits); a
// segment within kPolishHeld of a neighbour it is paired with (monotone, or
// at the step ratio) stays where it is.
constexpr double kPolishShare = 1.0e-6;
constexpr int kPolishSteps = 4;
constexpr double kPolishHeld = 1.0e-7;

constexpr int kMaxConstraints = kMaxSmoothLimits + 3 * (kElementCount - 1);

// What the callbacks need: the problem, the analysis of the point NLopt
// asks for, and the scales that bring every value to about one.
struct Evaluation {
    const DesignSpace* space = nullptr;
    const SmoothProblem* problem = nullptr;
    SearchWork* work = nullptr;
    nlopt_opt opt = nullptr;
    int modeCount = 1;
    double objectiveScale = 1.0; // of the objective quantity
    double monotoneScale = 1.0;  // mm: the widest free bound
    // The monotone pairs (segment s >= segment s + 1) with a free segment, s 0-based.
    std::array<int, kElementCount - 1> pairs{};
    int pairCount = 0;
    // The neighbours (s, s + 1) with a free segment whose step the ratio
    // bounds: two limits each.
    std::array<int, kElementCount - 1> steps{};
    int stepCount = 0;
    // The problem's limits by kind: the inequalities (rows of the
    // inequality constraint before the monotone pairs) and the equalities.
    std::array<int, kMaxSmoothLimits> inequalities{};
    int inequalityCount = 0;
    std::array<int, kMaxSmoothLimits> equalities{};
    int equalityCount = 0;
    int failedAnalyses = 0;
};

std::array<double, kElementCount> profileOf(const DesignSpace& space, unsigned n, const double* x)
{
    std::array<double, kElementCount> thickness = space.lower;
    for (unsigned i = 0; i < n; ++i) {
        const auto s = static_cast<std::size_t>(space.freeSegment[i]);
        const double h = space.lower[s] + x[i] * (space.upper[s] - space.lower[s]);
        // x = 1 need not give the upper bound exactly.
        thickness[s] = std::min(space.upper[s], std::max(space.lower[s], h));
    }
    return thickness;
}

// The analysis at x; null when it gave no frequencies. A profile within
// positive bounds is a beam, but one with a thin segment near the clamp and
// thick ones beyond (0.01 mm beside 30) has its lowest eigenvalues below
// the rounding of the dynamic matrix: the callbacks then give SLSQP values
// that are not finite, and its line search steps back from the point.
//
// A design that must stop (a bound of the whole design met, or the caller's
// wish) stops NLopt here, before the analysis.
const BeamAnalysis* evaluate(Evaluation& e, unsigned n, const double* x, bool slopes)
{
    if (e.work->mustStop()) {
        nlopt_force_stop(e.opt);
        return nullptr;
    }
    const BeamAnalysis& analysis = analyseProfile(*e.space, profileOf(*e.space, n, x), e.modeCount, slopes, *e.work);
    if (analysis.status != AnalysisStatus::ok) {
        ++e.failedAnalyses;
        return nullptr;
    }
    return &analysis;
}

// d quantity / d x_i: the slope by H_s times the bound's width.
double slope(const DesignSpace& space, const BeamAnalysis& analysis, Quantity quantity, unsigned i)
{
    const auto s = static_cast<std::size_t>(space.freeSegment[i]);
    const double width = space.upper[s] - space.lower[s];
    return quantitySlope(space, analysis, quantity, s) * width;
}

// The mass as the objective and the limits see it: linear in H, the
// element masses' sum in kilograms per millimetre.
double profileMass(const DesignSpace& space, const std::array<double, kElementCount>& thickness)
{
    double sum = 0.0;
    for (const double h : thickness) sum += h;
    return space.massPerMillimetre * sum;
}

double objectiveCallback(unsigned n, const double* x, double* grad, void* data)
{
    Evaluation& e = *static_cast<Evaluation*>(data);
    const SmoothProblem& p = *e.problem;
    const double sign = p.maximise ? -1.0 : 1.0;
    if (p.objective.isMass()) {
        // Linear: no analysis needed (a stop is heard by the limits' callback).
        if (grad != nullptr) {
            for (unsigned i = 0; i < n; ++i) grad[i] = sign * slope(*e.space, e.work->analysis, p.objective, i) / e.objectiveScale;
        }
        return sign * profileMass(*e.space, profileOf(*e.space, n, x)) / e.objectiveScale;
    }
    const BeamAnalysis* analysis = evaluate(e, n, x, grad != nullptr);
    if (analysis == nullptr) {
        if (grad != nullptr) std::fill(grad, grad + n, 0.0);
        return std::numeric_limits<double>::infinity();
    }
    if (grad != nullptr) {
        for (unsigned i = 0; i < n; ++i) grad[i] = sign * slope(*e.space, *analysis, p.objective, i) / e.objectiveScale;
    }
    return sign * quantityValue(*analysis, p.objective) / e.objectiveScale;
}

// The analysis the limits need at x, or the profile's own when they are
// of the mass alone; null when it failed (rows and slopes are then set so
// that SLSQP steps back).
const BeamAnalysis* limitsAnalysis(Evaluation& e, unsigned m, double* result, unsigned n, const double* x, double* grad)
{
    const SmoothProblem& p = *e.problem;
    bool needAnalysis = false;
    for (int k = 0; k < p.limitCount; ++k) needAnalysis = needAnalysis || !p.limits[static_cast<std::size_t>(k)].quantity.isMass();
    if (!needAnalysis) return &e.work->analysis;
    const BeamAnalysis* analysis = evaluate(e, n, x, grad != nullptr);
    if (analysis == nullptr) {
        std::fill(result, result + m, std::numeric_limits<double>::infinity());
        if (grad != nullptr) std::fill(grad, grad + static_cast<std::size_t>(m) * n, 0.0);
    }
    return analysis;
}

// Row `row` of a constraint: limit (q - aim) / value, times `sign`.
void limitRow(const Evaluation& e, const SmoothLimit& limit, double sign, const BeamAnalysis& analysis,
              const std::array<double, kElementCount>& thickness, unsigned row, double* result, unsigned n, double* grad)
{
    const double q = limit.quantity.isMass() ? profileMass(*e.space, thickness) : quantityValue(analysis, limit.quantity);
    result[row] = sign * (q - aimedValue(limit)) / limit.value;
    if (grad != nullptr) {
        for (unsigned i = 0; i < n; ++i) grad[row * n + i] = sign * slope(*e.space, analysis, limit.quantity, i) / limit.value;
    }
}

// Every inequality limit as c <= 0, scaled by its value: (aim - q) / value
// for q >= value, (q - aim) / value for q <= value; then the monotone
// pairs, (H_s+1 - H_s) / monotoneScale; then each step twice, (H_s - R
// H_s+1) / monotoneScale and (H_s+1 - R H_s) / monotoneScale. grad holds m
// rows of n.
void constraintCallback(unsigned m, double* result, unsigned n, const double* x, double* grad, void* data)
{
    Evaluation& e = *static_cast<Evaluation*>(data);
    const SmoothProblem& p = *e.problem;
    const DesignSpace& space = *e.space;
    const BeamAnalysis* analysis = limitsAnalysis(e, m, result, n, x, grad);
    if (analysis == nullptr) return;
    const std::array<double, kElementCount> thickness = profileOf(space, n, x);

    unsigned row = 0;
    for (int k = 0; k < e.inequalityCount; ++k, ++row) {
        const SmoothLimit& limit = p.limits[static_cast<std::size_t>(e.inequalities[static_cast<std::size_t>(k)])];
        limitRow(e, limit, limit.atLeast ? -1.0 : 1.0, *analysis, thickness, row, result, n, grad);
    }
    for (int k = 0; k < e.pairCount; ++k, ++row) {
        const auto s = static_cast<std::size_t>(e.pairs[static_cast<std::size_t>(k)]);
        result[row] = (thickness[s + 1] - thickness[s]) / e.monotoneScale;
        if (grad != nullptr) {
            for (unsigned i = 0; i < n; ++i) {
                const auto segment = static_cast<std::size_t>(space.freeSegment[i]);
                const double width = space.upper[segment] - space.lower[segment];
                const double dx = segment == s + 1 ? width : segment == s ? -width : 0.0;
                grad[row * n + i] = dx / e.monotoneScale;
            }
        }
    }
    const double ratio = space.stepRatio;
    for (int k = 0; k < e.stepCount; ++k) {
        const auto s = static_cast<std::size_t>(e.steps[static_cast<std::size_t>(k)]);
        // Row `row` bounds H_s by the next, row + 1 the next by H_s.
        result[row] = (thickness[s] - ratio * thickness[s + 1]) / e.monotoneScale;
        result[row + 1] = (thickness[s + 1] - ratio * thickness[s]) / e.monotoneScale;
        if (grad != nullptr) {
            for (unsigned i = 0; i < n; ++i) {
                const auto segment = static_cast<std::size_t>(space.freeSegment[i]);
                const double width = space.upper[segment] - space.lower[segment];
                const double down = segment == s ? width : segment == s + 1 ? -ratio * width : 0.0;
                const double up = segment == s + 1 ? width : segment == s ? -ratio * width : 0.0;
                grad[row * n + i] = down / e.monotoneScale;
                grad[(row + 1) * n + i] = up / e.monotoneScale;
            }
        }
        row += 2;
    }
}

// Steps that SLSQP left broken by no more than `tolerance` (mm) made exact:
// the thicker of the two brought down to the ratio times the thinner, sweep
// after sweep, since one lowered may break the step before it. A step
// broken by more is left for meetsLimits to refuse.
void makeStepsExact(const DesignSpace& space, double tolerance, std::array<double, kElementCount>& thickness)
{
    const double ratio = space.stepRatio;
    for (int sweep = 0; sweep < kStepSweeps; ++sweep) {
        bool changed = false;
        for (std::size_t s = 0; s + 1 < thickness.size(); ++s) {
            double& a = thickness[s];
            double& b = thickness[s + 1];
            if (a > ratio * b && a - ratio * b <= tolerance) {
                a = ratio * b;
                changed = true;
            }
            if (b > ratio * a && b - ratio * a <= tolerance) {
                b = ratio * a;
                changed = true;
            }
        }
        if (!changed) return;
    }
}

// Every equality limit as c = 0: (q - aim) / value.
void equalityCallback(unsigned m, double* result, unsigned n, const double* x, double* grad, void* data)
{
    Evaluation& e = *static_cast<Evaluation*>(data);
    const BeamAnalysis* analysis = limitsAnalysis(e, m, result, n, x, grad);
    if (analysis == nullptr) return;
    const std::array<double, kElementCount> thickness = profileOf(*e.space, n, x);
    for (int k = 0; k < e.equalityCount; ++k) {
        const SmoothLimit& limit = e.problem->limits[static_cast<std::size_t>(e.equalities[static_cast<std::size_t>(k)])];
        limitRow(e, limit, 1.0, *analysis, thickness, static_cast<unsigned>(k), result, n, grad);
    }
}

} // namespace

bool SearchWork::mustStop()
{
    if (stopped != DesignStop::none) return true;
    if (analyses >= analysisEnd) {
        stopped = DesignStop::analyses;
    } else if (hasDeadline && std::chrono::steady_clock::now() >= deadline) {
        stopped = DesignStop::timeLimit;
    } else if (interrupt != nullptr && interrupt->requested()) {
        stopped = DesignStop::interrupted;
    }
    return stopped != DesignStop::none;
}

DesignSpace designSpace(const DesignProblem& problem)
{
    DesignSpace space;
    space.length = problem.beam.length;
    space.width = problem.beam.width;
    space.analysis = problem.analysis;
    space.monotone = problem.monotone;
    space.stepRatio = problem.stepRatio;
    space.maxEvaluations = problem.maxEvaluations;
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        space.lower[s] = problem.fixed[s] ? problem.fixedThickness[s] : problem.lower[s];
        space.upper[s] = problem.fixed[s] ? problem.fixedThickness[s] : problem.upper[s];
    }
    finishSpace(space);
    // rho b le h with b, le and h in metres: the element mass of analyseBeam,
    // per millimetre of h.
    const double width = problem.beam.width / kMillimetresPerMetre;
    const double elementLength = problem.beam.length / kMillimetresPerMetre / kElementCountDivisor;
    space.massPerMillimetre = problem.analysis.material.densityKgM3 * width * elementLength / kMillimetresPerMetre;
    return space;
}

void finishSpace(DesignSpace& space)
{
    // A monotone profile is no thicker than any upper bound before it and
    // no thinner than any lower bound after it: those are its bounds, and
    // SLSQP starts and stays within them (a box wider than the profiles
    // that can be cut left it at points it called solutions that broke a
    // monotone pair). A segment they pin is held.
    int segment = 0;
    if (space.monotone && !spaceIsEmpty(space, segment)) {
        for (std::size_t s = 1; s < space.upper.size(); ++s) space.upper[s] = std::min(space.upper[s], space.upper[s - 1]);
        for (std::size_t s = space.lower.size() - 1; s-- > 0;) space.lower[s] = std::max(space.lower[s], space.lower[s + 1]);
    }
    // The same for the step ratio: the bounds its neighbours leave a segment.
    if (space.stepRatio > 0.0) {
        const StepBounds steps = stepBounds(space);
        if (steps.emptySegment == 0) {
            space.lower = steps.lower;
            space.upper = steps.upper;
        }
    }
    space.freeCount = 0;
    for (int j = 0; j < kElementCount; ++j) {
        if (space.isFree(j)) space.freeSegment[static_cast<std::size_t>(space.freeCount++)] = j;
    }
}

StepBounds stepBounds(const DesignSpace& space)
{
    StepBounds b{space.lower, space.upper, 0};
    const double ratio = space.stepRatio;
    // What segment `from`'s bounds leave its neighbour `to`. The constraints
    // bind neighbours only, a chain: one pass from the clamp and one back
    // leave every bound one that a profile within all bounds reaches.
    const auto narrow = [&b, &space, ratio](std::size_t to, std::size_t from) {
        if (space.monotone) {
            if (to > from) b.upper[to] = std::min(b.upper[to], b.upper[from]);
            if (to < from) b.lower[to] = std::max(b.lower[to], b.lower[from]);
        }
        if (ratio > 0.0) {
            b.lower[to] = std::max(b.lower[to], b.lower[from] / ratio);
            b.upper[to] = std::min(b.upper[to], b.upper[from] * ratio);
        }
    };
    for (std::size_t s = 1; s < b.lower.size(); ++s) narrow(s, s - 1);
    for (std::size_t s = b.lower.size() - 1; s-- > 0;) narrow(s, s + 1);
    for (std::size_t s = 0; s < b.lower.size(); ++s) {
        // Bounds that cross by a rounding of the division pin the segment.
        if (b.lower[s] > b.upper[s] && b.lower[s] <= b.upper[s] * (1.0 + kStepSlack)) b.lower[s] = b.upper[s];
        if (b.lower[s] > b.upper[s] && b.emptySegment == 0) b.emptySegment = static_cast<int>(s) + 1;
    }
    return b;
}

bool keepsStepRatio(double ratio, double a, double b) { return a <= ratio * b && b <= ratio * a; }

int smoothModeCount(const SmoothProblem& problem)
{
    int modes = std::max(1, problem.objective.mode);
    for (int k = 0; k < problem.limitCount; ++k) modes = std::max(modes, problem.limits[static_cast<std::size_t>(k)].quantity.mode);
    return modes;
}

const BeamAnalysis& analyseProfile(const DesignSpace& space, const std::array<double, kElementCount>& thickness,
                                   int modeCount, bool slopes, SearchWork& work)
{
    const bool same = work.valid && work.modeCount == modeCount && (work.withSlopes || !slopes) &&
                      std::equal(thickness.begin(), thickness.end(), work.analysed.begin(), [](double a, double b) {
                          return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
                      });
    if (same) return work.analysis;
    BeamMillimetres beam;
    beam.length = space.length;
    beam.width = space.width;
    beam.thickness = thickness;
    AnalysisSettings settings = space.analysis;
    settings.modeCount = modeCount;
    settings.sensitivities = slopes;
    analyseBeam(beam, settings, work.workspace, work.analysis);
    ++work.analyses;
    work.analysed = thickness;
    work.valid = true;
    work.withSlopes = slopes;
    work.modeCount = modeCount;
    return work.analysis;
}

bool endedAtSolution(int result)
{
    return result == NLOPT_SUCCESS || result == NLOPT_FTOL_REACHED || result == NLOPT_XTOL_REACHED;
}

double quantitySlope(const DesignSpace& space, const BeamAnalysis& analysis, Quantity quantity, std::size_t s)
{
    if (quantity.isMass()) return space.massPerMillimetre;
    if (quantity.isDeflection()) return analysis.loaded.deflectionSlope[s];
    return analysis.sensitivities[static_cast<std::size_t>(quantity.mode - 1)].thickness[s];
}

double quantityValue(const BeamAnalysis& analysis, Quantity quantity)
{
    if (quantity.isMass()) return analysis.mass;
    if (quantity.isDeflection()) return analysis.loaded.tipDeflection;
    return analysis.modes[static_cast<std::size_t>(quantity.mode - 1)].frequency;
}

double aimedValue(const SmoothLimit& limit)
{
    if (limit.aim != 0.0) return limit.aim;
    if (limit.equal) return limit.value;
    return limit.atLeast ? limit.value * (1.0 + kLimitMargin) : limit.value * (1.0 - kLimitMargin);
}

// Written so that NaN fails both.
bool meetsLimit(const SmoothLimit& limit, double q)
{
    if (limit.equal) return std::fabs(q - limit.value) <= std::max(limit.tolerance, kLimitTolerance) * limit.value;
    if (limit.tolerance > 0.0) {
        return limit.atLeast ? q >= limit.value * (1.0 - limit.tolerance) : q <= limit.value * (1.0 + limit.tolerance);
    }
    return limit.atLeast ? q >= limit.value : q <= limit.value;
}

bool meetsWithMargin(const SmoothLimit& limit, double q)
{
    if (limit.equal || limit.tolerance > 0.0) return meetsLimit(limit, q);
    return limit.atLeast ? q >= limit.value * (1.0 + kLimitMargin) : q <= limit.value * (1.0 - kLimitMargin);
}

bool meetsLimits(const DesignSpace& space, const SmoothProblem& problem,
                 const std::array<double, kElementCount>& thickness, const BeamAnalysis& analysis)
{
    if (analysis.status != AnalysisStatus::ok) return false;
    for (int k = 0; k < problem.limitCount; ++k) {
        const SmoothLimit& limit = problem.limits[static_cast<std::size_t>(k)];
        if (limit.quantity.mode > analysis.modeCount) return false;
        if (!meetsLimit(limit, quantityValue(analysis, limit.quantity))) return false;
    }
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (!(thickness[s] >= space.lower[s] && thickness[s] <= space.upper[s])) return false;
        if (space.monotone && j > 0 && thickness[s] > thickness[s - 1]) return false;
        if (space.stepRatio > 0.0 && j > 0 && !keepsStepRatio(space.stepRatio, thickness[s - 1], thickness[s])) return false;
    }
    return true;
}

namespace {

// A profile brought towards the step ratio: each thickness into what the one
// before it allows, from the clamp, then into what the one after it allows,
// from the tip, and into its bounds. A start, not always a profile of the
// space; the extremes of a space whose bounds the steps narrowed are kept.
std::array<double, kElementCount> intoSteps(const DesignSpace& space, std::array<double, kElementCount> thickness)
{
    const double ratio = space.stepRatio;
    const auto follow = [&](std::size_t to, std::size_t from) {
        const double h = std::min(std::max(thickness[to], thickness[from] / ratio), thickness[from] * ratio);
        thickness[to] = std::min(std::max(h, space.lower[to]), space.upper[to]);
    };
    for (std::size_t s = 1; s < thickness.size(); ++s) follow(s, s - 1);
    for (std::size_t s = thickness.size() - 1; s-- > 0;) follow(s, s + 1);
    return thickness;
}

// Whether segment s may move when a limit is polished: free, strictly
// inside its bounds, and in no monotone pair or step that holds.
bool polishable(const DesignSpace& space, const std::array<double, kElementCount>& thickness, std::size_t s)
{
    if (!space.isFree(static_cast<int>(s)) || !(thickness[s] > space.lower[s] && thickness[s] < space.upper[s])) return false;
    for (std::size_t t = s == 0 ? 1 : s - 1; t <= s + 1 && t < thickness.size(); t += 2) {
        const double thick = std::max(thickness[s], thickness[t]);
        const double thin = std::min(thickness[s], thickness[t]);
        if (space.monotone && thick - thin <= kPolishHeld * thick) return false;
        if (space.stepRatio > 0.0 && space.stepRatio * thin - thick <= kPolishHeld * thick) return false;
    }
    return true;
}

// An end of SLSQP that misses a limit by a few parts in a hundred million
// (a frequency that hardly moves with the thicknesses: f1 at most a value
// that only a heavy tip reaches, or held at one) brought onto it: Newton
// steps along the slope of the first limit missed, over the segments that
// may move, to the value the search aims at, each analysed exactly. True
// with `thickness` the point that meets every limit; false, and
// `thickness` as it was, when no step reaches one.
bool polishLimits(const DesignSpace& space, const SmoothProblem& problem, int modeCount, SearchWork& work,
                  std::array<double, kElementCount>& thickness)
{
    std::array<bool, kElementCount> moves{};
    for (std::size_t s = 0; s < moves.size(); ++s) moves[s] = polishable(space, thickness, s);
    std::array<double, kElementCount> h = thickness;
    for (int step = 0; step <= kPolishSteps; ++step) {
        const BeamAnalysis& analysis = analyseProfile(space, h, modeCount, true, work);
        if (analysis.status != AnalysisStatus::ok) return false;
        if (meetsLimits(space, problem, h, analysis)) {
            thickness = h;
            return true;
        }
        int missed = -1;
        for (int k = 0; k < problem.limitCount && missed < 0; ++k) {
            const SmoothLimit& limit = problem.limits[static_cast<std::size_t>(k)];
            if (!meetsLimit(limit, quantityValue(analysis, limit.quantity))) missed = k;
        }
        // Met within the limits, missed in the bounds or the profile: not for this.
        if (missed < 0 || step == kPolishSteps) return false;
        const SmoothLimit& limit = problem.limits[static_cast<std::size_t>(missed)];
        const double miss = aimedValue(limit) - quantityValue(analysis, limit.quantity);
        if (!(std::fabs(miss) <= kPolishShare * limit.value)) return false;
        // The least change of the movable thicknesses that moves q by `miss`
        // to first order: along the slope, miss / |slope|^2 of it.
        std::array<double, kElementCount> slope{};
        double length = 0.0;
        for (std::size_t s = 0; s < h.size(); ++s) {
            if (!moves[s]) continue;
            slope[s] = quantitySlope(space, analysis, limit.quantity, s);
            length += slope[s] * slope[s];
        }
        if (!(length > 0.0)) return false;
        const double factor = miss / length;
        for (std::size_t s = 0; s < h.size(); ++s) {
            if (moves[s]) h[s] = std::min(space.upper[s], std::max(space.lower[s], h[s] + factor * slope[s]));
        }
    }
    return false;
}

} // namespace

std::array<double, kElementCount> intoSpace(const DesignSpace& space, std::array<double, kElementCount> thickness)
{
    for (std::size_t s = 0; s < thickness.size(); ++s) {
        // NaN goes to the lower bound.
        thickness[s] = thickness[s] > space.lower[s] ? std::min(thickness[s], space.upper[s]) : space.lower[s];
    }
    if (space.stepRatio > 0.0) thickness = intoSteps(space, thickness);
    if (!space.monotone) return thickness;
    // Down from the clamp: none thicker than the one before; then up from
    // the tip: none thinner than the one after or than its own bound.
    for (std::size_t s = 1; s < thickness.size(); ++s) thickness[s] = std::min(thickness[s], thickness[s - 1]);
    for (std::size_t s = thickness.size() - 1; s-- > 0;) {
        thickness[s] = std::max({thickness[s], thickness[s + 1], space.lower[s]});
    }
    thickness.back() = std::max(thickness.back(), space.lower.back());
    return thickness;
}

std::array<double, kElementCount> lightestProfile(const DesignSpace& space) { return intoSpace(space, space.lower); }

std::array<double, kElementCount> heaviestProfile(const DesignSpace& space) { return intoSpace(space, space.upper); }

bool spaceIsEmpty(const DesignSpace& space, int& segment)
{
    if (!space.monotone) return false;
    double thinnest = space.upper[0]; // the least upper bound of the segments so far
    for (int j = 1; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (space.lower[s] > thinnest) {
            segment = j + 1;
            return true;
        }
        thinnest = std::min(thinnest, space.upper[s]);
    }
    return false;
}

void localSearch(const DesignSpace& space, const SmoothProblem& problem, const std::array<double, kElementCount>& start,
                 SearchWork& work, LocalOutcome& outcome)
{
    outcome = LocalOutcome{};
    if (work.mustStop()) {
        outcome.result = NLOPT_FORCED_STOP;
        outcome.thickness = intoSpace(space, start);
        return;
    }
    Evaluation e;
    e.space = &space;
    e.problem = &problem;
    e.work = &work;
    e.modeCount = smoothModeCount(problem);

    const std::array<double, kElementCount> first = intoSpace(space, start);
    const auto n = static_cast<unsigned>(space.freeCount);
    std::array<double, kElementCount> x{};
    double widest = 0.0;
    for (unsigned i = 0; i < n; ++i) {
        const auto s = static_cast<std::size_t>(space.freeSegment[i]);
        const double width = space.upper[s] - space.lower[s];
        x[i] = (first[s] - space.lower[s]) / width;
        widest = std::max(widest, width);
    }
    e.monotoneScale = widest;
    if (space.monotone) {
        for (int s = 0; s + 1 < kElementCount; ++s) {
            if (space.isFree(s) || space.isFree(s + 1)) e.pairs[static_cast<std::size_t>(e.pairCount++)] = s;
        }
    }
    if (space.stepRatio > 0.0) {
        for (int s = 0; s + 1 < kElementCount; ++s) {
            if (space.isFree(s) || space.isFree(s + 1)) e.steps[static_cast<std::size_t>(e.stepCount++)] = s;
        }
    }
    for (int k = 0; k < problem.limitCount; ++k) {
        if (problem.limits[static_cast<std::size_t>(k)].equal) {
            e.equalities[static_cast<std::size_t>(e.equalityCount++)] = k;
        } else {
            e.inequalities[static_cast<std::size_t>(e.inequalityCount++)] = k;
        }
    }

    // Scales: the mass of the free segments across their bounds, or the
    // objective frequency at the start.
    if (problem.objective.isMass()) {
        double span = 0.0;
        for (unsigned i = 0; i < n; ++i) {
            const auto s = static_cast<std::size_t>(space.freeSegment[i]);
            span += space.upper[s] - space.lower[s];
        }
        e.objectiveScale = space.massPerMillimetre * span;
    } else {
        const BeamAnalysis& atStart = analyseProfile(space, first, e.modeCount, true, work);
        e.objectiveScale = quantityValue(atStart, problem.objective);
        if (atStart.status != AnalysisStatus::ok || !positiveFinite(e.objectiveScale)) {
            outcome.result = NLOPT_FAILURE;
            outcome.thickness = first;
            outcome.failedAnalyses = atStart.status != AnalysisStatus::ok ? 1 : 0;
            return;
        }
    }

    outcome.thickness = first;
    if (n == 0) {
        // Nothing to move: the one profile is the answer when it meets the limits.
        const BeamAnalysis& analysis = analyseProfile(space, first, e.modeCount, false, work);
        outcome.result = NLOPT_SUCCESS;
        outcome.objective = quantityValue(analysis, problem.objective);
        outcome.solved = meetsLimits(space, problem, first, analysis);
        return;
    }

    if (problem.objective.isMass()) {
        // SLSQP needs the limits and their slopes where it starts: a start
        // whose analysis fails gives it nothing to step from. (The same
        // profile as its first call, so that call finds the analysis made.)
        const BeamAnalysis& atStart = analyseProfile(space, profileOf(space, n, x.data()), e.modeCount, true, work);
        if (atStart.status != AnalysisStatus::ok) {
            outcome.result = NLOPT_FAILURE;
            outcome.failedAnalyses = 1;
            return;
        }
    }

    nlopt_opt opt = nlopt_create(NLOPT_LD_SLSQP, n);
    if (opt == nullptr) {
        outcome.result = NLOPT_OUT_OF_MEMORY;
        return;
    }
    e.opt = opt;
    const unsigned m = static_cast<unsigned>(e.inequalityCount + e.pairCount + 2 * e.stepCount);
    const auto equalities = static_cast<unsigned>(e.equalityCount);
    std::array<double, kMaxConstraints> tolerances{};
    for (int k = 0; k < e.inequalityCount; ++k) tolerances[static_cast<std::size_t>(k)] = kLimitTolerance;
    // The monotone pairs and the steps, linear.
    for (unsigned k = static_cast<unsigned>(e.inequalityCount); k < m; ++k) tolerances[k] = kMonotoneTolerance;
    std::array<double, kMaxSmoothLimits> equalityTolerances{};
    equalityTolerances.fill(kLimitTolerance);

    nlopt_result result = nlopt_set_lower_bounds1(opt, 0.0);
    if (result > 0) result = nlopt_set_upper_bounds1(opt, 1.0);
    if (result > 0) result = nlopt_set_min_objective(opt, objectiveCallback, &e);
    if (result > 0 && m > 0) result = nlopt_add_inequality_mconstraint(opt, m, constraintCallback, &e, tolerances.data());
    if (result > 0 && equalities > 0) {
        result = nlopt_add_equality_mconstraint(opt, equalities, equalityCallback, &e, equalityTolerances.data());
    }
    if (result > 0) result = nlopt_set_ftol_rel(opt, kObjectiveTolerance);
    if (result > 0) result = nlopt_set_xtol_rel(opt, kStepTolerance);
    if (result > 0) result = nlopt_set_maxeval(opt, space.maxEvaluations);
    double minimum = 0.0;
    if (result > 0) result = nlopt_optimize(opt, x.data(), &minimum);
    nlopt_destroy(opt);

    outcome.result = result;
    // A stopped design takes no analysis more: the point is no solution.
    if (work.stopped != DesignStop::none) return;
    // SLSQP leaves a variable at its bound to within rounding of the unit
    // box (1e-16): such a thickness is the bound's, to the last digit.
    for (unsigned i = 0; i < n; ++i) {
        if (x[i] < kAtBound) x[i] = 0.0;
        if (x[i] > 1.0 - kAtBound) x[i] = 1.0;
    }
    std::array<double, kElementCount> thickness = profileOf(space, n, x.data());
    // A monotone pair met to rounding is made exact: the profile an engineer
    // reads never rises, not even in its last digit. A pair that is broken
    // by more is left for meetsLimits to refuse.
    if (space.monotone) {
        double rise = 0.0;
        for (std::size_t s = 1; s < thickness.size(); ++s) rise = std::max(rise, thickness[s] - thickness[s - 1]);
        if (rise <= kMonotoneTolerance * e.monotoneScale) thickness = intoSpace(space, thickness);
    }
    if (space.stepRatio > 0.0) makeStepsExact(space, kStepExactness * e.monotoneScale, thickness);
    // An end that SLSQP calls a solution yet misses a limit by a hair (its
    // own steps do not resolve a limit that hardly moves) is brought onto
    // the limit; where it misses by more it stays no solution.
    if (endedAtSolution(result) && !meetsLimits(space, problem, thickness, analyseProfile(space, thickness, e.modeCount, true, work))) {
        polishLimits(space, problem, e.modeCount, work, thickness);
    }
    outcome.thickness = thickness;
    // With the slopes, for the first-order check of the end (mostly the
    // last point SLSQP asked for, whose analysis is there).
    const BeamAnalysis& analysis = analyseProfile(space, thickness, e.modeCount, true, work);
    outcome.objective = problem.objective.isMass() ? analysis.mass : quantityValue(analysis, problem.objective);
    outcome.solved = endedAtSolution(result) && meetsLimits(space, problem, thickness, analysis);
    outcome.failedAnalyses = e.failedAnalyses;
}

} // namespace beam
