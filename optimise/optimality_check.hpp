#pragma once

// The first-order (Karush-Kuhn-Tucker) conditions at the end of a local
// search: whether the point SLSQP stopped at is a minimum of the smooth
// problem, as far as the gradients can tell.

#include <array>

#include "optimise/local_search.hpp"

namespace beam {

// A limit is active at a point when it holds to within this share of its
// value; a bound when the thickness is within this share of the bound (or
// of the width between the bounds, when that is less) of it; a monotone
// pair when the two are within this share of the thicker.
inline constexpr double kActiveTolerance = 1.0e-7;

// Whether thickness h stands on its lower (upper) bound. The share is of the
// bound itself where the bounds lie far apart: of 2 .. 1e10 mm a width's
// share would call every thickness below 1000 mm one on its lower bound.
constexpr bool onLowerBound(double h, double lower, double upper)
{
    const double scale = upper - lower < lower ? upper - lower : lower;
    return h - lower <= kActiveTolerance * scale;
}
constexpr bool onUpperBound(double h, double lower, double upper)
{
    const double scale = upper - lower < upper ? upper - lower : upper;
    return upper - h <= kActiveTolerance * scale;
}

// A point meets the first-order conditions when the objective's gradient
// is the active constraints' gradients with non-negative multipliers to
// within this share of its length. A point where SLSQP stops short of a
// solution (a bound active, the limit slack) is at about 1; SLSQP's
// solutions come out below 2e-4 (6200 random designs), and up to a few
// 1e-3 where a target lies within 1e-4 of the highest value the bounds
// reach: there the limit's gradient all but vanishes, and the rounding of
// the point weighs on the multiplier's fit.
inline constexpr double kOptimalityTolerance = 1.0e-2;

struct OptimalityCheck {
    bool holds = false;
    // || grad objective - sum lambda_j grad g_j || / || grad objective ||
    // over the free thicknesses in mm, the multipliers lambda_j >= 0 by
    // non-negative least squares (an equality's free in sign).
    double residual = 0.0;
    // For each limit of the problem: how the best objective moves with the
    // limit's value (d objective / d value, in the objective's unit per the
    // limit's: kg per Hz for the mass and a frequency limit); 0 for a limit
    // that is not active.
    std::array<double, kMaxSmoothLimits> multipliers{};
    std::array<bool, kMaxSmoothLimits> active{};
};

// The first-order check of `thickness`:
//
//   space      in   the bounds, the held segments, monotone, the step ratio.
//   problem    in   the objective and the limits.
//   thickness  in   H1 .. H8, mm, a point of the space.
//   analysis   in   its analysis with the slopes of every mode the problem
//                   names (analyseProfile with slopes).
//   check      out  the residual, whether it holds, the multipliers.
//
// The active set is read from the point (kActiveTolerance); bounds,
// monotone pairs and steps take part with their own multipliers.
void checkOptimality(const DesignSpace& space, const SmoothProblem& problem, const std::array<double, kElementCount>& thickness,
                     const BeamAnalysis& analysis, OptimalityCheck& check);

} // namespace beam
