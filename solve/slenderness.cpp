/*
 * Divides a beam's length by its thickest segment and compares the quotient with kSlenderRatio,
 * once every dimension has proved positive and finite.
 */
#include "solve/slenderness.hpp"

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
        // One bad dimension is enough to end here, and slender then keeps its default of true.
        result.ratio = std::numeric_limits<double>::quiet_NaN();
        return result;
    }
    result.ratio = beam.length / thickest;
    result.slender = result.ratio >= kSlenderRatio;
    return result;
}

} // namespace beam
