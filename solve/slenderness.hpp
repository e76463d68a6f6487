#pragma once

#include <string_view>

#include "solve/beam_analysis.hpp"

namespace beam {

// Bending-beam theory, which the element matrices follow, leaves out shear
// deformation and rotary inertia; both grow with the thickness over the
// length, and both lower the frequencies. Below this ratio of the length to
// the thickest segment the model's frequencies are noticeably too high.
inline constexpr double kSlenderRatio = 10.0;

// What a front end says beside the results of a beam that is short for its
// thickness, after the ratio.
inline constexpr std::string_view kShortBeamWords =
    "this beam is short for its thickness: the bending-beam model overestimates its frequencies";

// How slender a beam is:
//
//   ratio    L divided by the thickest of H1 .. H8 (both in mm); NaN when
//            there is no positive finite length or thickness to divide.
//   slender  whether ratio is at least kSlenderRatio. A beam without a
//            ratio counts as slender: it is broken, and says so itself.
struct Slenderness {
    double ratio = 0.0;
    bool slender = true;
};

Slenderness slenderness(const BeamMillimetres& beam);

} // namespace beam
