#pragma once

#include <array>
#include <cstdint>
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

// Where the bending model stops holding: a reported frequency that differs
// from the shear-deformable (Timoshenko) theory's by more than this fraction
// of the latter.
inline constexpr double kTheoryTolerance = 0.01;

// The reported frequencies of the bending model beside the shear-deformable
// theory's, mode by mode (lowest first in both):
//
//   modeCount    the modes compared, those of the bending analysis.
//   difference   (f_bending - f_shear) / f_shear of mode k at [k - 1]; NaN
//                where either mode is no result.
//   beyond       bit k - 1 set when mode k differs by more than
//                kTheoryTolerance (never for NaN).
//   firstMode    the lowest mode beyond, 0 when there is none.
//   largestMode  of the modes beyond, the one that differs most (the lower
//                of equal ones), with its difference in `largest`.
struct TheoryDifference {
    int modeCount = 0;
    std::array<double, kMaxModeCount> difference{};
    std::uint32_t beyond = 0;
    int firstMode = 0;
    int largestMode = 0;
    double largest = 0.0;
};

TheoryDifference compareTheories(const BeamAnalysis& bending, const BeamAnalysis& shear);

// The check for one beam analysed with the bending model: analyses it again
// with the shear-deformable theory and the same settings otherwise (no
// slopes, no load), into `shear` with `workspace`, and compares. Allocates
// nothing; the caller owns both.
TheoryDifference checkBendingModel(const BeamMillimetres& beam, const AnalysisSettings& settings,
                                   const BeamAnalysis& bending, AnalysisWorkspace& workspace, BeamAnalysis& shear);

// The same decision without the eigenvalues of the other theory: which
// reported modes of a bending analysis (bit k - 1 for mode k) lie more than
// kTheoryTolerance from the shear-deformable theory's frequency, by counting
// that theory's eigenvalues below the two values that mode k's would have
// at the edges of the tolerance, lambda_k / (1 + tol)^2 and lambda_k / (1 -
// tol)^2. The count below sigma is the number of negative pivots of the
// LDL' factors of Kr - sigma Mr (Sylvester's law of inertia; the Sturm
// sequence of a symmetric pencil), each a band elimination of order 16 and
// half-width 3, a small part of an analysis. Modes that are no result, and
// every mode of a beam that is not ok, are never beyond. The workspace's
// matrices are overwritten; the analysis is only read.
std::uint32_t modesBeyondBendingModel(const BeamMillimetres& beam, const AnalysisSettings& settings,
                                      const BeamAnalysis& bending, AnalysisWorkspace& workspace);

// Eigenvalues of the pencil (a, m) below sigma, both symmetric of order 16
// with leading dimension 16 and half-bandwidth 3: the negative pivots of the
// band LDL' factors of a - sigma m without pivoting (a pivot that is exactly
// zero counts as negative and is replaced by a negative of the rounding
// level of its row, to go on).
int eigenvaluesBelow(const double* a, const double* m, double sigma);

} // namespace beam
