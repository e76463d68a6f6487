#include "solve/frequency_sensitivity.hpp"

#include <cmath>
#include <limits>

namespace beam {

namespace {

constexpr double kMillimetresPerMetre = 1000.0;
constexpr int kTipDeflection = kReducedOrder - 1; // reduced degree of freedom 15, 1-based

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

// h d(u' K u)/dh of one shear-deformable element: 3 k S + 2 Phi k dS/dPhi.
double shearStiffnessTerm(const ElementForms& e)
{
    const double onePlusPhi = 1.0 + e.phi;
    const double s = (e.k0 + e.phi * e.k1) / onePlusPhi;
    const double dsdPhi = (e.k1 - e.k0) / (onePlusPhi * onePlusPhi);
    return 3.0 * e.stiffness * s + 2.0 * e.phi * e.stiffness * dsdPhi;
}

// The modal mass with the tip mass's share, and the beam's share beta of
// it: exactly the beam's modal mass and 1 without a tip mass.
double withTipMass(double beamModal, double tipMass, const double* phi, double& beta)
{
    const double tip = phi[kTipDeflection - 1];
    const double modalMass = tipMass != 0.0 ? beamModal + tipMass * (tip * tip) : beamModal;
    beta = beamModal / modalMass;
    return modalMass;
}

// The slopes that follow from how the matrices scale (see the header), and
// by the tip mass.
void scalingSlopes(const SlopeScales& scales, double lambda, double frequency, double perLambda, double modalMass,
                   double beta, const double* phi, ModeSensitivity& s)
{
    s.width = (1.0 - beta) * frequency / (2.0 * scales.widthMm);
    s.modulus = frequency / (2.0 * scales.material.modulusGpa);
    s.density = -(beta * frequency) / (2.0 * scales.material.densityKgM3);
    const double tip = phi[kTipDeflection - 1];
    s.tipMass = -lambda * (tip * tip) / modalMass / perLambda;
}

} // namespace

ModeSensitivity modeSensitivity(const ElementTable& stiffnessTable, const ElementTable& massTable,
                                const Thicknesses& thickness, const SectionConstants& section,
                                const SlopeScales& scales, double lambda, double frequency, const double* phi)
{
    // Per element: 3 k_j a_j and m_j c_j.
    std::array<double, kElementCount> stiffnessTerm{};
    std::array<double, kElementCount> massTerm{};
    double beamModal = 0.0; // sum m_j c_j
    for (int j = 1; j <= kElementCount; ++j) {
        const std::array<double, 4> u = elementDisplacements(phi, j);
        const ElementFactors f = elementFactors(thickness[j - 1], section);
        stiffnessTerm[j - 1] = 3.0 * f.stiffness * elementForm(stiffnessTable.data(), u.data());
        massTerm[j - 1] = f.mass * elementForm(massTable.data(), u.data());
        beamModal += massTerm[j - 1];
    }
    double beta = 1.0;
    const double modalMass = withTipMass(beamModal, scales.tipMass, phi, beta); // phi' Mr phi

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
    // -(3 + 1) f / (2 L) is -2 f / L to the bit: both quotients are of the
    // same real number, since scaling by 2 is exact.
    s.length = -(3.0 + beta) * frequency / (2.0 * scales.lengthMm);
    scalingSlopes(scales, lambda, frequency, perLambda, modalMass, beta, phi, s);
    return s;
}

ModeSensitivity timoshenkoModeSensitivity(const Thicknesses& thickness, const SectionConstants& section,
                                          const ShearConstants& shear, const SlopeScales& scales, double lambda,
                                          double frequency, const double* phi)
{
    // Per element: h d(u'Ku)/dh and h d(u'Mu)/dh, and the modal mass.
    std::array<double, kElementCount> stiffnessTerm{};
    std::array<double, kElementCount> massTerm{};
    double beamModal = 0.0; // sum m_j G_j
    for (int j = 1; j <= kElementCount; ++j) {
        const std::array<double, 4> u = elementDisplacements(phi, j);
        const ElementForms e = timoshenkoForms(thickness[j - 1], section, shear, u.data());
        const double onePlusPhi = 1.0 + e.phi;
        const double squared = onePlusPhi * onePlusPhi;
        stiffnessTerm[j - 1] = shearStiffnessTerm(e);

        const double rotaryForm = (e.b0 + e.phi * (e.b1 + e.phi * e.b2)) / 30.0;
        const double g = ((e.a0 + e.phi * (e.a1 + e.phi * e.a2)) / 840.0 + e.rotary * rotaryForm) / squared;
        const double dgdPhi =
            ((e.a1 + 2.0 * e.phi * e.a2) / 840.0 + e.rotary * ((e.b1 + 2.0 * e.phi * e.b2) / 30.0)) / squared -
            2.0 * g / onePlusPhi;
        const double dgdr = rotaryForm / squared;
        const double modal = e.mass * g;
        massTerm[j - 1] = modal + 2.0 * e.phi * e.mass * dgdPhi + 2.0 * e.rotary * e.mass * dgdr;
        beamModal += modal;
    }
    double beta = 1.0;
    const double modalMass = withTipMass(beamModal, scales.tipMass, phi, beta); // phi' Mr phi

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
    s.length = (-homogeneous - 2.0 * (beta * lambda)) / perLambda / scales.lengthMm;
    scalingSlopes(scales, lambda, frequency, perLambda, modalMass, beta, phi, s);
    return s;
}

void deflectionSlopes(bool shearDeformable, const ElementTable& stiffnessTable, const Thicknesses& thickness,
                      const SectionConstants& section, const ShearConstants& shear, const double* u, double load,
                      std::array<double, kElementCount>& slopes)
{
    for (int j = 1; j <= kElementCount; ++j) {
        const std::array<double, 4> ue = elementDisplacements(u, j);
        const double h = thickness[j - 1];
        const double term = shearDeformable ? shearStiffnessTerm(timoshenkoForms(h, section, shear, ue.data()))
                                            : 3.0 * elementFactors(h, section).stiffness *
                                                  elementForm(stiffnessTable.data(), ue.data());
        slopes[j - 1] = load > 0.0 ? -term / h / load : 0.0;
    }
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
    s.tipMass = kNoResult;
    return s;
}

} // namespace beam
