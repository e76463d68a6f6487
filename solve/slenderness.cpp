#include "solve/slenderness.hpp"

#include <cmath>
#include <limits>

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

} // namespace beam
