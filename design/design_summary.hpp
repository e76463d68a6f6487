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
//
// (with a tip load, before "active", what it does to the design:
//
//     load       tip deflection 10.000 mm, stress 49.999 MPa at H8)
//     analyses   29 in 1 local search
//
// Thicknesses and frequencies to three decimals, as beamvib prints a
// frequency. An answer that is no design gives its reason in the first line
// and no profile, mass or frequency, unless it is the best profile of a
// design stopped before its end (a bound of the whole design), shown as a
// design is below the reason. With the optimality check, after "active":
//
//     KKT        residual 2.1e-07
//     limits     f1_min: margin 1.426e-08 Hz, multiplier 0.2657 kg/Hz
//
// and with a result file, before "analyses", what its records hold:
//
//     record     'design.csv': H1 .. H8 to 0.1 mm, as beamvib records them;
//                the frequencies are the design's, not the rounded profile's
//
// and where the bending model does not hold for the design, after "active":
//
//     model      mode 3 of the bending-beam model lies 1.39 % above its
//                frequency with shear deformation and rotary inertia;
//                --theory=timoshenko includes them
struct SummarySettings {
    int modeCount = kReportedModeCount;
    bool optimality = false;
    std::string resultFile; // the result file written, or empty
    std::string bendingModel; // the words of the check of the bending model (and the advice), or empty
};

// The check of a design's profile against the shear-deformable theory, in
// words with the advice ("mode 3 of the bending-beam model lies ...;
// --theory=timoshenko includes them"); empty without a profile, with the
// other theory, or where every shown mode is within 1 %.
std::string bendingModelCheck(const DesignProblem& problem, const DesignAnswer& answer);

std::string designSummary(const DesignProblem& problem, const DesignAnswer& answer, const SummarySettings& settings);

} // namespace beam
