#pragma once

#include <array>

#include "model/material.hpp"

namespace beam {

// Mesh: eight bending elements of equal length, nine nodes, node 1 clamped.
inline constexpr int kElementCount = 8;
inline constexpr int kNodeCount = kElementCount + 1;

// 4 x 4 dimensionless table of a two-node beam element, column-major.
// Degrees of freedom: deflection and le-scaled rotation of the first node,
// then of the second node; all four are lengths.
using ElementTable = std::array<double, 16>;

// Fills the stiffness table (exact integers) and the consistent-mass table
// (k/420, each coefficient held as the nearest float and widened to double).
void fillElementTables(ElementTable& stiffness, ElementTable& mass);

// Quantities formed once per run, before the first element, from the width b
// and the element length le in metres and the material.
struct SectionConstants {
    double widthTimesModulus; // b * E
    double widthTimesDensity; // b * rho
    double elementLength;     // le
    double elementLengthCubed; // (le * le) * le
};

SectionConstants sectionConstants(double width, double elementLength, const Material& material);

// Scale factors of one element of thickness h in metres:
// stiffness = E * (b h^3 / 12) / le^3 in N/m, mass = rho * (b h) * le in kg.
struct ElementFactors {
    double stiffness;
    double mass;
};

ElementFactors elementFactors(double thickness, const SectionConstants& section);

// u' T u for a column-major 4 x 4 table T and the four degrees of freedom u
// of one element: each column's sum over the rows first, in ascending order.
double elementForm(const double* table, const double* u);

} // namespace beam
