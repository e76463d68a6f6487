#include "model/timoshenko_element.hpp"

#include <array>

namespace beam {

namespace {

using IntegerTable = std::array<double, 16>; // column-major, symmetric

// Stiffness: K0 is the bending element's table, K1 the shear flexibility's
// share, (theta1 - theta2)^2 in scaled rotations.
constexpr IntegerTable kK0{12, 6, -12, 6, 6, 4, -6, 2, -12, -6, 12, -6, 6, 2, -6, 4};
constexpr IntegerTable kK1{0, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, -1, 0, 1};

// Translational inertia, times 840 (1 + Phi)^2 / m.
constexpr IntegerTable kA0{312, 44, 108, -26, 44, 8, 26, -6, 108, 26, 312, -44, -26, -6, -44, 8};
constexpr IntegerTable kA1{588, 77, 252, -63, 77, 14, 63, -14, 252, 63, 588, -77, -63, -14, -77, 14};
constexpr IntegerTable kA2{280, 35, 140, -35, 35, 7, 35, -7, 140, 35, 280, -35, -35, -7, -35, 7};

// Rotary inertia, times 30 (1 + Phi)^2 / (m r).
constexpr IntegerTable kB0{36, 3, -36, 3, 3, 4, -3, -1, -36, -3, 36, -3, 3, -1, -3, 4};
constexpr IntegerTable kB1{0, -15, 0, -15, -15, 5, 15, -5, 0, 15, 0, 15, -15, -5, 15, 5};
constexpr IntegerTable kB2{0, 0, 0, 0, 0, 10, 0, 5, 0, 0, 0, 0, 0, 5, 0, 10};

constexpr double kTranslationalDivisor = 840.0;
constexpr double kRotaryDivisor = 30.0;
constexpr double kRotaryLengthRatio = 12.0; // I / A = h^2 / 12

} // namespace

ShearConstants shearConstants(double elementLength, double poissonRatio)
{
    const double lengthSquared = elementLength * elementLength;
    ShearConstants c{};
    // 2 (1 + nu) / kappa with kappa = 5/6 is 12 (1 + nu) / 5.
    c.shear = (2.0 * kShearCoefficientDenominator * (1.0 + poissonRatio)) /
              (kShearCoefficientNumerator * lengthSquared);
    c.rotary = 1.0 / (kRotaryLengthRatio * lengthSquared);
    return c;
}

void timoshenkoElement(double thickness, const SectionConstants& section, const ShearConstants& shear,
                       ElementMatrices& element)
{
    const double h = thickness;
    const double hSquared = h * h;
    const double phi = hSquared * shear.shear;
    const double r = hSquared * shear.rotary;
    const double onePlusPhi = 1.0 + phi;
    const ElementFactors f = elementFactors(h, section);
    const double stiffness = f.stiffness / onePlusPhi;
    const double mass = f.mass / (onePlusPhi * onePlusPhi);
    for (int i = 0; i < 16; ++i) {
        element.stiffness[i] = stiffness * (kK0[i] + phi * kK1[i]);
        const double translational = (kA0[i] + phi * (kA1[i] + phi * kA2[i])) / kTranslationalDivisor;
        const double rotary = r * ((kB0[i] + phi * (kB1[i] + phi * kB2[i])) / kRotaryDivisor);
        element.mass[i] = mass * (translational + rotary);
    }
}

ElementForms timoshenkoForms(double thickness, const SectionConstants& section, const ShearConstants& shear,
                             const double* u)
{
    const double h = thickness;
    const double hSquared = h * h;
    const ElementFactors f = elementFactors(h, section);
    ElementForms e;
    e.phi = hSquared * shear.shear;
    e.rotary = hSquared * shear.rotary;
    e.stiffness = f.stiffness;
    e.mass = f.mass;
    e.k0 = elementForm(kK0.data(), u);
    e.k1 = elementForm(kK1.data(), u);
    e.a0 = elementForm(kA0.data(), u);
    e.a1 = elementForm(kA1.data(), u);
    e.a2 = elementForm(kA2.data(), u);
    e.b0 = elementForm(kB0.data(), u);
    e.b1 = elementForm(kB1.data(), u);
    e.b2 = elementForm(kB2.data(), u);
    return e;
}

} // namespace beam
