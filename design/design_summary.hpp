#pragma once

#include <string>

#include "optimise/design_problem.hpp"

namespace beam {

// The summary of one design as a terminal shows it, LF-ended lines:
//
//   optimal: the lightest profile with f1 >= 12.274 Hz within 2-30 mm
//     beam       L 1000 mm, b 50 mm, steel
//     H1 .. H8   11.008 9.842 8.531 7.051 5.416 3.716 2.107 2.000 mm
//     mass       2.453 kg, 30.8 % less than the start's 3.543 kg
//     f1 .. f3   12.274 30.648 74.352 Hz
//     active     f1>=12.274 H8>=2
//     analyses   29 in 1 local search
//
// Thicknesses and frequencies to three decimals, as beamvib prints a
// frequency. An answer that is no design gives its reason in the first line
// and no profile, mass or frequency.
std::string designSummary(const DesignProblem& problem, const DesignAnswer& answer, int modeCount);

// The beam of the summary's second line: "L 1000 mm, b 50 mm, steel".
std::string beamText(const DesignProblem& problem);

} // namespace beam
