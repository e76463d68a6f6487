#include "model/element_tables.hpp"

namespace beam {

namespace {

// The mass coefficients are single-precision constants: k/420 rounded to the
// nearest float, then widened exactly. That widened value, not the double
// nearest k/420, enters every product of the mass matrix.
constexpr double massCoefficient(float numerator)
{
    return static_cast<double>(numerator / 420.0f);
}

} // namespace

void fillElementTables(ElementTable& stiffness, ElementTable& mass)
{
    // Column-major; both tables are symmetric.
    stiffness = {
        12.0, 6.0, -12.0, 6.0,
        6.0, 4.0, -6.0, 2.0,
        -12.0, -6.0, 12.0, -6.0,
        6.0, 2.0, -6.0, 4.0,
    };

    const double m156 = massCoefficient(156.0f);
    const double m54 = massCoefficient(54.0f);
    const double m22 = massCoefficient(22.0f);
    const double m13 = massCoefficient(13.0f);
    const double m4 = massCoefficient(4.0f);
    const double m3 = massCoefficient(3.0f);
    mass = {
        m156, m22, m54, -m13,
        m22, m4, m13, -m3,
        m54, m13, m156, -m22,
        -m13, -m3, -m22, m4,
    };
}

SectionConstants sectionConstants(double width, double elementLength, const Material& material)
{
    SectionConstants c{};
    c.widthTimesModulus = width * youngsModulusPa(material);
    c.widthTimesDensity = width * material.densityKgM3;
    c.elementLength = elementLength;
    c.elementLengthCubed = (elementLength * elementLength) * elementLength;
    return c;
}

ElementFactors elementFactors(double thickness, const SectionConstants& section)
{
    const double h = thickness;
    const double hCubed = (h * h) * h;
    // Divide by 12 first, then by le^3: that order fixes the last bit.
    const double bendingStiffness = (hCubed * section.widthTimesModulus) / 12.0;
    ElementFactors f{};
    f.stiffness = bendingStiffness / section.elementLengthCubed;
    f.mass = (h * section.widthTimesDensity) * section.elementLength;
    return f;
}

double elementForm(const double* table, const double* u)
{
    double sum = 0.0;
    for (int c = 0; c < 4; ++c) {
        double row = 0.0;
        for (int r = 0; r < 4; ++r) row += table[4 * c + r] * u[r];
        sum += u[c] * row;
    }
    return sum;
}

} // namespace beam
