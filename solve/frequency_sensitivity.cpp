#include "solve/frequency_sensitivity.hpp"

#include <cmath>
#include <limits>

#include "model/dense_matrix.hpp"

namespace beam {

namespace {

constexpr double kMillimetresPerMetre = 1000.0;

// phi_e' T phi_e for the four degrees of freedom of one element.
double elementProduct(const ElementTable& table, const std::array<double, 4>& u)
{
    double sum = 0.0;
    for (int c = 1; c <= 4; ++c) {
        double row = 0.0;
        for (int r = 1; r <= 4; ++r) row += at(table.data(), 4, r, c) * u[r - 1];
        sum += u[c - 1] * row;
    }
    return sum;
}

} // namespace

ModeSensitivity modeSensitivity(const ElementTable& stiffnessTable, const ElementTable& massTable,
                                const Thicknesses& thickness, const SectionConstants& section, double lengthMm,
                                const Material& material, double lambda, double frequency, const double* phi)
{
    // Per element: 3 k_j a_j and m_j c_j. Element j's degrees of freedom are
    // the global 2j-1 .. 2j+2; the reduced system starts at global 3, and
    // the clamped node's two are zero.
    std::array<double, kElementCount> stiffnessTerm{};
    std::array<double, kElementCount> massTerm{};
    double modalMass = 0.0; // phi' Mr phi
    for (int j = 1; j <= kElementCount; ++j) {
        std::array<double, 4> u{};
        for (int r = 1; r <= 4; ++r) {
            const int reduced = 2 * j - 2 + r - 2; // 1-based reduced index
            u[r - 1] = reduced >= 1 ? phi[reduced - 1] : 0.0;
        }
        const ElementFactors f = elementFactors(thickness[j - 1], section);
        stiffnessTerm[j - 1] = 3.0 * f.stiffness * elementProduct(stiffnessTable, u);
        massTerm[j - 1] = f.mass * elementProduct(massTable, u);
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
