#include "optimise/design_search.hpp"

#include "optimise/shop_search.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <nlopt.h>

#include "inputs/beam_inputs.hpp"
#include "optimise/optimality_check.hpp"

namespace beam {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// More starts for each smooth problem when none of the first ones met the
// limits, before the search gives up.
constexpr int kRetryStarts = 4;

// A monotone search that ended is searched again from its end at most this
// often, while each search gains more than this share of the objective.
constexpr int kMonotoneRestarts = 4;
constexpr double kRestartGain = 1.0e-9;

// The shaped starts after the first of a problem with kDefaultModeStarts
// (and the middle of the bounds before them when the first is the given start).
constexpr int kShapedStarts = 4;

// Gap choices one design tries at most (bands can multiply them).
constexpr int kMaxGapChoices = 512;
// The continuous optima of gap choices kept for the shop's thicknesses: the
// best ones, where a better profile of the shop's can lie.
constexpr int kMaxShopChoices = 32;

// An end that fails the first-order conditions is searched again from
// where it ended at most this often before the start counts as failed.
constexpr int kOptimalityRestarts = 3;

// A limit whose target lies at the edge of what the bounds reach is aimed
// this share inside the best value found, so that its profiles form a
// small region SLSQP can search and not a single point.
constexpr double kReachAim = 4.0e-8;

// A time limit this long (31 years) is none: the clock's own range is not
// to be met.
constexpr double kLongestTimeLimit = 1.0e9;

// A band as the search sees it: overlapping bands merged, in order.
struct Band {
    double low = 0.0;
    double high = 0.0;
    int index = 0;    // the first band of the problem that it holds (1-based)
    int fewest = 0;   // the gap choices: modes below the band, fewest
    int most = 0;     //   .. most
};

struct Bands {
    std::array<Band, kMaxFrequencyBands> band{};
    int count = 0;
};

Bands mergedBands(const DesignProblem& problem)
{
    std::array<Band, kMaxFrequencyBands> sorted{};
    const int count = problem.bandCount;
    for (int b = 0; b < count; ++b) {
        sorted[static_cast<std::size_t>(b)] =
            Band{problem.bands[static_cast<std::size_t>(b)].low, problem.bands[static_cast<std::size_t>(b)].high, b + 1};
    }
    std::stable_sort(sorted.begin(), sorted.begin() + count, [](const Band& a, const Band& b) { return a.low < b.low; });
    Bands merged;
    for (int b = 0; b < count; ++b) {
        const Band& next = sorted[static_cast<std::size_t>(b)];
        if (merged.count > 0 && next.low <= merged.band[static_cast<std::size_t>(merged.count - 1)].high) {
            Band& last = merged.band[static_cast<std::size_t>(merged.count - 1)];
            last.high = std::max(last.high, next.high);
            last.index = std::min(last.index, next.index);
        } else {
            merged.band[static_cast<std::size_t>(merged.count++)] = next;
        }
    }
    return merged;
}

// Reproducible start points: splitmix64, the same numbers on every machine.
class StartSequence {
public:
    explicit StartSequence(std::uint64_t seed) : state_(seed) {}
    double next()
    {
        state_ += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53; // [0, 1)
    }

private:
    std::uint64_t state_;
};

// The search of one design: the problem, its space and the work.
class Search {
public:
    Search(const DesignProblem& problem, SearchWork& work, DesignAnswer& answer)
        : problem_(problem), space_(designSpace(problem)), work_(work), answer_(answer)
    {
        for (int k = 0; k < problem.limitCount; ++k) partner_[static_cast<std::size_t>(k)] = equalityPartner(problem, k);
    }

    void run();

private:
    // The problem's own limits, in the order the unmet one is looked for:
    // the mass limit first, then the frequency limits as given.
    SmoothProblem baseProblem(int limitsTaken, bool withMass) const;
    // limits[k] as the search asks it, with the limits 0 .. limitsTaken - 1
    // taken: an equality when it is one or its pair is taken.
    SmoothLimit userLimit(int k, int limitsTaken) const;
    bool isEquality(int k, int limitsTaken) const;
    // Whether limits[k] can be met alone (a target at the edge of reach
    // aimed inside it); false with the answer infeasible.
    bool limitAlone(int k);
    bool hasMassLimit() const { return problem_.objective == DesignObjective::maximumFirstFrequency; }
    // Whether the problem has the shaped starts for what limitAlone found
    // (belowLightest_), where it has no number of starts nor a band of its own.
    bool shapedByReach() const { return belowLightest_ && problem_.starts == 0 && problem_.bandCount == 0; }
    // Whether a bound of the whole design, or the caller, has stopped it.
    bool stopped() const { return work_.stopped != DesignStop::none; }

    // The best value of a quantity within the space and the limits of
    // `within`: the better of two local searches, from the profile that
    // already best serves it and from the middle of the bounds, so that a
    // verdict of "cannot be met" never rests on one local optimum. False
    // when neither converged to a point that meets `within`, and when the
    // design was stopped meanwhile.
    // `where` (when given) the profile of the best value.
    bool reach(Quantity quantity, bool highest, const SmoothProblem& within, double& value,
               std::array<double, kElementCount>* where = nullptr);
    // Whether q >= value (atLeast) or <= value can be met alone: quick when
    // the heaviest (lightest) profile meets it, else by reach.
    enum class Reach { met, missed, unknown };
    Reach reachAlone(Quantity quantity, bool atLeast, double value, double& best,
                     std::array<double, kElementCount>* where = nullptr);
    // The lowest value of a quantity within the bounds sought again from
    // the profiles thin from the clamp to segment j and thick beyond it
    // (j = 1 .. 7), where its local minima lie; best lowered to what they
    // reach, and where one meets limits[k] alone, kept as a start.
    void lowestFromSteps(Quantity quantity, int k, double& best);
    // A start from each profile that met a limit alone, for a problem
    // none of whose starts met the limits.
    void solveFromReached();

    bool checkAlone();
    // The deflection limit as the search asks it (aimed inside the least
    // deflection when the limit lies at the edge of reach).
    SmoothLimit deflectionLimit() const;
    // Whether the least tip deflection found (with the mass limit held when
    // withMass) leaves the deflection limit to be met: with the margin, or
    // at the edge of reach, which the search then aims just inside; false
    // with the answer infeasible.
    bool deflectionReached(double least, bool withMass);
    bool screenBands();
    void solveGapChoices(int startsEach, int firstStart);
    SmoothProblem choiceProblem(const std::array<int, kMaxFrequencyBands>& gaps) const;
    void solveChoice(const std::array<int, kMaxFrequencyBands>& gaps, int startsEach, int firstStart, int choice);
    void keepChoice(const std::array<int, kMaxFrequencyBands>& gaps, const LocalOutcome& optimum, bool maximise);
    void shopDesign();
    void shopStandings();
    std::array<double, kElementCount> startProfile(int choice, int start) const;
    void explainFailure();
    void finish();
    void infeasible(const UnmetConstraint& unmet);
    void addActive(ActiveKind kind, int index, double value);
    void search(const SmoothProblem& smooth, const std::array<double, kElementCount>& start, LocalOutcome& outcome,
                OptimalityCheck& check);
    void standings();

    const DesignProblem& problem_;
    const DesignSpace space_;
    SearchWork& work_;
    DesignAnswer& answer_;
    Bands bands_;
    int lastResult_ = 0;

    // The limit that forms an equality with each limit (-1: none), and the
    // aim and tolerance of a target at the edge of reach.
    std::array<int, kMaxFrequencyLimits> partner_{};
    std::array<double, kMaxFrequencyLimits> aim_{};
    std::array<double, kMaxFrequencyLimits> tolerance_{};
    double leastResidual_ = kNaN; // of ends that met the limits but not the conditions
    // Whether an at-most limit (or an equality) asks a frequency below the
    // lightest profile's: only mass where it lowers the frequency meets it,
    // and which segments carry it gives the lightest profile several local
    // optima (f1 <= 0.128 Hz of a long beam: one start 32 % heavier than
    // 12 find), so the problem has the starts of a limit on a higher mode.
    bool belowLightest_ = false;
    // The aim and tolerance of a deflection limit at the edge of reach.
    double deflectionAim_ = 0.0;
    double deflectionTolerance_ = 0.0;
    // A profile that met each limit alone (reachAlone, lowestFromSteps).
    std::array<std::array<double, kElementCount>, kMaxFrequencyLimits> reached_{};
    std::array<bool, kMaxFrequencyLimits> hasReached_{};
    int failedAnalyses_ = 0;

    bool found_ = false;
    double bestObjective_ = 0.0;
    std::array<double, kElementCount> best_{};
    SmoothProblem bestProblem_{};
    OptimalityCheck bestCheck_{};
    std::array<int, kMaxFrequencyBands> bestGaps_{};

    // With the shop's thicknesses: each gap choice's continuous optimum.
    struct ChoiceOptimum {
        std::array<int, kMaxFrequencyBands> gaps{};
        double cost = 0.0; // the objective, lower better
        std::array<double, kElementCount> thickness{};
    };
    std::array<ChoiceOptimum, kMaxShopChoices> choices_{};
    int choiceCount_ = 0;
};

bool Search::isEquality(int k, int limitsTaken) const
{
    const int partner = partner_[static_cast<std::size_t>(k)];
    return problem_.limits[static_cast<std::size_t>(k)].equal || (partner >= 0 && partner < limitsTaken);
}

SmoothLimit Search::userLimit(int k, int limitsTaken) const
{
    const auto s = static_cast<std::size_t>(k);
    const FrequencyLimit& limit = problem_.limits[s];
    SmoothLimit smooth{Quantity{limit.mode}, limit.atLeast, limit.hertz};
    smooth.equal = isEquality(k, limitsTaken);
    smooth.aim = aim_[s];
    smooth.tolerance = tolerance_[s];
    smooth.source = LimitSource::frequencyLimit;
    smooth.sourceIndex = k;
    return smooth;
}

SmoothProblem Search::baseProblem(int limitsTaken, bool withMass) const
{
    SmoothProblem smooth;
    if (problem_.objective == DesignObjective::maximumFirstFrequency) {
        smooth.objective = Quantity{1};
        smooth.maximise = true;
    }
    if (withMass) {
        SmoothLimit mass{Quantity{0}, false, problem_.massLimit};
        mass.source = LimitSource::massLimit;
        smooth.add(mass);
    }
    for (int k = 0; k < limitsTaken; ++k) {
        // The second of a pair is the equality of the first.
        const int partner = partner_[static_cast<std::size_t>(k)];
        if (partner >= 0 && partner < k) continue;
        smooth.add(userLimit(k, limitsTaken));
    }
    // The tip deflection under the load, with every search (the stress
    // limit is in the bounds, see designBeam).
    if (problem_.deflectionMax > 0.0) smooth.add(deflectionLimit());
    return smooth;
}

SmoothLimit Search::deflectionLimit() const
{
    SmoothLimit limit{Quantity{kTipDeflectionQuantity}, false, problem_.deflectionMax};
    limit.aim = deflectionAim_;
    limit.tolerance = deflectionTolerance_;
    return limit;
}

void Search::search(const SmoothProblem& smooth, const std::array<double, kElementCount>& start, LocalOutcome& outcome,
                    OptimalityCheck& check)
{
    // An equality is approached first as an inequality, at least and at
    // most in turn, and held exactly from the lighter end where it came out
    // active (the equality's optimum is the one of the side that binds):
    // SLSQP asked for f = v far from v can stall where it meets neither.
    std::array<double, kElementCount> from = intoSpace(space_, start);
    bool equalities = false;
    for (int k = 0; k < smooth.limitCount; ++k) equalities = equalities || smooth.limits[static_cast<std::size_t>(k)].equal;
    if (equalities) {
        bool chosen = false;
        double chosenObjective = 0.0;
        double leastMiss = std::numeric_limits<double>::infinity();
        std::array<double, kElementCount> nearest = from;
        for (const bool atLeast : {true, false}) {
            SmoothProblem relaxed = smooth;
            for (int k = 0; k < relaxed.limitCount; ++k) {
                SmoothLimit& limit = relaxed.limits[static_cast<std::size_t>(k)];
                if (!limit.equal) continue;
                limit.equal = false;
                limit.atLeast = atLeast;
            }
            LocalOutcome approach;
            localSearch(space_, relaxed, from, work_, approach);
            ++answer_.localSearches;
            failedAnalyses_ += approach.failedAnalyses;
            // How far the equalities are from holding at its end.
            const BeamAnalysis& end = analyseProfile(space_, approach.thickness, smoothModeCount(smooth), false, work_);
            double miss = 0.0;
            for (int k = 0; k < smooth.limitCount; ++k) {
                const SmoothLimit& limit = smooth.limits[static_cast<std::size_t>(k)];
                if (limit.equal) miss = std::max(miss, std::fabs(quantityValue(end, limit.quantity) - limit.value) / limit.value);
            }
            if (approach.solved && miss <= kActiveTolerance) {
                const bool better = smooth.maximise ? approach.objective > chosenObjective : approach.objective < chosenObjective;
                if (chosen && !better) continue;
                chosen = true;
                chosenObjective = approach.objective;
                from = approach.thickness;
            } else if (miss < leastMiss) {
                leastMiss = miss;
                nearest = approach.thickness;
            }
        }
        if (!chosen) from = nearest;
    }
    localSearch(space_, smooth, from, work_, outcome);
    ++answer_.localSearches;
    failedAnalyses_ += outcome.failedAnalyses;
    // A monotone profile can end where a group of equal segments holds the
    // search: SLSQP calls the point a solution, yet a search from it goes
    // further. Again from each such end while that improves it.
    // The step ratio's linear limits can hold it so too.
    const bool restart = space_.monotone || space_.stepRatio > 0.0;
    for (int again = 0; restart && outcome.solved && again < kMonotoneRestarts; ++again) {
        LocalOutcome next;
        localSearch(space_, smooth, outcome.thickness, work_, next);
        ++answer_.localSearches;
        failedAnalyses_ += next.failedAnalyses;
        const double gain = smooth.maximise ? next.objective - outcome.objective : outcome.objective - next.objective;
        if (!next.solved || !(gain > kRestartGain * std::fabs(outcome.objective))) break;
        outcome = next;
    }
    // No solution without the first-order conditions: an end that fails
    // them is searched again from where it stopped.
    check = OptimalityCheck{};
    for (int again = 0; outcome.solved; ++again) {
        if (space_.freeCount == 0) {
            check.holds = true;
            break;
        }
        const BeamAnalysis& end = analyseProfile(space_, outcome.thickness, smoothModeCount(smooth), true, work_);
        checkOptimality(space_, smooth, outcome.thickness, end, check);
        if (check.holds) break;
        if (!(leastResidual_ <= check.residual)) leastResidual_ = check.residual;
        if (again == kOptimalityRestarts) {
            outcome.solved = false;
            break;
        }
        LocalOutcome next;
        localSearch(space_, smooth, outcome.thickness, work_, next);
        ++answer_.localSearches;
        failedAnalyses_ += next.failedAnalyses;
        outcome = next;
    }
    if (!outcome.solved) lastResult_ = outcome.result;
}

bool Search::reach(Quantity quantity, bool highest, const SmoothProblem& within, double& value,
                   std::array<double, kElementCount>* where)
{
    SmoothProblem smooth = within;
    smooth.objective = quantity;
    smooth.maximise = highest;
    // From the profile that already serves it best, then from the middle.
    const std::array<std::array<double, kElementCount>, 2> starts = {
        highest ? heaviestProfile(space_) : lightestProfile(space_), startProfile(0, 0)};
    bool found = false;
    for (const auto& start : starts) {
        LocalOutcome outcome;
        OptimalityCheck check;
        search(smooth, start, outcome, check);
        if (!outcome.solved) continue;
        if (!found || (highest ? outcome.objective > value : outcome.objective < value)) {
            value = outcome.objective;
            if (where != nullptr) *where = outcome.thickness;
        }
        found = true;
    }
    // A stopped search did not seek it to the end.
    return found && !stopped();
}

Search::Reach Search::reachAlone(Quantity quantity, bool atLeast, double value, double& best,
                                 std::array<double, kElementCount>* where)
{
    const SmoothProblem none;
    const std::array<double, kElementCount> extreme = atLeast ? heaviestProfile(space_) : lightestProfile(space_);
    // A verdict needs the searches done: a stopped design has none.
    if (work_.mustStop()) return Reach::unknown;
    const BeamAnalysis& analysis = analyseProfile(space_, extreme, std::max(1, quantity.mode), false, work_);
    best = quantityValue(analysis, quantity);
    const SmoothLimit limit{quantity, atLeast, value};
    const auto meets = [&limit](double q) { return meetsWithMargin(limit, q); };
    // The mass is linear and rises with every thickness: the lightest
    // profile is the least mass exactly.
    if (where != nullptr) *where = extreme;
    if (!atLeast && !quantity.isMass() && !meets(best)) belowLightest_ = true;
    if (meets(best) || quantity.isMass()) return meets(best) ? Reach::met : Reach::missed;
    if (!reach(quantity, atLeast, none, best, where)) return Reach::unknown;
    return meets(best) ? Reach::met : Reach::missed;
}

void Search::lowestFromSteps(Quantity quantity, int k, double& best)
{
    SmoothProblem smooth;
    smooth.objective = quantity;
    const SmoothLimit limit{quantity, false, problem_.limits[static_cast<std::size_t>(k)].hertz};
    for (int thick = 1; thick < kElementCount && !stopped(); ++thick) {
        std::array<double, kElementCount> profile{};
        for (int j = 0; j < kElementCount; ++j) {
            const auto s = static_cast<std::size_t>(j);
            profile[s] = j < thick ? space_.lower[s] : space_.upper[s];
        }
        LocalOutcome outcome;
        OptimalityCheck check;
        search(smooth, intoSpace(space_, profile), outcome, check);
        if (!outcome.solved || !(outcome.objective < best)) continue;
        best = outcome.objective;
        if (meetsWithMargin(limit, best)) {
            reached_[static_cast<std::size_t>(k)] = outcome.thickness;
            hasReached_[static_cast<std::size_t>(k)] = true;
        }
    }
}

void Search::solveFromReached()
{
    if (bands_.count > 0) return;
    const SmoothProblem smooth = choiceProblem(std::array<int, kMaxFrequencyBands>{});
    for (int k = 0; k < problem_.limitCount && !stopped(); ++k) {
        if (!hasReached_[static_cast<std::size_t>(k)]) continue;
        LocalOutcome outcome;
        OptimalityCheck check;
        search(smooth, reached_[static_cast<std::size_t>(k)], outcome, check);
        if (!outcome.solved) continue;
        if (found_ && !(smooth.maximise ? outcome.objective > bestObjective_ : outcome.objective < bestObjective_)) continue;
        found_ = true;
        bestObjective_ = outcome.objective;
        best_ = outcome.thickness;
        bestProblem_ = smooth;
        bestCheck_ = check;
        bestGaps_ = {};
        if (problem_.shopThicknesses()) keepChoice(bestGaps_, outcome, smooth.maximise);
    }
}

void Search::infeasible(const UnmetConstraint& unmet)
{
    answer_.status = DesignStatus::infeasible;
    answer_.unmet = unmet;
}

// Each limit alone, before any search: a target no profile of the bounds
// reaches is said at once, with the value that can be reached.
bool Search::checkAlone()
{
    double best = 0.0;
    const bool deflection = problem_.deflectionMax > 0.0;
    if (deflection && !work_.mustStop()) {
        // The tip deflection falls as any thickness grows: the heaviest
        // profile of the space bends least.
        const BeamAnalysis& heaviest = analyseProfile(space_, heaviestProfile(space_), 1, false, work_);
        if (!deflectionReached(heaviest.loaded.tipDeflection, false)) return false;
    }
    if (hasMassLimit() && reachAlone(Quantity{0}, false, problem_.massLimit, best) == Reach::missed) {
        UnmetConstraint unmet;
        unmet.kind = UnmetKind::massLimit;
        unmet.reach = best;
        infeasible(unmet);
        return false;
    }
    if (deflection && hasMassLimit() && !work_.mustStop()) {
        // With a mass budget, the least deflection is a search of its own:
        // each segment's share of it (its bending as 1 / H_j^3, its shear as
        // 1 / H_j) is convex in its thickness, and the mass and the
        // profile's own limits (monotone, steps) are linear, so the local
        // minimum the search finds is the least.
        SmoothProblem within;
        SmoothLimit mass{Quantity{0}, false, problem_.massLimit};
        mass.source = LimitSource::massLimit;
        within.add(mass);
        double least = 0.0;
        if (reach(Quantity{kTipDeflectionQuantity}, false, within, least) && !deflectionReached(least, true)) return false;
    }
    for (int k = 0; k < problem_.limitCount; ++k) {
        if (!limitAlone(k)) return false;
    }
    return true;
}

bool Search::deflectionReached(double least, bool withMass)
{
    if (meetsWithMargin(deflectionLimit(), least)) return true;
    // Missed with the margin: a limit at the edge of reach is met within
    // kTargetTolerance, the search aiming just above the least.
    if (least <= problem_.deflectionMax * (1.0 + 0.5 * kTargetTolerance)) {
        deflectionAim_ = least * (1.0 + kReachAim);
        deflectionTolerance_ = kTargetTolerance;
        return true;
    }
    UnmetConstraint unmet;
    unmet.kind = UnmetKind::deflection;
    unmet.reach = least;
    unmet.withMass = withMass;
    infeasible(unmet);
    return false;
}

bool Search::limitAlone(int k)
{
    const auto s = static_cast<std::size_t>(k);
    const int partner = partner_[s];
    if (partner >= 0 && partner < k) return true; // the pair's first is the equality
    const FrequencyLimit& limit = problem_.limits[s];
    const bool equal = isEquality(k, problem_.limitCount);
    const Quantity quantity{limit.mode};
    const double value = limit.hertz;
    // An at-least limit needs the highest value within the bounds, an
    // at-most one the lowest, an equality both.
    for (const bool highest : {true, false}) {
        if (!equal && highest != limit.atLeast) continue;
        double best = 0.0;
        std::array<double, kElementCount> where{};
        const Reach reached = reachAlone(quantity, highest, value, best, &where);
        if (reached == Reach::met && !equal) {
            reached_[s] = where;
            hasReached_[s] = true;
        }
        if (reached != Reach::missed) continue;
        // The lowest value has a local minimum for each segment where a
        // thick tip begins: "cannot be met" rests on them all.
        if (!highest) {
            lowestFromSteps(quantity, k, best);
            if (stopped()) return true; // no verdict: the design says it was stopped
            if (meetsWithMargin(SmoothLimit{quantity, false, value}, best)) continue;
        }
        // Missed with the margin: a target at the edge of reach is met
        // within kTargetTolerance, the search aiming just inside the best.
        const double edge = highest ? value * (1.0 - 0.5 * kTargetTolerance) : value * (1.0 + 0.5 * kTargetTolerance);
        if (highest ? best >= edge : best <= edge) {
            aim_[s] = highest ? best * (1.0 - kReachAim) : best * (1.0 + kReachAim);
            tolerance_[s] = kTargetTolerance;
            continue;
        }
        UnmetConstraint unmet;
        unmet.kind = UnmetKind::limit;
        unmet.index = k + 1;
        unmet.reach = best;
        infeasible(unmet);
        return false;
    }
    return true;
}

// The gaps of each band that the bounds can reach: mode m below the band
// needs the lowest f_m within the bounds at most low, mode m + 1 above it
// the highest f_m+1 at least high. Both rise with m, so the gaps that pass
// are one run of m.
bool Search::screenBands()
{
    bands_ = mergedBands(problem_);
    for (int b = 0; b < bands_.count; ++b) {
        Band& band = bands_.band[static_cast<std::size_t>(b)];
        // The most modes that can lie below the band: f_most+1 cannot go
        // below it (its lowest within the bounds is `stuckLowest`).
        double lowest = 0.0;
        double stuckLowest = kNaN;
        int most = 0;
        while (most < kMaxModeCount) {
            const Reach below = reachAlone(Quantity{most + 1}, false, band.low, lowest);
            if (below == Reach::missed) {
                stuckLowest = lowest;
                break;
            }
            ++most; // an unknown reach keeps the gap: the search decides
        }
        // The fewest: mode m + 1 must reach above the band.
        double highest = 0.0;
        double stuckHighest = kNaN;
        int fewest = 0;
        while (fewest < kMaxModeCount) {
            const Reach above = reachAlone(Quantity{fewest + 1}, true, band.high, highest);
            if (fewest == most) stuckHighest = highest;
            if (above != Reach::missed) break;
            ++fewest;
            if (fewest > most) break;
        }
        if (fewest > most) {
            // Mode most + 1 can neither go below the band nor above it: it
            // stays in it, whatever the profile.
            UnmetConstraint unmet;
            unmet.kind = UnmetKind::band;
            unmet.index = band.index;
            unmet.low = band.low;
            unmet.high = band.high;
            unmet.gapMode = most;
            unmet.reach = stuckHighest;
            unmet.lowest = stuckLowest;
            infeasible(unmet);
            return false;
        }
        band.fewest = fewest;
        band.most = most;
    }
    return true;
}

std::array<double, kElementCount> Search::startProfile(int choice, int start) const
{
    if (start == 0) {
        if (problem_.hasStart) return intoSpace(space_, problem_.beam.thickness);
        std::array<double, kElementCount> middle{};
        for (std::size_t s = 0; s < middle.size(); ++s) middle[s] = 0.5 * (space_.lower[s] + space_.upper[s]);
        return intoSpace(space_, middle);
    }
    // The middle of the bounds (when the first start was the engineer's),
    // the heaviest, the lightest, thick at the clamp and thin at the tip,
    // and the reverse: where the local optima of limits on higher modes lie
    // apart, one of them starts near each.
    const int shape = problem_.hasStart ? start - 1 : start;
    if ((startsShaped(problem_) || shapedByReach()) && shape <= kShapedStarts) {
        std::array<double, kElementCount> profile{};
        for (std::size_t s = 0; s < profile.size(); ++s) {
            const double along = static_cast<double>(s) / static_cast<double>(profile.size() - 1);
            const double share = shape == 0 ? 0.5 : shape == 1 ? 1.0 : shape == 2 ? 0.0 : shape == 3 ? 1.0 - along : along;
            profile[s] = space_.lower[s] + share * (space_.upper[s] - space_.lower[s]);
        }
        return intoSpace(space_, profile);
    }
    StartSequence sequence(static_cast<std::uint64_t>(choice) * 1000003ULL + static_cast<std::uint64_t>(start));
    std::array<double, kElementCount> profile{};
    for (std::size_t s = 0; s < profile.size(); ++s) {
        profile[s] = space_.lower[s] + sequence.next() * (space_.upper[s] - space_.lower[s]);
    }
    // A monotone start spread over the bounds: the same numbers, thickest at the clamp.
    if (space_.monotone) std::sort(profile.begin(), profile.end(), [](double a, double b) { return a > b; });
    return intoSpace(space_, profile);
}

SmoothProblem Search::choiceProblem(const std::array<int, kMaxFrequencyBands>& gaps) const
{
    SmoothProblem smooth = baseProblem(problem_.limitCount, hasMassLimit());
    for (int b = 0; b < bands_.count; ++b) {
        const Band& band = bands_.band[static_cast<std::size_t>(b)];
        const int m = gaps[static_cast<std::size_t>(b)];
        if (m >= 1) {
            SmoothLimit low{Quantity{m}, false, band.low};
            low.source = LimitSource::bandLow;
            low.sourceIndex = b;
            smooth.add(low);
        }
        if (m < kMaxModeCount) {
            SmoothLimit high{Quantity{m + 1}, true, band.high};
            high.source = LimitSource::bandHigh;
            high.sourceIndex = b;
            smooth.add(high);
        }
    }
    return smooth;
}

void Search::solveChoice(const std::array<int, kMaxFrequencyBands>& gaps, int startsEach, int firstStart, int choice)
{
    const SmoothProblem smooth = choiceProblem(gaps);
    LocalOutcome choiceBest;
    for (int start = firstStart; start < firstStart + startsEach && !stopped(); ++start) {
        LocalOutcome outcome;
        OptimalityCheck check;
        search(smooth, startProfile(choice, start), outcome, check);
        if (!outcome.solved) continue;
        if (!choiceBest.solved || (smooth.maximise ? outcome.objective > choiceBest.objective
                                                   : outcome.objective < choiceBest.objective)) {
            choiceBest = outcome;
        }
        const bool better = !found_ || (smooth.maximise ? outcome.objective > bestObjective_
                                                        : outcome.objective < bestObjective_);
        if (better) {
            found_ = true;
            bestObjective_ = outcome.objective;
            best_ = outcome.thickness;
            bestProblem_ = smooth;
            bestCheck_ = check;
            bestGaps_ = gaps;
        }
    }
    if (choiceBest.solved && problem_.shopThicknesses()) keepChoice(gaps, choiceBest, smooth.maximise);
}

// A choice's continuous optimum kept in order of cost; when all places are
// taken, it takes the place of the worst kept if it is better.
void Search::keepChoice(const std::array<int, kMaxFrequencyBands>& gaps, const LocalOutcome& optimum, bool maximise)
{
    ChoiceOptimum kept{gaps, maximise ? -optimum.objective : optimum.objective, optimum.thickness};
    for (int c = 0; c < choiceCount_; ++c) {
        ChoiceOptimum& same = choices_[static_cast<std::size_t>(c)];
        if (same.gaps != gaps) continue;
        if (kept.cost < same.cost) same = kept; // a retry of the same choice found better
        std::stable_sort(choices_.begin(), choices_.begin() + choiceCount_,
                         [](const ChoiceOptimum& a, const ChoiceOptimum& b) { return a.cost < b.cost; });
        return;
    }
    if (choiceCount_ == kMaxShopChoices) {
        if (!(kept.cost < choices_.back().cost)) return;
        --choiceCount_;
    }
    choices_[static_cast<std::size_t>(choiceCount_++)] = kept;
    std::stable_sort(choices_.begin(), choices_.begin() + choiceCount_,
                     [](const ChoiceOptimum& a, const ChoiceOptimum& b) { return a.cost < b.cost; });
}

// The best profile of the shop's thicknesses: each kept choice searched in
// order of its continuous optimum, until the next cannot beat the best
// profile found (a continuous optimum bounds every profile of its choice).
void Search::shopDesign()
{
    const BeamAnalysis& continuous = analyseProfile(space_, best_, 1, false, work_);
    answer_.continuousMass = continuous.mass;
    answer_.continuousFirst = continuous.modes[0].frequency;
    const ShopLevels levels(problem_, space_);
    if (const int segment = levels.emptySegment(); segment > 0) {
        UnmetConstraint unmet;
        unmet.kind = UnmetKind::shop;
        unmet.index = segment;
        infeasible(unmet);
        return;
    }
    ShopBest shop;
    SmoothProblem shopProblem;
    for (int c = 0; c < choiceCount_ && !shop.stopped; ++c) {
        const ChoiceOptimum& choice = choices_[static_cast<std::size_t>(c)];
        const double bestCost = bestProblem_.maximise ? -shop.objective : shop.objective;
        if (shop.found && !(choice.cost < bestCost)) break;
        const SmoothProblem smooth = choiceProblem(choice.gaps);
        if (searchShopProfiles(space_, levels, smooth, choice.thickness, work_, shop, answer_.localSearches)) {
            shopProblem = smooth;
        }
        if (stopped()) break;
    }
    answer_.shopProfiles = shop.profiles;
    if (stopped()) {
        // The design's bounds ended it: the best profile of the shop's
        // thicknesses so far is what the answer shows, if there is one.
        found_ = shop.found;
        best_ = shop.thickness;
        if (found_) bestProblem_ = shopProblem;
        return;
    }
    if (shop.stopped) {
        answer_.status = DesignStatus::notConverged;
        answer_.shopStopped = true;
        return;
    }
    if (!shop.found) {
        UnmetConstraint unmet;
        unmet.kind = UnmetKind::shop;
        infeasible(unmet);
        return;
    }
    best_ = shop.thickness;
    bestProblem_ = shopProblem;
    finish();
    shopStandings();
    answer_.shopGap = hasMassLimit()
                          ? (answer_.continuousFirst - answer_.analysis.modes[0].frequency) / answer_.continuousFirst * 100.0
                          : (answer_.mass - answer_.continuousMass) / answer_.continuousMass * 100.0;
}

// A profile of the shop's thicknesses is no point where the gradients
// balance: it has no first-order residual and its limits no multipliers
// (what a hertz costs is the continuous optimum's), only their margins.
void Search::shopStandings()
{
    answer_.kktResidual = kNaN;
    for (LimitStanding& standing : answer_.limitStanding) standing.multiplier = kNaN;
    answer_.massLimitStanding.multiplier = kNaN;
    for (LimitStanding& standing : answer_.bandLowStanding) standing.multiplier = kNaN;
    for (LimitStanding& standing : answer_.bandHighStanding) standing.multiplier = kNaN;
}

// Every choice of gaps, one band after another, with the gap of a higher
// band never below that of a lower one.
void Search::solveGapChoices(int startsEach, int firstStart)
{
    std::array<int, kMaxFrequencyBands> gaps{};
    for (int b = 0; b < bands_.count; ++b) gaps[static_cast<std::size_t>(b)] = bands_.band[static_cast<std::size_t>(b)].fewest;
    for (int choice = 0; choice < kMaxGapChoices && !stopped(); ++choice) {
        bool ordered = true;
        for (int b = 1; b < bands_.count; ++b) {
            ordered = ordered && gaps[static_cast<std::size_t>(b)] >= gaps[static_cast<std::size_t>(b - 1)];
        }
        if (ordered) solveChoice(gaps, startsEach, firstStart, choice);
        // The next choice, the last band fastest.
        int b = bands_.count - 1;
        while (b >= 0) {
            const Band& band = bands_.band[static_cast<std::size_t>(b)];
            int& m = gaps[static_cast<std::size_t>(b)];
            if (m < band.most) {
                ++m;
                break;
            }
            m = band.fewest;
            --b;
        }
        if (b < 0) return;
    }
}

// No start met the limits: the limits one after another, each with those
// before it held (the mass limit first), until one that cannot be met.
void Search::explainFailure()
{
    for (int k = 0; k < problem_.limitCount; ++k) {
        if (k == 0 && !hasMassLimit()) continue; // alone: checkAlone found it can be met
        const int partner = partner_[static_cast<std::size_t>(k)];
        if (partner >= 0 && partner < k) continue; // the pair's first took it
        const SmoothLimit limit = userLimit(k, problem_.limitCount);
        for (const bool highest : {true, false}) {
            if (!limit.equal && highest != limit.atLeast) continue;
            double best = 0.0;
            if (!reach(limit.quantity, highest, baseProblem(k, hasMassLimit()), best)) return; // not-converged
            SmoothLimit side = limit;
            side.equal = false;
            side.atLeast = highest;
            if (meetsWithMargin(side, best) || (side.tolerance > 0.0 && meetsLimit(side, best))) continue;
            UnmetConstraint unmet;
            unmet.kind = UnmetKind::limit;
            unmet.index = k + 1;
            unmet.reach = best;
            unmet.withCount = k;
            unmet.withMass = hasMassLimit();
            unmet.withDeflection = problem_.deflectionMax > 0.0;
            infeasible(unmet);
            return;
        }
    }
    // The limits can be met together: a band stops them. With one band,
    // each of its gaps is sought with the limits held: first whether mode m
    // can go below the band, then how high mode m + 1 can go with it there.
    if (bands_.count != 1) return;
    const Band& band = bands_.band[0];
    const SmoothProblem all = baseProblem(problem_.limitCount, hasMassLimit());
    UnmetConstraint unmet;
    unmet.kind = UnmetKind::band;
    unmet.index = band.index;
    unmet.low = band.low;
    unmet.high = band.high;
    unmet.withCount = problem_.limitCount;
    unmet.withMass = hasMassLimit();
    unmet.withDeflection = problem_.deflectionMax > 0.0;
    unmet.reach = kNaN;
    unmet.lowest = kNaN;
    double bestReach = -std::numeric_limits<double>::infinity();
    for (int m = band.most; m >= band.fewest; --m) {
        if (m == kMaxModeCount) return; // f16 <= low alone: left to not-converged
        SmoothProblem within = all;
        if (m >= 1) {
            const SmoothLimit below{Quantity{m}, false, band.low};
            double lowest = 0.0;
            if (!reach(below.quantity, false, all, lowest)) return;
            if (!meetsWithMargin(below, lowest)) {
                // Mode m cannot go below the band with the limits held.
                if (std::isnan(unmet.reach)) {
                    unmet.gapMode = m;
                    unmet.lowest = lowest;
                }
                continue;
            }
            within.add(below);
        }
        double best = 0.0;
        if (!reach(Quantity{m + 1}, true, within, best)) return;
        if (meetsWithMargin(SmoothLimit{Quantity{m + 1}, true, band.high}, best)) return; // reachable: the search failed
        if (best > bestReach) {
            bestReach = best;
            unmet.gapMode = m;
            unmet.gapLowHeld = m >= 1;
            unmet.reach = best;
            unmet.lowest = kNaN;
        }
    }
    infeasible(unmet);
}

void Search::addActive(ActiveKind kind, int index, double value)
{
    if (answer_.activeCount < kMaxActiveConstraints) {
        answer_.active[static_cast<std::size_t>(answer_.activeCount++)] = ActiveConstraint{kind, index, value};
    }
}

// The design: analysed once more as every front end shows it, with at
// least beamvib's three modes, and its active constraints.
void Search::finish()
{
    answer_.status = DesignStatus::optimal;
    answer_.hasProfile = true;
    answer_.beam.length = problem_.beam.length;
    answer_.beam.width = problem_.beam.width;
    answer_.beam.thickness = best_;
    BeamMillimetres beam = answer_.beam;
    AnalysisSettings settings = problem_.analysis;
    settings.modeCount = std::max({kReportedModeCount, smoothModeCount(bestProblem_), problem_.analysis.modeCount});
    analyseBeam(beam, settings, work_.workspace, answer_.analysis);
    ++work_.analyses;
    work_.valid = false;
    answer_.mass = answer_.analysis.mass;

    for (int k = 0; k < bestProblem_.limitCount; ++k) {
        const SmoothLimit& limit = bestProblem_.limits[static_cast<std::size_t>(k)];
        const double q = quantityValue(answer_.analysis, limit.quantity);
        if (!limit.equal && std::fabs(q - limit.value) > kActiveTolerance * limit.value) continue;
        const ActiveKind kind = limit.quantity.isMass()         ? ActiveKind::massAtMost
                                : limit.quantity.isDeflection() ? ActiveKind::deflectionAtMost
                                : limit.equal           ? ActiveKind::frequencyEqual
                                : limit.atLeast         ? ActiveKind::frequencyAtLeast
                                                        : ActiveKind::frequencyAtMost;
        addActive(kind, limit.quantity.mode, limit.value);
    }
    // The engineer's own bounds: a monotone profile's narrower ones (the
    // space's) hold through the monotone pairs.
    const auto held = [this](int j) {
        const auto s = static_cast<std::size_t>(j);
        return problem_.fixed[s] || !(problem_.upper[s] > problem_.lower[s]);
    };
    for (int j = 0; j < kElementCount; ++j) {
        if (held(j)) continue;
        const auto s = static_cast<std::size_t>(j);
        const double lower = problem_.lower[s];
        const double upper = problem_.upper[s];
        if (onLowerBound(best_[s], lower, upper)) addActive(ActiveKind::lowerBound, j + 1, lower);
        if (onUpperBound(best_[s], lower, upper)) addActive(ActiveKind::upperBound, j + 1, upper);
    }
    if (space_.monotone) {
        for (int j = 0; j + 1 < kElementCount; ++j) {
            const auto s = static_cast<std::size_t>(j);
            if (held(j) && held(j + 1)) continue;
            if (best_[s] - best_[s + 1] <= kActiveTolerance * best_[s]) addActive(ActiveKind::monotone, j + 1, 0.0);
        }
    }
    const double ratio = problem_.stepRatio;
    for (int j = 0; ratio > 0.0 && j + 1 < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (held(j) && held(j + 1)) continue;
        if (ratio * best_[s + 1] - best_[s] <= kActiveTolerance * best_[s]) addActive(ActiveKind::stepDown, j + 1, ratio);
        if (ratio * best_[s] - best_[s + 1] <= kActiveTolerance * best_[s + 1]) addActive(ActiveKind::stepUp, j + 1, ratio);
    }
    answer_.kktResidual = bestCheck_.residual;
    standings();
}

// How each limit of the problem stands at the design: its margin from the
// design's frequencies, its multiplier from the first-order check of the
// smooth problem the design solves.
void Search::standings()
{
    const auto f = [this](int mode) {
        return mode >= 1 && mode <= answer_.analysis.modeCount
                   ? answer_.analysis.modes[static_cast<std::size_t>(mode - 1)].frequency
                   : kNaN;
    };
    for (int k = 0; k < problem_.limitCount; ++k) {
        const FrequencyLimit& limit = problem_.limits[static_cast<std::size_t>(k)];
        const double q = f(limit.mode);
        LimitStanding& standing = answer_.limitStanding[static_cast<std::size_t>(k)];
        standing.margin = limit.equal || limit.atLeast ? q - limit.hertz : limit.hertz - q;
        standing.multiplier = 0.0;
    }
    if (hasMassLimit()) answer_.massLimitStanding = LimitStanding{problem_.massLimit - answer_.mass, 0.0};
    // Each band's edges: the mode below and the mode above the gap of the
    // merged band that holds it.
    for (int b = 0; b < problem_.bandCount; ++b) {
        const FrequencyBand& band = problem_.bands[static_cast<std::size_t>(b)];
        for (int merged = 0; merged < bands_.count; ++merged) {
            const Band& into = bands_.band[static_cast<std::size_t>(merged)];
            if (band.low < into.low || band.high > into.high) continue;
            const int m = bestGaps_[static_cast<std::size_t>(merged)];
            answer_.bandLowStanding[static_cast<std::size_t>(b)] = LimitStanding{m >= 1 ? band.low - f(m) : kNaN, 0.0};
            answer_.bandHighStanding[static_cast<std::size_t>(b)] =
                LimitStanding{m < kMaxModeCount ? f(m + 1) - band.high : kNaN, 0.0};
            break;
        }
    }
    // The multipliers of the smooth limits, each to the limit it stands for:
    // an equality of a pair to the at-least limit when raising the value
    // costs, to the at-most one when it saves; a merged band's edge to the
    // first band whose edge it is.
    for (int j = 0; j < bestProblem_.limitCount; ++j) {
        const SmoothLimit& limit = bestProblem_.limits[static_cast<std::size_t>(j)];
        const double multiplier = bestCheck_.multipliers[static_cast<std::size_t>(j)];
        switch (limit.source) {
        case LimitSource::none: break;
        case LimitSource::frequencyLimit: {
            int k = limit.sourceIndex;
            const int partner = partner_[static_cast<std::size_t>(k)];
            if (partner >= 0 && !problem_.limits[static_cast<std::size_t>(k)].equal) {
                const bool raisingCosts = bestProblem_.maximise ? multiplier < 0.0 : multiplier > 0.0;
                if (raisingCosts != problem_.limits[static_cast<std::size_t>(k)].atLeast) k = partner;
            }
            answer_.limitStanding[static_cast<std::size_t>(k)].multiplier = multiplier;
            break;
        }
        case LimitSource::massLimit: answer_.massLimitStanding.multiplier = multiplier; break;
        case LimitSource::bandLow:
        case LimitSource::bandHigh: {
            const Band& into = bands_.band[static_cast<std::size_t>(limit.sourceIndex)];
            const bool low = limit.source == LimitSource::bandLow;
            for (int b = 0; b < problem_.bandCount; ++b) {
                const FrequencyBand& band = problem_.bands[static_cast<std::size_t>(b)];
                if (low ? band.low != into.low : band.high != into.high) continue;
                (low ? answer_.bandLowStanding : answer_.bandHighStanding)[static_cast<std::size_t>(b)].multiplier = multiplier;
                break;
            }
            break;
        }
        }
    }
}

void Search::run()
{
    int segment = 0;
    if (spaceIsEmpty(space_, segment)) {
        UnmetConstraint unmet;
        unmet.kind = UnmetKind::profile;
        unmet.index = segment;
        infeasible(unmet);
        return;
    }
    if (space_.stepRatio > 0.0) {
        const StepBounds steps = stepBounds(space_);
        if (steps.emptySegment > 0) {
            UnmetConstraint unmet;
            unmet.kind = UnmetKind::steps;
            unmet.index = steps.emptySegment;
            unmet.low = steps.lower[static_cast<std::size_t>(steps.emptySegment - 1)];
            unmet.high = steps.upper[static_cast<std::size_t>(steps.emptySegment - 1)];
            infeasible(unmet);
            return;
        }
    }
    if (!checkAlone() || !screenBands()) return;

    const int starts = problem_.starts > 0     ? problem_.starts
                       : bands_.count > 0      ? kDefaultBandStarts
                       : startsShaped(problem_) || shapedByReach() ? kDefaultModeStarts
                                               : kDefaultLimitStarts;
    solveGapChoices(starts, 0);
    if (!found_) solveGapChoices(kRetryStarts, starts);
    if (!found_) solveFromReached();
    if (!stopped()) {
        if (found_) {
            if (problem_.shopThicknesses()) {
                shopDesign();
            } else {
                finish();
            }
            if (!stopped()) return;
        } else {
            answer_.status = DesignStatus::notConverged;
            answer_.optimiserResult = lastResult_;
            answer_.kktResidual = leastResidual_;
            answer_.failedAnalyses = failedAnalyses_;
            explainFailure();
            if (!stopped()) return;
        }
    }
    // Stopped before the search was done: the best profile found so far, if
    // any, is no optimum, and is shown as what it is.
    if (found_) finish();
    if (found_ && problem_.shopThicknesses()) shopStandings();
    answer_.status = DesignStatus::notConverged;
    answer_.stop = work_.stopped;
    answer_.optimiserResult = lastResult_;
    if (!found_) answer_.kktResidual = leastResidual_;
    answer_.failedAnalyses = failedAnalyses_;
}

} // namespace

ProblemCheck checkDesignProblem(const DesignProblem& problem)
{
    const auto fault = [](ProblemFault f, int index = 0) { return ProblemCheck{f, index}; };
    // Every input but the thicknesses, which are the design's (and the
    // start's, checked last): L and b, then the material and the rest.
    const BeamInputs inputs{problem.beam, problem.analysis};
    for (int i = 0; i < kBeamInputCount; ++i) {
        if (beamInput(i).segment == 0 && !meetsRule(beamInput(i).rule, inputValue(i, inputs))) {
            return fault(ProblemFault::input, i);
        }
    }
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (problem.fixed[s]) continue;
        if (problem.lower[s] == 0.0 && problem.upper[s] == 0.0) return fault(ProblemFault::noBounds, j + 1);
    }
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (problem.fixed[s]) continue;
        // Written so that NaN fails.
        if (!positiveFinite(problem.lower[s]) || !positiveFinite(problem.upper[s]) || !(problem.upper[s] >= problem.lower[s])) {
            return fault(ProblemFault::bounds, j + 1);
        }
    }
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (problem.fixed[s] && !positiveFinite(problem.fixedThickness[s])) return fault(ProblemFault::fixedThickness, j + 1);
    }
    if (problem.limitCount < 0 || problem.limitCount > kMaxFrequencyLimits || problem.bandCount < 0 ||
        problem.bandCount > kMaxFrequencyBands) {
        return fault(ProblemFault::tooMany);
    }
    for (int k = 0; k < problem.limitCount; ++k) {
        const FrequencyLimit& limit = problem.limits[static_cast<std::size_t>(k)];
        if (limit.mode < 1 || limit.mode > kMaxModeCount) return fault(ProblemFault::limitMode, k + 1);
        if (!positiveFinite(limit.hertz)) return fault(ProblemFault::limitValue, k + 1);
    }
    for (int b = 0; b < problem.bandCount; ++b) {
        const FrequencyBand& band = problem.bands[static_cast<std::size_t>(b)];
        if (!positiveFinite(band.low) || !positiveFinite(band.high) || !(band.high >= band.low)) {
            return fault(ProblemFault::band, b + 1);
        }
    }
    if (problem.objective == DesignObjective::maximumFirstFrequency && !positiveFinite(problem.massLimit)) {
        return fault(ProblemFault::massLimit);
    }
    // A limit under the load needs the load; the lightest profile needs a limit of some kind.
    const bool loaded = problem.analysis.staticLoad && problem.analysis.tipLoad > 0.0;
    for (const double limit : {problem.deflectionMax, problem.stressMax}) {
        if (!(limit == 0.0 || positiveFinite(limit)) || (limit > 0.0 && !loaded)) return fault(ProblemFault::loadLimit);
    }
    if (problem.objective == DesignObjective::minimumMass && problem.limitCount == 0 && problem.bandCount == 0 &&
        problem.deflectionMax == 0.0 && problem.stressMax == 0.0) {
        return fault(ProblemFault::noLimit);
    }
    if (problem.starts < 0 || problem.starts > kMaxDesignStarts) return fault(ProblemFault::starts);
    if (problem.maxEvaluations < 1 || problem.maxEvaluations > kMaxDesignEvaluations) return fault(ProblemFault::evaluations);
    if (problem.maxAnalyses > kMaxDesignAnalyses) return fault(ProblemFault::analyses);
    // Written so that NaN fails.
    if (!(problem.timeLimit == 0.0 || positiveFinite(problem.timeLimit))) return fault(ProblemFault::timeLimit);
    if (problem.hasStart) {
        for (int j = 0; j < kElementCount; ++j) {
            if (!positiveFinite(problem.beam.thickness[static_cast<std::size_t>(j)])) {
                return fault(ProblemFault::startProfile, j + 1);
            }
        }
    }
    // Written so that NaN fails.
    if (!(problem.stepRatio == 0.0 || (problem.stepRatio >= 1.0 && std::isfinite(problem.stepRatio)))) {
        return fault(ProblemFault::stepRatio);
    }
    if (problem.shopThicknessCount < 0 || problem.shopThicknessCount > kMaxShopThicknesses ||
        (problem.shopThicknessCount > 0 && problem.thicknessStep != 0.0)) {
        return fault(ProblemFault::shopThickness);
    }
    for (int k = 0; k < problem.shopThicknessCount; ++k) {
        if (!positiveFinite(problem.shopThickness[static_cast<std::size_t>(k)])) return fault(ProblemFault::shopThickness, k + 1);
    }
    if (!(problem.thicknessStep == 0.0 || positiveFinite(problem.thicknessStep))) return fault(ProblemFault::shopThickness);
    for (int j = 0; problem.thicknessStep > 0.0 && j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (!problem.fixed[s] && !stepLevelsFit(problem.thicknessStep, problem.lower[s], problem.upper[s])) {
            return fault(ProblemFault::shopLevels, j + 1);
        }
    }
    return fault(ProblemFault::none);
}

bool startsShaped(const DesignProblem& problem)
{
    if (problem.starts != 0 || problem.bandCount != 0) return false;
    for (int k = 0; k < problem.limitCount && k < kMaxFrequencyLimits; ++k) {
        if (problem.limits[static_cast<std::size_t>(k)].mode > 1) return true;
    }
    return false;
}

int equalityPartner(const DesignProblem& problem, int k)
{
    if (k < 0 || k >= problem.limitCount || k >= kMaxFrequencyLimits) return -1;
    const FrequencyLimit& limit = problem.limits[static_cast<std::size_t>(k)];
    if (limit.equal) return -1;
    // The first limit of the other kind on the same mode and value, unless
    // an earlier limit of this kind already pairs with it.
    for (int j = 0; j < problem.limitCount && j < kMaxFrequencyLimits; ++j) {
        const FrequencyLimit& other = problem.limits[static_cast<std::size_t>(j)];
        if (j == k || other.equal || other.mode != limit.mode || other.atLeast == limit.atLeast || other.hertz != limit.hertz) {
            continue;
        }
        bool taken = false;
        for (int i = 0; i < k && !taken; ++i) {
            const FrequencyLimit& earlier = problem.limits[static_cast<std::size_t>(i)];
            taken = !earlier.equal && earlier.mode == limit.mode && earlier.atLeast == limit.atLeast && earlier.hertz == limit.hertz;
        }
        return taken ? -1 : j;
    }
    return -1;
}

ProblemCheck checkDesignBeams(const DesignProblem& problem, SearchWork& work)
{
    const DesignSpace space = designSpace(problem);
    struct Profile {
        std::array<double, kElementCount> thickness;
        bool start;
    };
    std::array<Profile, 3> profiles{{{lightestProfile(space), false}, {heaviestProfile(space), false}}};
    const std::size_t count = problem.hasStart ? 3 : 2;
    if (problem.hasStart) profiles[2] = Profile{problem.beam.thickness, true};
    ProblemCheck check;
    work.valid = false;
    for (std::size_t p = 0; p < count; ++p) {
        BeamMillimetres beam = problem.beam;
        beam.thickness = profiles[p].thickness;
        const int input = outOfRangeInput(beam, problem.analysis, work.workspace);
        if (input == kNoInput) continue;
        check.outOfRange = true;
        const int segment = beamInput(input).segment;
        if (segment == 0) {
            check.fault = ProblemFault::input;
            check.index = input;
        } else {
            const auto s = static_cast<std::size_t>(segment - 1);
            check.fault = profiles[p].start ? ProblemFault::startProfile
                          : problem.fixed[s] ? ProblemFault::fixedThickness
                                             : ProblemFault::bounds;
            check.index = segment;
        }
        return check;
    }

    // Every quantity finite, yet perhaps no frequencies with an input of
    // extreme value (E = 1e200 GPa, a tip mass of 1e30 kg): the input is at
    // fault when it alone keeps each of the profiles from a result. The
    // lightest profile first, so that a problem with a result costs one
    // analysis, and one of an ordinary beam's material and no tip mass none.
    if (triedInputsAreOrdinary(problem.analysis)) return check;
    AnalysisSettings settings = problem.analysis;
    settings.sensitivities = false;
    settings.staticLoad = false;
    int blamed = kNoInput;
    for (std::size_t p = 0; p < count; ++p) {
        BeamMillimetres beam = problem.beam;
        beam.thickness = profiles[p].thickness;
        analyseBeam(beam, settings, work.workspace, work.analysis);
        if (work.analysis.status == AnalysisStatus::ok) return check;
        const int input = failedAnalysisInput(beam, settings, work.analysis, work.workspace, work.trial);
        if (input == kNoInput || (blamed != kNoInput && input != blamed)) return check;
        blamed = input;
    }
    check.fault = ProblemFault::input;
    check.index = blamed;
    check.outOfRange = true;
    check.noFrequencies = true;
    return check;
}

int shownModeCount(const DesignProblem& problem)
{
    int modes = kReportedModeCount;
    for (int k = 0; k < problem.limitCount && k < kMaxFrequencyLimits; ++k) {
        modes = std::max(modes, problem.limits[static_cast<std::size_t>(k)].mode);
    }
    return std::min(modes, kMaxModeCount);
}

const char* designStatusWord(DesignStatus status)
{
    switch (status) {
    case DesignStatus::optimal: return "optimal";
    case DesignStatus::infeasible: return "infeasible";
    case DesignStatus::notConverged: return "not-converged";
    }
    return "";
}

namespace {

// The least thickness of segment j (1 .. 8) whose bending stress under the
// tip load is at most the problem's limit, as the analysis computes the
// stress: sqrt(sigma(1 mm) / limit), raised by its last bits until
// bendingStress holds it.
double stressThickness(const DesignProblem& problem, int j)
{
    const BeamMillimetres& beam = problem.beam;
    const double load = problem.analysis.tipLoad;
    double h = std::sqrt(bendingStress(beam.length, beam.width, 1.0, j, load) / problem.stressMax);
    while (std::isfinite(h) && bendingStress(beam.length, beam.width, h, j, load) > problem.stressMax) {
        h = std::nextafter(h, std::numeric_limits<double>::infinity());
    }
    return h;
}

// The problem with the stress limit as bounds: each segment's stress falls
// as its own thickness grows and depends on nothing else, so the limit is
// exactly a lower bound of each thickness. False, with `unmet`, where a
// fixed segment or a segment's upper bound cannot hold it.
bool stressAsBounds(const DesignProblem& problem, DesignProblem& bounded, UnmetConstraint& unmet)
{
    bounded = problem;
    if (!(problem.stressMax > 0.0)) return true;
    const BeamMillimetres& beam = problem.beam;
    for (int j = 1; j <= kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j - 1);
        const double thickest = problem.fixed[s] ? problem.fixedThickness[s] : problem.upper[s];
        const double least = stressThickness(problem, j);
        if (!(least <= thickest)) {
            unmet.kind = UnmetKind::stress;
            unmet.index = j;
            unmet.reach = bendingStress(beam.length, beam.width, thickest, j, problem.analysis.tipLoad);
            return false;
        }
        if (!problem.fixed[s]) bounded.lower[s] = std::max(problem.lower[s], least);
    }
    return true;
}

} // namespace

void designBeam(const DesignProblem& problem, SearchWork& work, DesignAnswer& answer)
{
    answer = DesignAnswer{};
    answer.beam.length = problem.beam.length;
    answer.beam.width = problem.beam.width;
    answer.beam.thickness.fill(kNaN);
    answer.mass = kNaN;
    answer.startMass = kNaN;
    answer.continuousMass = kNaN;
    answer.continuousFirst = kNaN;
    answer.shopGap = kNaN;
    answer.kktResidual = kNaN;
    const LimitStanding none{kNaN, kNaN};
    answer.limitStanding.fill(none);
    answer.massLimitStanding = none;
    answer.bandLowStanding.fill(none);
    answer.bandHighStanding.fill(none);
    for (ModeResult& mode : answer.analysis.modes) mode = unavailableMode(mode.ordinal);
    const std::uint64_t before = work.analyses;
    work.valid = false;

    if (checkDesignProblem(problem).fault != ProblemFault::none ||
        checkDesignBeams(problem, work).fault != ProblemFault::none) {
        answer.status = DesignStatus::notConverged;
        answer.optimiserResult = NLOPT_INVALID_ARGS;
        return;
    }
    // The bounds of this design, all of its searches together.
    work.stopped = DesignStop::none;
    work.analysisEnd = problem.maxAnalyses == 0 ? std::numeric_limits<std::uint64_t>::max() : before + problem.maxAnalyses;
    work.hasDeadline = problem.timeLimit > 0.0 && problem.timeLimit < kLongestTimeLimit;
    if (work.hasDeadline) {
        work.deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(problem.timeLimit));
    }
    const DesignSpace space = designSpace(problem);
    if (problem.hasStart) answer.startMass = analyseProfile(space, problem.beam.thickness, 1, false, work).mass;

    // The stress limit is a least thickness of each segment.
    const auto bounded = std::make_unique<DesignProblem>();
    UnmetConstraint unmet;
    if (stressAsBounds(problem, *bounded, unmet)) {
        Search search(*bounded, work, answer);
        search.run();
        // A thickness held at its least for the stress is the stress limit's.
        for (int k = 0; k < answer.activeCount; ++k) {
            ActiveConstraint& active = answer.active[static_cast<std::size_t>(k)];
            const auto s = static_cast<std::size_t>(active.index - 1);
            if (active.kind != ActiveKind::lowerBound || !(bounded->lower[s] > problem.lower[s])) continue;
            active.kind = ActiveKind::stressAtMost;
            active.value = problem.stressMax;
        }
    } else {
        answer.status = DesignStatus::infeasible;
        answer.unmet = unmet;
    }
    answer.analyses = work.analyses - before;
    work.analysisEnd = std::numeric_limits<std::uint64_t>::max();
    work.hasDeadline = false;
    if (!answer.hasProfile) {
        // Nothing of a search that found no design may look like one.
        answer.analysis.modeCount = kReportedModeCount;
        answer.analysis.mass = kNaN;
        for (int k = 0; k < kMaxModeCount; ++k) answer.analysis.modes[static_cast<std::size_t>(k)] = unavailableMode(k + 1);
    }
}

} // namespace beam
