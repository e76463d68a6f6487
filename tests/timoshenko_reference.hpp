#pragma once

#include <array>
#include <vector>

#include "model/material.hpp"

namespace beam {

// Exact solutions of shear-deformable (Timoshenko) cantilevers, written
// apart from the finite-element model: no element matrix, no eigen routine.
// All quantities in SI units; the beam is clamped at x = 0.

// A uniform cantilever's parameters in the frequency equation: length,
// E I, rho A, rho I and kappa G A.
struct UniformTimoshenko {
    double length = 0.0;
    double bendingStiffness = 0.0; // E I
    double massPerLength = 0.0;    // rho A
    double rotaryPerLength = 0.0;  // rho I
    double shearStiffness = 0.0;   // kappa G A
};

// A solid rectangle b x h in metres of the material: E b h^3 / 12, rho b h,
// rho b h^3 / 12 and kappa G b h with kappa = 5/6, G = E / (2 (1 + nu)); the
// length is left 0.
UniformTimoshenko rectangularSection(double width, double thickness, const Material& material);

// The lowest `count` natural frequencies in hertz, roots of the published
// frequency equation of the clamped-free Timoshenko beam (Huang, J. Appl.
// Mech. 28, 1961, 579-584):
//
//   2 + (b^2 (r^2 - s^2)^2 + 2) cosh(b alpha) cos(b beta)
//     - b (r^2 + s^2) / sqrt(1 - b^2 r^2 s^2) sinh(b alpha) sin(b beta) = 0
//
// with b^2 = rho A L^4 omega^2 / (E I), r^2 = I / (A L^2), s^2 = E I /
// (kappa G A L^2) and alpha, beta = sqrt((-+(r^2 + s^2) + sqrt((r^2 - s^2)^2 +
// 4 / b^2)) / 2), evaluated in complex numbers so that the same expression
// holds above the second spectrum's cut-off (b^2 r^2 s^2 > 1).
std::vector<double> huangFrequencies(const UniformTimoshenko& beam, int count);

// A stepped cantilever of segments of equal length.
struct SteppedTimoshenko {
    double length = 0.0;
    double tipMass = 0.0; // kg at the free end
    std::vector<UniformTimoshenko> segments; // from the clamp; each segment's length field is unused
};

// The lowest `count` natural frequencies in hertz by transfer matrices: the
// state (w, psi, M, V) of each segment follows w' = psi + V / (kappa G A),
// psi' = M / (E I), M' = -V - rho I omega^2 psi, V' = -rho A omega^2 w, whose
// transfer over a segment is the exponential of the constant system matrix
// (scaling and squaring of its Taylor series, in dimensionless variables);
// clamped w = psi = 0, free M = 0 and V = m_tip omega^2 w at the tip; the
// frequencies are the roots of the 2 x 2 determinant, bracketed on a fine
// scan and bisected to the last bit.
std::vector<double> transferFrequencies(const SteppedTimoshenko& beam, int count);

// The tip deflection under a tip load P of the stepped cantilever, by the
// unit-load integral of M m / (E I) + V v / (kappa G A) over the segments,
// M = P (L - x), V = P: each segment's share in closed form.
double tipDeflection(const SteppedTimoshenko& beam, double load);

} // namespace beam
