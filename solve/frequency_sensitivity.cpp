#include "solve/frequency_sensitivity.hpp"

#include <cmath>
#include <limits>

namespace beam {

namespace {

constexpr double kMillimetresPerMetre = 1000.0;

// Element j's four degrees of freedom in phi: the global 2j-1 .. 2j+2; the
// reduced system starts at global 3, and the clamped node's two are zero.
std::array<double, 4> elementDisplacements(const double* phi, int j)
{
    std::array<double, 4> u{};
    for (int r = 1; r <= 4; ++r) {
        const int reduced = 2 * j - 2 + r - 2; // 1-based reduced index
        u[r - 1] = reduced >= 1 ? phi[reduced - 1] : 0.0;
    }
    return u;
}

} // namespace

ModeSensitivity modeSensitivity(const ElementTable& stiffnessTable, const ElementTable& massTable,
                                const Thicknesses& thickness, const SectionConstants& section, double lengthMm,
                                const Material& material, double lambda, double frequency, const double* phi)
{
    // Per element: 3 k_j a_j and m_j c_j.
    std::array<double, kElementCount> stiffnessTerm{};
    std::array<double, kElementCount> massTerm{};
    double modalMass = 0.0; // phi' Mr phi
    for (int j = 1; j <= kElementCount; ++j) {
        const std::array<double, 4> u = elementDisplacements(phi, j);
        const ElementFactors f = elementFactors(thickness[j - 1], section);
        stiffnessTerm[j - 1] = 3.0 * f.stiffness * elementForm(stiffnessTable.data(), u.data());
        massTerm[j - 1] = f.mass * elementForm(massTable.data(), u.data());
        modalMass += massTerm[j - 1];
    }

    const double pi = 4.0 * std::atan(1.0);
    const double perLambda = 8.0 * pi * pi * frequency; // dlambda / df
    const double massPerMetre = section.widthTimesDensity * section.elementLength; // kg per m of thickness

    ModeSensitivity s;
    for (int j = 1; j <= kElementCount; ++j) {
        const double dLambda = (stiffnessTerm[j - 1] - lambda * massTerm[j - 1]) / thickness[j - 1] / modalMass;
        const double perMetre = dLambda / perLambda; // Hz per m of h_j
        s.thickness[j - 1] = perMetre / kMillimetresPerMetre;
        s.segmentMass[j - 1] = perMetre / massPerMetre;
    }
    s.length = -2.0 * frequency / lengthMm;
    s.width = 0.0;
    s.modulus = frequency / (2.0 * material.modulusGpa);
    s.density = -frequency / (2.0 * material.densityKgM3);
    return s;
}

ModeSensitivity timoshenkoModeSensitivity(const Thicknesses& thickness, const SectionConstants& section,
                                          const ShearConstants& shear, double lengthMm, const Material& material,
                                          double lambda, double frequency, const double* phi)
{
    // Per element: h d(u'Ku)/dh and h d(u'Mu)/dh, and the modal mass.
    std::array<double, kElementCount> stiffnessTerm{};
    std::array<double, kElementCount> massTerm{};
    double modalMass = 0.0; // phi' Mr phi
    for (int j = 1; j <= kElementCount; ++j) {
        const std::array<double, 4> u = elementDisplacements(phi, j);
        const ElementForms e = timoshenkoForms(thickness[j - 1], section, shear, u.data());
        const double onePlusPhi = 1.0 + e.phi;
        const double squared = onePlusPhi * onePlusPhi;

        const double s = (e.k0 + e.phi * e.k1) / onePlusPhi;
        const double dsdPhi = (e.k1 - e.k0) / squared;
        stiffnessTerm[j - 1] = 3.0 * e.stiffness * s + 2.0 * e.phi * e.stiffness * dsdPhi;

        const double rotaryForm = (e.b0 + e.phi * (e.b1 + e.phi * e.b2)) / 30.0;
        const double g = ((e.a0 + e.phi * (e.a1 + e.phi * e.a2)) / 840.0 + e.rotary * rotaryForm) / squared;
        const double dgdPhi =
            ((e.a1 + 2.0 * e.phi * e.a2) / 840.0 + e.rotary * ((e.b1 + 2.0 * e.phi * e.b2) / 30.0)) / squared -
            2.0 * g / onePlusPhi;
        const double dgdr = rotaryForm / squared;
        const double modal = e.mass * g;
        massTerm[j - 1] = modal + 2.0 * e.phi * e.mass * dgdPhi + 2.0 * e.rotary * e.mass * dgdr;
        modalMass += modal;
    }

    const double pi = 4.0 * std::atan(1.0);
    const double perLambda = 8.0 * pi * pi * frequency;
    const double massPerMetre = section.widthTimesDensity * section.elementLength;

    ModeSensitivity s;
    double homogeneous = 0.0; // sum h_j dlambda/dh_j
    for (int j = 1; j <= kElementCount; ++j) {
        const double scaled = (stiffnessTerm[j - 1] - lambda * massTerm[j - 1]) / modalMass;
        homogeneous += scaled;
        const double perMetre = scaled / thickness[j - 1] / perLambda;
        s.thickness[j - 1] = perMetre / kMillimetresPerMetre;
        s.segmentMass[j - 1] = perMetre / massPerMetre;
    }
    s.length = (-homogeneous - 2.0 * lambda) / perLambda / lengthMm;
    s.width = 0.0;
    s.modulus = frequency / (2.0 * material.modulusGpa);
    s.density = -frequency / (2.0 * material.densityKgM3);
    return s;
}

ModeSensitivity unavailableSensitivity()
{
    constexpr double kNoResult = std::numeric_limits<double>::quiet_NaN();
    ModeSensitivity s;
    s.thickness.fill(kNoResult);
    s.length = kNoResult;
    s.width = kNoResult;
    s.modulus = kNoResult;
    s.density = kNoResult;
    s.segmentMass.fill(kNoResult);
    return s;
}

} // namespace beam
