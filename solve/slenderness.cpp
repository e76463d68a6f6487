#include "solve/slenderness.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "model/dense_matrix.hpp"

#include "model/material.hpp"

namespace beam {

Slenderness slenderness(const BeamMillimetres& beam)
{
    Slenderness result;
    double thickest = 0.0;
    bool measurable = positiveFinite(beam.length);
    for (const double h : beam.thickness) {
        measurable = measurable && positiveFinite(h);
        if (h > thickest) thickest = h;
    }
    if (!measurable) {
        // One bad dimension is enough to end here, and slender then keeps its default of true.
        result.ratio = std::numeric_limits<double>::quiet_NaN();
        return result;
    }
    result.ratio = beam.length / thickest;
    result.slender = result.ratio >= kSlenderRatio;
    return result;
}

TheoryDifference compareTheories(const BeamAnalysis& bending, const BeamAnalysis& shear)
{
    TheoryDifference d;
    d.modeCount = bending.modeCount;
    for (int k = 1; k <= bending.modeCount; ++k) {
        const std::size_t at = static_cast<std::size_t>(k - 1);
        // A failed solve leaves NaN frequencies; a broken mode may hold a number.
        const auto noResult = [k, at](const BeamAnalysis& a) {
            return k > a.modeCount || (a.brokenModes >> (k - 1) & 1U) != 0 || !std::isfinite(a.modes[at].frequency);
        };
        if (noResult(bending) || noResult(shear)) {
            d.difference[at] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        const double fShear = shear.modes[at].frequency;
        d.difference[at] = (bending.modes[at].frequency - fShear) / fShear;
        const double size = std::fabs(d.difference[at]);
        if (size > kTheoryTolerance) {
            d.beyond |= std::uint32_t{1} << (k - 1);
            if (d.firstMode == 0) d.firstMode = k;
            if (size > std::fabs(d.largest)) {
                d.largest = d.difference[at];
                d.largestMode = k;
            }
        }
    }
    return d;
}

TheoryDifference checkBendingModel(const BeamMillimetres& beam, const AnalysisSettings& settings,
                                   const BeamAnalysis& bending, AnalysisWorkspace& workspace, BeamAnalysis& shear)
{
    AnalysisSettings other = settings;
    other.theory = BeamTheory::timoshenko;
    other.sensitivities = false;
    other.staticLoad = false;
    analyseBeam(beam, other, workspace, shear);
    return compareTheories(bending, shear);
}

int eigenvaluesBelow(const double* a, const double* m, double sigma)
{
    constexpr int n = kReducedOrder;
    constexpr int p = 3; // half-bandwidth
    // l(i, j) for j = i - p .. i - 1 in band[(i - 1) * p + (i - j - 1)]; d(j) in pivot[j - 1].
    std::array<double, n * p> band{};
    std::array<double, n> pivot{};
    int negative = 0;
    for (int j = 1; j <= n; ++j) {
        const int first = std::max(1, j - p);
        // Row j of L below the diagonal, then the pivot d(j).
        for (int k = first; k < j; ++k) {
            double sum = at(a, n, j, k) - sigma * at(m, n, j, k);
            for (int q = std::max(first, k - p); q < k; ++q) {
                sum -= band[(j - 1) * p + (j - q - 1)] * band[(k - 1) * p + (k - q - 1)] * pivot[q - 1];
            }
            band[(j - 1) * p + (j - k - 1)] = sum / pivot[k - 1];
        }
        const double diagonal = at(a, n, j, j) - sigma * at(m, n, j, j);
        double d = diagonal;
        for (int q = first; q < j; ++q) {
            const double l = band[(j - 1) * p + (j - q - 1)];
            d -= l * l * pivot[q - 1];
        }
        if (d == 0.0) d = -std::numeric_limits<double>::epsilon() * std::fabs(diagonal);
        if (!(d > 0.0)) ++negative;
        pivot[j - 1] = d;
    }
    return negative;
}

std::uint32_t modesBeyondBendingModel(const BeamMillimetres& beam, const AnalysisSettings& settings,
                                      const BeamAnalysis& bending, AnalysisWorkspace& workspace)
{
    if (bending.status != AnalysisStatus::ok) return 0;
    AnalysisSettings other = settings;
    other.theory = BeamTheory::timoshenko;
    if (!poissonRatioIsSound(other.material.poissonRatio)) return 0;
    formReducedMatrices(beam, other, workspace);
    const double* kr = workspace.dynamic.data();
    const double* mr = workspace.reducedMass.data();
    const double above = (1.0 + kTheoryTolerance) * (1.0 + kTheoryTolerance);
    const double below = (1.0 - kTheoryTolerance) * (1.0 - kTheoryTolerance);
    std::uint32_t beyond = 0;
    for (int k = 1; k <= bending.modeCount; ++k) {
        const double lambda = bending.realParts[static_cast<std::size_t>(bending.positions[k - 1] - 1)];
        // The bending frequency more than 1 % above the other's: its k-th
        // eigenvalue lies below lambda / (1 + tol)^2; more than 1 % below:
        // fewer than k lie below lambda / (1 - tol)^2.
        const bool high = eigenvaluesBelow(kr, mr, lambda / above) >= k;
        const bool low = !high && eigenvaluesBelow(kr, mr, lambda / below) < k;
        if (high || low) beyond |= std::uint32_t{1} << (k - 1);
    }
    return beyond;
}

} // namespace beam
