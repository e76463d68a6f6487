#pragma once

// The design problems the tests of optimise/ start from: the example beam
// within 2-30 mm, with limits and bands added one at a time.

#include "optimise/design_search.hpp"

namespace beam::testing {

// The example beam between 2 and 30 mm, without limits yet.
inline DesignProblem exampleBeam()
{
    DesignProblem p;
    p.beam.length = 1000;
    p.beam.width = 50;
    p.lower.fill(2);
    p.upper.fill(30);
    return p;
}

inline DesignProblem withLimit(DesignProblem p, int mode, bool atLeast, double hertz)
{
    p.limits[static_cast<std::size_t>(p.limitCount++)] = FrequencyLimit{mode, atLeast, hertz};
    return p;
}

inline DesignProblem withBand(DesignProblem p, double low, double high)
{
    p.bands[static_cast<std::size_t>(p.bandCount++)] = FrequencyBand{low, high};
    return p;
}

// One design with work of its own.
inline DesignAnswer design(const DesignProblem& problem)
{
    SearchWork work;
    DesignAnswer answer;
    designBeam(problem, work, answer);
    return answer;
}

} // namespace beam::testing
