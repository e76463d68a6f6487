#pragma once

// The shop's thicknesses: the best profile whose every free segment is one
// of the thicknesses the shop can make. A continuous optimum rounded up is
// sound but wasteful, and its nearest rounding often misses a limit; so the
// profiles of the shop's thicknesses are searched by branch and bound over
// the continuous problem (Land and Doig, 1960; for nonlinear problems Gupta
// and Ravindran, 1985): a node is a range of thicknesses for each segment,
// its bound the continuous optimum within those ranges (one local search,
// from the point of the node it came from), and a node is split at the
// thickness of the segment whose continuous value lies furthest between two
// of the shop's. Every profile of the shop's thicknesses the search reaches
// is analysed exactly and its limits checked on the program's own
// frequencies, without the search's margin.

#include <array>

#include "optimise/design_problem.hpp"
#include "optimise/local_search.hpp"

namespace beam {

// The thicknesses each segment may take: the shop's within the engineer's
// bounds and within the narrower bounds of the space (monotone, steps), a
// fixed segment its own thickness alone. Levels are numbered from 0, the
// thinnest first.
class ShopLevels {
public:
    ShopLevels(const DesignProblem& problem, const DesignSpace& space);

    int count(int segment) const { return count_[static_cast<std::size_t>(segment)]; }
    double value(int segment, int level) const;
    // The first segment (1-based) without a thickness of the shop's; 0: none.
    int emptySegment() const;
    // The first level at least `low`, and the last at most `high`, of a
    // segment's levels (count(segment) and -1 when there is none).
    int firstAtLeast(int segment, double low) const;
    int lastAtMost(int segment, double high) const;
    // The thickness every sum of levels is a whole multiple of (the step,
    // or the greatest common divisor of the list's decimals: 0.5 for 2, 2.5,
    // 3, ..); 0 when the list has none of at most six decimals.
    double quantum() const { return quantum_; }

private:
    double levelValue(long long index) const; // the list's index-th, or index steps
    std::array<double, kMaxShopThicknesses> list_{};
    int listCount_ = 0;
    // A step as the decimal it is written as: units / divisor (0.5 = 5 / 10),
    // so that each multiple is the double nearest to its decimal.
    double stepUnits_ = 0.0;
    double stepDivisor_ = 1.0;
    double quantum_ = 0.0;
    std::array<long long, kElementCount> first_{}; // the index (list) or the multiple (step) of level 0
    std::array<int, kElementCount> count_{};
    std::array<bool, kElementCount> fixed_{};
    std::array<double, kElementCount> fixedThickness_{};
};

// Whether a step gives a segment from `lower` to `upper` mm at most
// kMaxShopLevels thicknesses.
bool stepLevelsFit(double step, double lower, double upper);

// The best profile found so far, over the smooth problems searched.
struct ShopBest {
    bool found = false;
    double objective = 0.0; // the objective quantity (mass or f1) of the profile
    std::array<double, kElementCount> thickness{};
    int profiles = 0;       // profiles of the shop's thicknesses analysed
    int nodes = 0;          // ranges searched
    bool stopped = false;   // the search reached its limit of nodes
};

// The search of one smooth problem (a problem of limits, or one gap choice
// of a band):
//
//   space       in    the space of the design, as designSpace made it.
//   levels      in    the shop's thicknesses of each segment.
//   problem     in    the objective and the limits.
//   continuous  in    the continuous optimum of `problem`, the first start.
//   work        work  the analyses.
//   best        both  the best profile so far; replaced by a better one.
//   searches    both  local searches, counted.
//
// Returns whether `best` is now a profile of this problem.
bool searchShopProfiles(const DesignSpace& space, const ShopLevels& levels, const SmoothProblem& problem,
                        const std::array<double, kElementCount>& continuous, SearchWork& work, ShopBest& best,
                        int& searches);

} // namespace beam
