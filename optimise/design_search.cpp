#include "optimise/design_search.hpp"

#include "optimise/shop_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlopt.h>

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

// Gap choices one design tries at most (bands can multiply them).
constexpr int kMaxGapChoices = 512;
// The continuous optima of gap choices kept for the shop's thicknesses: the
// best ones, where a better profile of the shop's can lie.
constexpr int kMaxShopChoices = 32;

// A limit is active at the design when it holds to within this share of its
// value; a bound when the thickness is within this share of the bound's
// width of it; a monotone pair when the two are within this share of the
// thicker.
constexpr double kActiveTolerance = 1.0e-7;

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
    }

    void run();

private:
    // The problem's own limits, in the order the unmet one is looked for:
    // the mass limit first, then the frequency limits as given.
    SmoothProblem baseProblem(int limitsTaken, bool withMass) const;
    SmoothLimit userLimit(int k) const;
    bool hasMassLimit() const { return problem_.objective == DesignObjective::maximumFirstFrequency; }

    // The best value of a quantity within the space and the limits of
    // `within`: the better of two local searches, from the profile that
    // already best serves it and from the middle of the bounds, so that a
    // verdict of "cannot be met" never rests on one local optimum. False
    // when neither converged to a point that meets `within`.
    bool reach(Quantity quantity, bool highest, const SmoothProblem& within, double& value);
    // Whether q >= value (atLeast) or <= value can be met alone: quick when
    // the heaviest (lightest) profile meets it, else by reach.
    enum class Reach { met, missed, unknown };
    Reach reachAlone(Quantity quantity, bool atLeast, double value, double& best);

    bool checkAlone();
    bool screenBands();
    void solveGapChoices(int startsEach, int firstStart);
    SmoothProblem choiceProblem(const std::array<int, kMaxFrequencyBands>& gaps) const;
    void solveChoice(const std::array<int, kMaxFrequencyBands>& gaps, int startsEach, int firstStart, int choice);
    void keepChoice(const std::array<int, kMaxFrequencyBands>& gaps, const LocalOutcome& optimum, bool maximise);
    void shopDesign();
    std::array<double, kElementCount> startProfile(int choice, int start) const;
    void explainFailure();
    void finish();
    void infeasible(const UnmetConstraint& unmet);
    void addActive(ActiveKind kind, int index, double value);
    void search(const SmoothProblem& smooth, const std::array<double, kElementCount>& start, LocalOutcome& outcome);

    const DesignProblem& problem_;
    const DesignSpace space_;
    SearchWork& work_;
    DesignAnswer& answer_;
    Bands bands_;
    int lastResult_ = 0;

    bool found_ = false;
    double bestObjective_ = 0.0;
    std::array<double, kElementCount> best_{};
    SmoothProblem bestProblem_{};

    // With the shop's thicknesses: each gap choice's continuous optimum.
    struct ChoiceOptimum {
        std::array<int, kMaxFrequencyBands> gaps{};
        double cost = 0.0; // the objective, lower better
        std::array<double, kElementCount> thickness{};
    };
    std::array<ChoiceOptimum, kMaxShopChoices> choices_{};
    int choiceCount_ = 0;
};

SmoothLimit Search::userLimit(int k) const
{
    const FrequencyLimit& limit = problem_.limits[static_cast<std::size_t>(k)];
    return SmoothLimit{Quantity{limit.mode}, limit.atLeast, limit.hertz};
}

SmoothProblem Search::baseProblem(int limitsTaken, bool withMass) const
{
    SmoothProblem smooth;
    if (problem_.objective == DesignObjective::maximumFirstFrequency) {
        smooth.objective = Quantity{1};
        smooth.maximise = true;
    }
    if (withMass) smooth.add(SmoothLimit{Quantity{0}, false, problem_.massLimit});
    for (int k = 0; k < limitsTaken; ++k) smooth.add(userLimit(k));
    return smooth;
}

void Search::search(const SmoothProblem& smooth, const std::array<double, kElementCount>& start, LocalOutcome& outcome)
{
    localSearch(space_, smooth, start, work_, outcome);
    ++answer_.localSearches;
    // A monotone profile can end where a group of equal segments holds the
    // search: SLSQP calls the point a solution, yet a search from it goes
    // further. Again from each such end while that improves it.
    // The step ratio's linear limits can hold it so too.
    const bool restart = space_.monotone || space_.stepRatio > 0.0;
    for (int again = 0; restart && outcome.solved && again < kMonotoneRestarts; ++again) {
        LocalOutcome next;
        localSearch(space_, smooth, outcome.thickness, work_, next);
        ++answer_.localSearches;
        const double gain = smooth.maximise ? next.objective - outcome.objective : outcome.objective - next.objective;
        if (!next.solved || !(gain > kRestartGain * std::fabs(outcome.objective))) break;
        outcome = next;
    }
    if (!outcome.solved) lastResult_ = outcome.result;
}

bool Search::reach(Quantity quantity, bool highest, const SmoothProblem& within, double& value)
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
        search(smooth, start, outcome);
        if (!outcome.solved) continue;
        if (!found || (highest ? outcome.objective > value : outcome.objective < value)) value = outcome.objective;
        found = true;
    }
    return found;
}

Search::Reach Search::reachAlone(Quantity quantity, bool atLeast, double value, double& best)
{
    const SmoothProblem none;
    const std::array<double, kElementCount> extreme = atLeast ? heaviestProfile(space_) : lightestProfile(space_);
    const BeamAnalysis& analysis = analyseProfile(space_, extreme, std::max(1, quantity.mode), false, work_);
    best = quantityValue(analysis, quantity);
    const SmoothLimit limit{quantity, atLeast, value};
    const auto meets = [&limit](double q) { return meetsWithMargin(limit, q); };
    // The mass is linear and rises with every thickness: the lightest
    // profile is the least mass exactly.
    if (meets(best) || quantity.isMass()) return meets(best) ? Reach::met : Reach::missed;
    if (!reach(quantity, atLeast, none, best)) return Reach::unknown;
    return meets(best) ? Reach::met : Reach::missed;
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
    if (hasMassLimit() && reachAlone(Quantity{0}, false, problem_.massLimit, best) == Reach::missed) {
        UnmetConstraint unmet;
        unmet.kind = UnmetKind::massLimit;
        unmet.reach = best;
        infeasible(unmet);
        return false;
    }
    for (int k = 0; k < problem_.limitCount; ++k) {
        const SmoothLimit limit = userLimit(k);
        if (reachAlone(limit.quantity, limit.atLeast, limit.value, best) == Reach::missed) {
            UnmetConstraint unmet;
            unmet.kind = UnmetKind::limit;
            unmet.index = k + 1;
            unmet.reach = best;
            infeasible(unmet);
            return false;
        }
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
        if (problem_.hasStart) return intoSpace(space_, problem_.start);
        std::array<double, kElementCount> middle{};
        for (std::size_t s = 0; s < middle.size(); ++s) middle[s] = 0.5 * (space_.lower[s] + space_.upper[s]);
        return intoSpace(space_, middle);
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
        if (m >= 1) smooth.add(SmoothLimit{Quantity{m}, false, band.low});
        if (m < kMaxModeCount) smooth.add(SmoothLimit{Quantity{m + 1}, true, band.high});
    }
    return smooth;
}

void Search::solveChoice(const std::array<int, kMaxFrequencyBands>& gaps, int startsEach, int firstStart, int choice)
{
    const SmoothProblem smooth = choiceProblem(gaps);
    LocalOutcome choiceBest;
    for (int start = firstStart; start < firstStart + startsEach; ++start) {
        LocalOutcome outcome;
        search(smooth, startProfile(choice, start), outcome);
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
    for (int c = 0; c < choiceCount_ && !shop.stopped; ++c) {
        const ChoiceOptimum& choice = choices_[static_cast<std::size_t>(c)];
        const double bestCost = bestProblem_.maximise ? -shop.objective : shop.objective;
        if (shop.found && !(choice.cost < bestCost)) break;
        const SmoothProblem smooth = choiceProblem(choice.gaps);
        if (searchShopProfiles(space_, levels, smooth, choice.thickness, work_, shop, answer_.localSearches)) {
            bestProblem_ = smooth;
        }
    }
    answer_.shopProfiles = shop.profiles;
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
    finish();
    answer_.shopGap = hasMassLimit()
                          ? (answer_.continuousFirst - answer_.analysis.modes[0].frequency) / answer_.continuousFirst * 100.0
                          : (answer_.mass - answer_.continuousMass) / answer_.continuousMass * 100.0;
}

// Every choice of gaps, one band after another, with the gap of a higher
// band never below that of a lower one.
void Search::solveGapChoices(int startsEach, int firstStart)
{
    std::array<int, kMaxFrequencyBands> gaps{};
    for (int b = 0; b < bands_.count; ++b) gaps[static_cast<std::size_t>(b)] = bands_.band[static_cast<std::size_t>(b)].fewest;
    for (int choice = 0; choice < kMaxGapChoices; ++choice) {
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
        const SmoothLimit limit = userLimit(k);
        double best = 0.0;
        if (!reach(limit.quantity, limit.atLeast, baseProblem(k, hasMassLimit()), best)) return; // not-converged
        if (!meetsWithMargin(limit, best)) {
            UnmetConstraint unmet;
            unmet.kind = UnmetKind::limit;
            unmet.index = k + 1;
            unmet.reach = best;
            unmet.withCount = k;
            unmet.withMass = hasMassLimit();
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
    answer_.beam.length = problem_.length;
    answer_.beam.width = problem_.width;
    answer_.beam.thickness = best_;
    BeamMillimetres beam = answer_.beam;
    AnalysisSettings settings;
    settings.modeCount = std::max(kReportedModeCount, smoothModeCount(bestProblem_));
    settings.material = problem_.material;
    analyseBeam(beam, settings, work_.workspace, answer_.analysis);
    ++work_.analyses;
    work_.valid = false;
    answer_.mass = answer_.analysis.mass;

    for (int k = 0; k < bestProblem_.limitCount; ++k) {
        const SmoothLimit& limit = bestProblem_.limits[static_cast<std::size_t>(k)];
        const double q = quantityValue(answer_.analysis, limit.quantity);
        if (std::fabs(q - limit.value) > kActiveTolerance * limit.value) continue;
        const ActiveKind kind = limit.quantity.isMass() ? ActiveKind::massAtMost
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
        const double width = upper - lower;
        if (best_[s] - lower <= kActiveTolerance * width) addActive(ActiveKind::lowerBound, j + 1, lower);
        if (upper - best_[s] <= kActiveTolerance * width) addActive(ActiveKind::upperBound, j + 1, upper);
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

    const int starts = problem_.starts > 0 ? problem_.starts
                       : bands_.count > 0  ? kDefaultBandStarts
                                           : kDefaultLimitStarts;
    solveGapChoices(starts, 0);
    if (!found_) solveGapChoices(kRetryStarts, starts);
    if (found_ && problem_.shopThicknesses()) {
        shopDesign();
        return;
    }
    if (found_) {
        finish();
        return;
    }
    answer_.status = DesignStatus::notConverged;
    answer_.optimiserResult = lastResult_;
    explainFailure();
}

} // namespace

ProblemCheck checkDesignProblem(const DesignProblem& problem)
{
    const auto fault = [](ProblemFault f, int index = 0) { return ProblemCheck{f, index}; };
    if (!positiveFinite(problem.length)) return fault(ProblemFault::dimension, 1);
    if (!positiveFinite(problem.width)) return fault(ProblemFault::dimension, 2);
    if (!materialIsSound(problem.material)) return fault(ProblemFault::material);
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
    if (problem.objective == DesignObjective::minimumMass && problem.limitCount == 0 && problem.bandCount == 0) {
        return fault(ProblemFault::noLimit);
    }
    if (problem.starts < 0 || problem.starts > kMaxDesignStarts) return fault(ProblemFault::starts);
    if (problem.maxEvaluations < 1 || problem.maxEvaluations > kMaxDesignEvaluations) return fault(ProblemFault::evaluations);
    if (problem.hasStart) {
        for (int j = 0; j < kElementCount; ++j) {
            if (!positiveFinite(problem.start[static_cast<std::size_t>(j)])) return fault(ProblemFault::startProfile, j + 1);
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

void designBeam(const DesignProblem& problem, SearchWork& work, DesignAnswer& answer)
{
    answer = DesignAnswer{};
    answer.beam.length = problem.length;
    answer.beam.width = problem.width;
    answer.beam.thickness.fill(kNaN);
    answer.mass = kNaN;
    answer.startMass = kNaN;
    answer.continuousMass = kNaN;
    answer.continuousFirst = kNaN;
    answer.shopGap = kNaN;
    for (ModeResult& mode : answer.analysis.modes) mode = unavailableMode(mode.ordinal);
    const std::uint64_t before = work.analyses;
    work.valid = false;

    if (checkDesignProblem(problem).fault != ProblemFault::none) {
        answer.status = DesignStatus::notConverged;
        answer.optimiserResult = NLOPT_INVALID_ARGS;
        return;
    }
    const DesignSpace space = designSpace(problem);
    if (problem.hasStart) answer.startMass = analyseProfile(space, problem.start, 1, false, work).mass;

    Search search(problem, work, answer);
    search.run();
    answer.analyses = work.analyses - before;
    if (answer.status != DesignStatus::optimal) {
        // Nothing of a search that found no design may look like one.
        answer.analysis.modeCount = kReportedModeCount;
        answer.analysis.mass = kNaN;
        for (int k = 0; k < kMaxModeCount; ++k) answer.analysis.modes[static_cast<std::size_t>(k)] = unavailableMode(k + 1);
    }
}

} // namespace beam
