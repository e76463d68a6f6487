#include "optimise/shop_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace beam {

namespace {

// A thickness within this share of a level (or of a bound that rounding
// may have moved) is at it.
constexpr double kLevelSlack = 1.0e-12;

// The ranges one search takes at most; beyond that, or beyond the ranges
// that can wait at once (kShopRangeDepth), the search has not converged.
constexpr int kMaxShopNodes = 20000;

// A node whose bound is within this share of the best profile's objective
// is not searched: profiles of fine steps differ by less (0.01 mm in 2-30 mm
// gives f1 a hundred thousand values within 0.01 % of each other), and the
// search of them all would not end. A mass of levels with a quantum is told
// apart exactly (mayBeat).
constexpr double kPruneShare = 1.0e-4;
// The bound carries the search's margin on the limits (2e-9) and roundings:
// a bound of the mass within a millionth of a quantum, or within 1e-8 of
// itself, of a multiple of the quantum is at the multiple.
constexpr double kQuantumSlack = 1.0e-6;
constexpr double kBoundRounding = 1.0e-8;

// The decimals a step may be written with.
constexpr int kMaxStepDecimals = 9;

// The multiples of a step that stand as exact integers in a double.
constexpr double kMaxStepMultiple = 9007199254740992.0; // 2^53

// The decimals a list's common divisor may have, and how near a whole
// number a value times a power of ten must be to be one.
constexpr int kMaxQuantumDecimals = 6;
constexpr double kWholeNumber = 1.0e-9;

// The greatest common divisor of the list's values written as decimals of
// at most kMaxQuantumDecimals places; 0 when they are not.
double listQuantum(const double* list, int count)
{
    double scale = 1.0;
    for (int d = 0; d <= kMaxQuantumDecimals; ++d, scale *= 10.0) {
        long long divisor = 0;
        bool whole = true;
        for (int k = 0; k < count && whole; ++k) {
            const double units = list[k] * scale;
            whole = std::fabs(units - std::round(units)) <= kWholeNumber * units && units < kMaxStepMultiple;
            if (whole) divisor = std::gcd(divisor, static_cast<long long>(std::llround(units)));
        }
        if (whole && divisor > 0) return static_cast<double>(divisor) / scale;
    }
    return 0.0;
}

} // namespace

bool stepLevelsFit(double step, double lower, double upper)
{
    const double last = std::floor(upper / step);
    if (!(last < kMaxStepMultiple)) return false;
    return last - std::ceil(lower / step) + 1.0 <= kMaxShopLevels;
}

ShopLevels::ShopLevels(const DesignProblem& problem, const DesignSpace& space)
{
    listCount_ = problem.shopThicknessCount;
    std::copy(problem.shopThickness.begin(), problem.shopThickness.begin() + listCount_, list_.begin());
    std::sort(list_.begin(), list_.begin() + listCount_);
    listCount_ = static_cast<int>(std::unique(list_.begin(), list_.begin() + listCount_) - list_.begin());
    quantum_ = listCount_ > 0 ? listQuantum(list_.data(), listCount_) : problem.thicknessStep;
    if (problem.thicknessStep > 0.0) {
        stepUnits_ = problem.thicknessStep;
        double divisor = 1.0;
        for (int d = 0; d <= kMaxStepDecimals; ++d, divisor *= 10.0) {
            const double units = std::round(problem.thicknessStep * divisor);
            if (units > 0.0 && units / divisor == problem.thicknessStep) {
                stepUnits_ = units;
                stepDivisor_ = divisor;
                break;
            }
        }
    }
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        fixed_[s] = problem.fixed[s];
        fixedThickness_[s] = problem.fixedThickness[s];
        if (fixed_[s]) {
            count_[s] = 1;
            continue;
        }
        // Within the engineer's bounds exactly, and within the space's,
        // which a division may have moved by a rounding.
        const double low = std::max(problem.lower[s], space.lower[s] * (1.0 - kLevelSlack));
        const double high = std::min(problem.upper[s], space.upper[s] * (1.0 + kLevelSlack));
        long long first = 0;
        long long last = -1;
        if (listCount_ > 0) {
            first = std::lower_bound(list_.begin(), list_.begin() + listCount_, low) - list_.begin();
            last = (std::upper_bound(list_.begin(), list_.begin() + listCount_, high) - list_.begin()) - 1;
        } else if (stepLevelsFit(problem.thicknessStep, low, high)) {
            // The quotients are near the multiples; each is settled on its
            // decimal value.
            first = std::max(0LL, static_cast<long long>(std::floor(low / problem.thicknessStep)) - 1);
            while (levelValue(first) < low) ++first;
            last = static_cast<long long>(std::floor(high / problem.thicknessStep)) + 1;
            while (last >= first && levelValue(last) > high) --last;
        }
        first_[s] = first;
        count_[s] = static_cast<int>(std::max(0LL, last - first + 1));
    }
}

double ShopLevels::levelValue(long long index) const
{
    if (listCount_ > 0) return list_[static_cast<std::size_t>(index)];
    // Multiplication before the division: the exact integer k units, then
    // one rounding to the double nearest its decimal.
    return static_cast<double>(index) * stepUnits_ / stepDivisor_;
}

double ShopLevels::value(int segment, int level) const
{
    const auto s = static_cast<std::size_t>(segment);
    if (fixed_[s]) return fixedThickness_[s];
    return levelValue(first_[s] + level);
}

int ShopLevels::emptySegment() const
{
    for (int j = 0; j < kElementCount; ++j) {
        if (count_[static_cast<std::size_t>(j)] == 0) return j + 1;
    }
    return 0;
}

int ShopLevels::firstAtLeast(int segment, double low) const
{
    const int count = this->count(segment);
    if (fixed_[static_cast<std::size_t>(segment)]) return value(segment, 0) >= low ? 0 : count;
    int level = 0;
    if (listCount_ > 0) {
        const auto begin = list_.begin() + first_[static_cast<std::size_t>(segment)];
        level = static_cast<int>(std::lower_bound(begin, begin + count, low) - begin);
    } else {
        // Near the quotient, then settled on the levels' own values.
        const double quotient = std::floor(low / levelValue(1)) - static_cast<double>(first_[static_cast<std::size_t>(segment)]);
        level = static_cast<int>(std::clamp(quotient - 1.0, 0.0, static_cast<double>(count)));
        while (level < count && value(segment, level) < low) ++level;
    }
    return level;
}

int ShopLevels::lastAtMost(int segment, double high) const
{
    const int count = this->count(segment);
    if (fixed_[static_cast<std::size_t>(segment)]) return value(segment, 0) <= high ? 0 : -1;
    int level = count - 1;
    if (listCount_ > 0) {
        const auto begin = list_.begin() + first_[static_cast<std::size_t>(segment)];
        level = static_cast<int>(std::upper_bound(begin, begin + count, high) - begin) - 1;
    } else {
        const double quotient = std::floor(high / levelValue(1)) - static_cast<double>(first_[static_cast<std::size_t>(segment)]);
        level = static_cast<int>(std::clamp(quotient + 1.0, -1.0, static_cast<double>(count - 1)));
        while (level >= 0 && value(segment, level) > high) --level;
    }
    return level;
}

namespace {

using ShopNode = ShopRange;

class BranchAndBound {
public:
    BranchAndBound(const DesignSpace& space, const ShopLevels& levels, const SmoothProblem& problem, SearchWork& work,
                   ShopBest& best, int& searches)
        : space_(space), levels_(levels), problem_(problem), relaxed_(problem), work_(work), best_(best),
          searches_(searches)
    {
        for (int j = 0; j < kElementCount; ++j) {
            if (!space.isFree(j) && levels.count(j) == 1) heldSum_ += levels.value(j, 0);
        }
        // A mass limit holds the levels' sum to the multiples of the
        // quantum it allows: the nodes' searches take that as their limit.
        const double quantum = levels.quantum();
        for (int k = 0; k < relaxed_.limitCount; ++k) {
            SmoothLimit& limit = relaxed_.limits[static_cast<std::size_t>(k)];
            if (!limit.quantity.isMass() || limit.atLeast) continue;
            massLimit_ = std::min(massLimit_, limit.value);
            if (!(quantum > 0.0)) continue;
            const double units = std::floor((limit.value / space.massPerMillimetre - heldSum_) / quantum + kQuantumSlack);
            const double sum = heldSum_ + units * quantum;
            if (sum > 0.0) limit.value = std::min(limit.value, space.massPerMillimetre * sum);
        }
    }

    bool run(const std::array<double, kElementCount>& continuous);

private:
    // The objective as a cost: lower is better.
    double cost(double objective) const { return problem_.maximise ? -objective : objective; }
    bool beats(double objective, double share) const
    {
        return !best_.found || cost(objective) < cost(best_.objective) - share * std::fabs(best_.objective);
    }
    bool mayBeat(double bound) const;
    bool tighten(ShopNode& node) const;
    DesignSpace nodeSpace(const ShopNode& node) const;
    double lightestMass(const ShopNode& node) const;
    // What a node's continuous search tells: its optimum, a bound of every
    // profile in it; that it holds no profile that meets the limits (each
    // search ended at a point it called a solution, that misses them); or
    // nothing (a search stopped short, roundoff-limited or failing).
    enum class Relaxation { bounded, empty, unbounded };
    Relaxation solveRelaxation(const ShopNode& node, LocalOutcome& outcome);
    void tryProfile(const std::array<double, kElementCount>& profile, bool& met);
    bool push(const ShopNode& node);

    const DesignSpace& space_;
    const ShopLevels& levels_;
    const SmoothProblem& problem_;
    SmoothProblem relaxed_; // the problem of the nodes' searches
    SearchWork& work_;
    ShopBest& best_;
    int& searches_;
    double massLimit_ = std::numeric_limits<double>::infinity();
    double heldSum_ = 0.0; // mm: the thicknesses of the segments the space holds
    bool improved_ = false;
    int depth_ = 0; // ranges waiting in work_.shopRanges
};

// Whether a node whose continuous optimum is `bound` may hold a profile
// better than the best. The mass is a sum of the levels: when they are
// whole multiples of a quantum, a profile lighter than the best is lighter
// by a whole quantum at least, and the bound's sum rounds up to a multiple.
bool BranchAndBound::mayBeat(double bound) const
{
    const double quantum = levels_.quantum();
    if (!best_.found || !problem_.objective.isMass() || !(quantum > 0.0)) return beats(bound, kPruneShare);
    double bestSum = -heldSum_;
    for (const double h : best_.thickness) bestSum += h;
    const double boundUnits = (bound / space_.massPerMillimetre - heldSum_) / quantum;
    const double slack = std::max(kQuantumSlack, kBoundRounding * boundUnits);
    return std::ceil(boundUnits - slack) < std::llround(bestSum / quantum);
}

// The ranges narrowed to the levels a profile of the space can hold: what
// the monotone profile and the step ratio leave each segment, from the
// neighbours' ranges, again until nothing moves. False when a range empties.
bool BranchAndBound::tighten(ShopNode& node) const
{
    if (!space_.monotone && !(space_.stepRatio > 0.0)) return true;
    for (int round = 0; round < kElementCount * 2; ++round) {
        DesignSpace ranges = space_;
        for (int j = 0; j < kElementCount; ++j) {
            const auto s = static_cast<std::size_t>(j);
            ranges.lower[s] = levels_.value(j, node.lo[s]);
            ranges.upper[s] = levels_.value(j, node.hi[s]);
        }
        const StepBounds bounds = stepBounds(ranges);
        if (bounds.emptySegment > 0) return false;
        bool moved = false;
        for (int j = 0; j < kElementCount; ++j) {
            const auto s = static_cast<std::size_t>(j);
            const int lo = std::max(node.lo[s], levels_.firstAtLeast(j, bounds.lower[s] * (1.0 - kLevelSlack)));
            const int hi = std::min(node.hi[s], levels_.lastAtMost(j, bounds.upper[s] * (1.0 + kLevelSlack)));
            if (lo > hi) return false;
            moved = moved || lo != node.lo[s] || hi != node.hi[s];
            node.lo[s] = lo;
            node.hi[s] = hi;
        }
        if (!moved) return true;
    }
    return true;
}

DesignSpace BranchAndBound::nodeSpace(const ShopNode& node) const
{
    DesignSpace space = space_;
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        space.lower[s] = levels_.value(j, node.lo[s]);
        space.upper[s] = levels_.value(j, node.hi[s]);
    }
    finishSpace(space);
    return space;
}

double BranchAndBound::lightestMass(const ShopNode& node) const
{
    double sum = 0.0;
    for (int j = 0; j < kElementCount; ++j) sum += levels_.value(j, node.lo[static_cast<std::size_t>(j)]);
    return space_.massPerMillimetre * sum;
}

// The node's bound: its continuous optimum from the point it inherited, and
// from the middle of its ranges when that search ends at no solution.
// Unbounded, `outcome` the end of a search that stopped short.
BranchAndBound::Relaxation BranchAndBound::solveRelaxation(const ShopNode& node, LocalOutcome& outcome)
{
    const DesignSpace space = nodeSpace(node);
    localSearch(space, relaxed_, node.start, work_, outcome);
    ++searches_;
    if (outcome.solved) return Relaxation::bounded;
    const LocalOutcome first = outcome;
    std::array<double, kElementCount> middle{};
    for (std::size_t s = 0; s < middle.size(); ++s) middle[s] = 0.5 * (space.lower[s] + space.upper[s]);
    localSearch(space, relaxed_, middle, work_, outcome);
    ++searches_;
    if (outcome.solved) return Relaxation::bounded;
    if (endedAtSolution(outcome.result) && endedAtSolution(first.result)) return Relaxation::empty;
    if (endedAtSolution(outcome.result)) outcome = first;
    return Relaxation::unbounded;
}

// A profile of the shop's thicknesses, analysed and checked exactly.
void BranchAndBound::tryProfile(const std::array<double, kElementCount>& profile, bool& met)
{
    DesignSpace space = space_;
    space.lower = profile;
    space.upper = profile;
    space.freeCount = 0;
    const BeamAnalysis& analysis = analyseProfile(space, profile, smoothModeCount(problem_), false, work_);
    ++best_.profiles;
    met = meetsLimits(space, problem_, profile, analysis);
    if (!met) return;
    const double objective = quantityValue(analysis, problem_.objective);
    if (!beats(objective, 0.0)) return;
    best_.found = true;
    best_.objective = objective;
    best_.thickness = profile;
    improved_ = true;
}

bool BranchAndBound::push(const ShopNode& node)
{
    if (depth_ == kShopRangeDepth) {
        best_.stopped = true;
        return false;
    }
    work_.shopRanges[static_cast<std::size_t>(depth_++)] = node;
    return true;
}

bool BranchAndBound::run(const std::array<double, kElementCount>& continuous)
{
    ShopNode root;
    for (int j = 0; j < kElementCount; ++j) root.hi[static_cast<std::size_t>(j)] = levels_.count(j) - 1;
    root.start = continuous;
    push(root);
    // The design's own bounds (analyses, time, Ctrl-C) end the search too:
    // SearchWork::stopped says which.
    while (depth_ > 0 && !best_.stopped && !work_.mustStop()) {
        ShopNode node = work_.shopRanges[static_cast<std::size_t>(--depth_)];
        if (++best_.nodes > kMaxShopNodes) {
            best_.stopped = true;
            break;
        }
        if (!tighten(node)) continue;
        // The mass needs no analysis: a node whose lightest profile is too
        // heavy holds nothing.
        const double lightest = lightestMass(node);
        if (lightest > massLimit_) continue;
        if (problem_.objective.isMass() && !beats(lightest, 0.0)) continue;

        std::array<double, kElementCount> profile{};
        bool single = true;
        for (int j = 0; j < kElementCount; ++j) {
            const auto s = static_cast<std::size_t>(j);
            profile[s] = levels_.value(j, node.lo[s]);
            single = single && node.lo[s] == node.hi[s];
        }
        bool met = false;
        if (single) {
            tryProfile(profile, met);
            continue;
        }
        // A node whose search stopped short may still hold the best
        // profile (the mass limit leaving it a sliver near its lightest
        // corner, where SLSQP ends roundoff-limited): it is split at the
        // point where the search stopped, without a bound.
        LocalOutcome outcome;
        const Relaxation relaxation = solveRelaxation(node, outcome);
        if (relaxation == Relaxation::empty) continue;
        if (relaxation == Relaxation::bounded && !mayBeat(outcome.objective)) continue;

        // The segment whose continuous thickness lies furthest between two
        // levels; a thickness at a level stays there.
        int split = -1;
        int splitLevel = 0;
        double furthest = 0.0;
        for (int j = 0; j < kElementCount; ++j) {
            const auto s = static_cast<std::size_t>(j);
            if (node.lo[s] == node.hi[s]) continue;
            const double x = outcome.thickness[s];
            int k = std::clamp(levels_.lastAtMost(j, x), node.lo[s], node.hi[s]);
            if (k < node.hi[s] && levels_.value(j, k + 1) - x <= kLevelSlack * x) ++k;
            const double at = levels_.value(j, k);
            if (std::fabs(x - at) <= kLevelSlack * x || k == node.hi[s]) {
                profile[s] = at;
                continue;
            }
            const double between = (x - at) / (levels_.value(j, k + 1) - at);
            const double share = std::min(between, 1.0 - between);
            profile[s] = between < 0.5 ? at : levels_.value(j, k + 1);
            if (split < 0 || share > furthest) {
                split = j;
                splitLevel = k;
                furthest = share;
            }
        }
        if (split < 0) {
            // The continuous optimum is a profile of the shop's thicknesses.
            tryProfile(profile, met);
            if (met) continue;
            // Met only with the search's margin: hold the first free segment
            // at its level, and search the levels on either side of it.
            for (int j = 0; j < kElementCount && split < 0; ++j) {
                const auto s = static_cast<std::size_t>(j);
                if (node.lo[s] < node.hi[s]) split = j;
            }
            const auto s = static_cast<std::size_t>(split);
            const int k = std::clamp(levels_.lastAtMost(split, profile[s] * (1.0 + kLevelSlack)), node.lo[s], node.hi[s]);
            ShopNode below = node;
            ShopNode above = node;
            ShopNode at = node;
            below.hi[s] = k - 1;
            above.lo[s] = k + 1;
            at.lo[s] = at.hi[s] = k;
            below.start = above.start = at.start = outcome.thickness;
            if (k > node.lo[s]) push(below);
            if (k < node.hi[s]) push(above);
            push(at);
            continue;
        }
        // The segment held at each of the two levels around its continuous
        // thickness, the nearer searched first, then the levels beyond them:
        // a dive holds a segment at each step, so it reaches a profile of the
        // shop's thicknesses within eight, however many levels there are.
        const auto s = static_cast<std::size_t>(split);
        ShopNode below = node;
        ShopNode down = node;
        ShopNode up = node;
        ShopNode above = node;
        below.hi[s] = splitLevel - 1;
        down.lo[s] = down.hi[s] = splitLevel;
        up.lo[s] = up.hi[s] = splitLevel + 1;
        above.lo[s] = splitLevel + 2;
        below.start = down.start = up.start = above.start = outcome.thickness;
        const bool downFirst = profile[s] == levels_.value(split, splitLevel);
        if (splitLevel > node.lo[s]) push(below);
        if (splitLevel + 1 < node.hi[s]) push(above);
        push(downFirst ? up : down);
        push(downFirst ? down : up);
    }
    return improved_;
}

} // namespace

bool searchShopProfiles(const DesignSpace& space, const ShopLevels& levels, const SmoothProblem& problem,
                        const std::array<double, kElementCount>& continuous, SearchWork& work, ShopBest& best,
                        int& searches)
{
    BranchAndBound search(space, levels, problem, work, best, searches);
    return search.run(continuous);
}

} // namespace beam
