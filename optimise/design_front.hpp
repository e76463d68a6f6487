#pragma once

// The mass-frequency front of a design problem: the lightest profile for
// each f1 of a range, from the lower end of the range to the highest f1 the
// bounds allow, where more steel no longer buys frequency. Each point is a
// design of its own (designBeam), so it meets every limit of the problem
// besides f1 and is the search's optimum for its target; each starts from
// the point before it, so that the front is one family of profiles. Every
// front end builds its front from these three calls.

#include "optimise/design_search.hpp"

namespace beam {

inline constexpr int kMinFrontPoints = 2;
inline constexpr int kMaxFrontPoints = 1000;

// The f1 the front spans.
struct FrontRange {
    // The lower end: the problem's own f1 >= limit (the highest of them),
    // or without one the f1 of the problem's lightest profile: of its
    // design without f1 limits, or of the lightest profile of the bounds
    // when the problem has no other limit.
    double low = 0.0;
    // The upper end: the highest f1 within the bounds and the problem's
    // other limits, or the problem's own f1 <= limit where that is lower
    // (less 1e-8 of it: the search keeps each limit with a margin to spare).
    double high = 0.0;
    // The design of the highest f1 (optimal when it was found): the last
    // point of the front when high is the reach.
    DesignAnswer highest{};
    bool highestIsEnd = false;
    std::uint64_t analyses = 0; // of the range's designs that are no point of the front
};

// The range of the front of `problem` (checked by checkDesignProblem; the
// objective and a mass limit do not matter):
//
//   problem  in    the beam, its bounds and limits.
//   work     work  the analyses.
//   range    out   the ends; range.highest not optimal when the highest f1
//                  could not be found (then high is NaN).
void frontRange(const DesignProblem& problem, SearchWork& work, FrontRange& range);

// The f1 target of point `point` of `count` (0-based): low + (high - low)
// point / (count - 1), the last exactly high; low for every point when low
// is above high (none can be met) or either is NaN.
double frontTarget(const FrontRange& range, int point, int count);

// Point `point` of `count` of the front:
//
//   problem   in    the problem the front is of.
//   range     in    from frontRange.
//   previous  in    the point before, or nullptr for the first: a design of
//                   it is the start of this one.
//   work      work  the analyses.
//   answer    out   the lightest profile with f1 >= frontTarget and the
//                   problem's other limits; the last point of a range whose
//                   high is the reach is range.highest, and so is every
//                   point when the highest f1 was not found (its answer
//                   says why). startMass is that of the problem's own start
//                   (NaN without one).
void designFrontPoint(const DesignProblem& problem, const FrontRange& range, int point, int count,
                      const DesignAnswer* previous, SearchWork& work, DesignAnswer& answer);

} // namespace beam
