#pragma once

#include <random>
#include <vector>

#include "solve/beam_analysis.hpp"

namespace beam {

// `count` random beams from a fixed seed: L 300-3000 mm, b 10-200 mm, each
// H 2-30 mm, drawn in that order beam by beam.
inline std::vector<BeamMillimetres> randomBeams(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> length(300.0, 3000.0), width(10.0, 200.0), thickness(2.0, 30.0);
    std::vector<BeamMillimetres> beams(count);
    for (BeamMillimetres& b : beams) {
        b.length = length(random);
        b.width = width(random);
        for (double& h : b.thickness) h = thickness(random);
    }
    return beams;
}

} // namespace beam
