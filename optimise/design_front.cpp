#include "optimise/design_front.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace beam {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The last target's share below an f1 upper limit: five times the search's
// margin (kLimitMargin), which each of the two limits keeps to spare.
constexpr double kFrontEndMargin = 5.0 * kLimitMargin;

// The problem with its f1 limits taken out (the front sets f1 itself), as a
// lightest-profile problem without a mass limit.
DesignProblem withoutFirstLimits(const DesignProblem& problem)
{
    DesignProblem p = problem;
    p.objective = DesignObjective::minimumMass;
    p.limitCount = 0;
    for (int k = 0; k < problem.limitCount; ++k) {
        const FrequencyLimit& limit = problem.limits[static_cast<std::size_t>(k)];
        if (limit.mode == 1) continue;
        p.limits[static_cast<std::size_t>(p.limitCount++)] = limit;
    }
    return p;
}

// The problem's own f1 limits: the highest at-least and the lowest at-most
// (NaN for none), an equality standing for both.
void firstLimits(const DesignProblem& problem, double& atLeast, double& atMost)
{
    atLeast = kNaN;
    atMost = kNaN;
    for (int k = 0; k < problem.limitCount; ++k) {
        const FrequencyLimit& limit = problem.limits[static_cast<std::size_t>(k)];
        if (limit.mode != 1) continue;
        // An equality is both.
        if ((limit.equal || limit.atLeast) && !(limit.hertz <= atLeast)) atLeast = limit.hertz;
        if ((limit.equal || !limit.atLeast) && !(limit.hertz >= atMost)) atMost = limit.hertz;
    }
}

} // namespace

void frontRange(const DesignProblem& problem, SearchWork& work, FrontRange& range)
{
    range = FrontRange{};
    const DesignProblem others = withoutFirstLimits(problem);
    const DesignSpace space = designSpace(others);
    double atLeast = kNaN;
    double atMost = kNaN;
    firstLimits(problem, atLeast, atMost);

    // The highest f1 within the bounds and the other limits: a mass limit
    // no profile of the bounds reaches leaves only them.
    DesignProblem highest = others;
    highest.objective = DesignObjective::maximumFirstFrequency;
    highest.massLimit = analyseProfile(space, heaviestProfile(space), 1, false, work).mass;
    designBeam(highest, work, range.highest);
    const double reach = range.highest.status == DesignStatus::optimal ? range.highest.analysis.modes[0].frequency : kNaN;
    range.highestIsEnd = !(atMost < reach);
    if (!range.highestIsEnd) range.analyses += range.highest.analyses;
    // Below an upper limit by the search's margins on both limits of the
    // last point, so that f1 can lie between them.
    range.high = range.highestIsEnd ? reach : atMost * (1.0 - kFrontEndMargin);

    if (!std::isnan(atLeast)) {
        range.low = atLeast;
    } else if (others.limitCount == 0 && others.bandCount == 0) {
        range.low = analyseProfile(space, lightestProfile(space), 1, false, work).modes[0].frequency;
    } else {
        DesignAnswer lightest;
        designBeam(others, work, lightest);
        range.analyses += lightest.analyses;
        range.low = lightest.status == DesignStatus::optimal ? lightest.analysis.modes[0].frequency : kNaN;
    }
    work.valid = false;
}

double frontTarget(const FrontRange& range, int point, int count)
{
    // A lower end beyond the reach: every point asks it, and none meets it.
    if (!(range.low <= range.high)) return range.low;
    if (point + 1 >= count) return range.high;
    const double share = static_cast<double>(point) / static_cast<double>(count - 1);
    return range.low + (range.high - range.low) * share;
}

void designFrontPoint(const DesignProblem& problem, const FrontRange& range, int point, int count,
                      const DesignAnswer* previous, SearchWork& work, DesignAnswer& answer)
{
    const double startMass = problem.hasStart ? analyseProfile(designSpace(problem), problem.beam.thickness, 1, false, work).mass
                                              : kNaN;
    // Without the highest f1 there is no front: its answer says why.
    const bool spanned = range.low <= range.high;
    if (range.highest.status != DesignStatus::optimal ||
        (spanned && point + 1 >= count && range.highestIsEnd)) {
        answer = range.highest;
        answer.startMass = startMass;
        return;
    }
    DesignProblem p = withoutFirstLimits(problem);
    p.limits[static_cast<std::size_t>(p.limitCount++)] = FrequencyLimit{1, true, frontTarget(range, point, count)};
    double atLeast = kNaN;
    double atMost = kNaN;
    firstLimits(problem, atLeast, atMost);
    if (!std::isnan(atMost) && p.limitCount < kMaxFrequencyLimits) {
        p.limits[static_cast<std::size_t>(p.limitCount++)] = FrequencyLimit{1, false, atMost};
    }
    if (previous != nullptr && previous->status == DesignStatus::optimal) {
        p.hasStart = true;
        p.beam.thickness = previous->beam.thickness;
    }
    designBeam(p, work, answer);
    answer.startMass = startMass;
    work.valid = false;
}

} // namespace beam
