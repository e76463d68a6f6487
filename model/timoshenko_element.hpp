#pragma once

#include "model/element_tables.hpp"
#include "model/material.hpp"

namespace beam {

// Shear coefficient kappa of a solid rectangular section: 5/6, the value of
// the energy argument for a rectangle (not Cowper's 10 (1 + nu) / (12 + 11 nu),
// which lies between 0.833 and 0.870 for nu between 0 and 0.5).
inline constexpr double kShearCoefficientNumerator = 5.0;
inline constexpr double kShearCoefficientDenominator = 6.0;

// What the shear-deformable (Timoshenko) element adds to the section
// constants, formed once per analysis from le and Poisson's ratio nu:
//
//   shear   Phi / h^2, where Phi = 12 E I / (kappa G A le^2) is the ratio of
//           an element's bending to its shear flexibility; with G = E / (2 (1
//           + nu)) and I / A = h^2 / 12 it is 2 (1 + nu) h^2 / (kappa le^2),
//           so shear = 12 (1 + nu) / (5 le^2) for kappa = 5/6.
//   rotary  (I / A) / le^2 / h^2 = 1 / (12 le^2): the element's rotary inertia
//           rho I le over its mass rho A le, per h^2.
struct ShearConstants {
    double shear;
    double rotary;
};

ShearConstants shearConstants(double elementLength, double poissonRatio);

// Stiffness (N/m) and consistent mass (kg) of one element of thickness h in
// metres, in the le-scaled degrees of freedom of the bending element
// (deflection, le times rotation of each node), column-major.
//
// The element is the two-node element of Friedman and Kosmatka (Computers &
// Structures 47, 1993, 473-481): deflection and rotation are interpolated
// by the cubic and quadratic that solve the static equations of a uniform
// shear-deformable beam, so its stiffness is exact for a uniform element and
// it does not lock as Phi goes to 0; its mass is the consistent mass of the
// same interpolation, translational plus rotary inertia. With
// k = E b h^3 / (12 le^3) and m = rho b h le as in the bending element,
//
//   K = k / (1 + Phi) (K0 + Phi K1)
//   M = m / (1 + Phi)^2 ((A0 + Phi A1 + Phi^2 A2) / 840
//                        + r (B0 + Phi B1 + Phi^2 B2) / 30),   r = h^2 / (12 le^2)
//
// with the integer tables of timoshenko_element.cpp; at Phi = r = 0 they are
// the bending element's tables (the mass with exact k/420, not the floats).
struct ElementMatrices {
    ElementTable stiffness{};
    ElementTable mass{};
};

void timoshenkoElement(double thickness, const SectionConstants& section, const ShearConstants& shear,
                       ElementMatrices& element);

// The element's quadratic forms u' T u over its four degrees of freedom for
// each integer table, and the factors they are scaled by: what the exact
// derivatives of a frequency by h, le and the material are made of.
struct ElementForms {
    double phi = 0.0;       // Phi of the element
    double rotary = 0.0;    // r = h^2 / (12 le^2)
    double stiffness = 0.0; // k, N/m
    double mass = 0.0;      // m, kg
    double k0 = 0.0, k1 = 0.0;
    double a0 = 0.0, a1 = 0.0, a2 = 0.0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
};

ElementForms timoshenkoForms(double thickness, const SectionConstants& section, const ShearConstants& shear,
                             const double* u);

} // namespace beam
