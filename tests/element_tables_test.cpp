/*
 * Checks the 4 by 4 stiffness and mass tables of a beam element and the factors that scale them,
 * largely bit for bit, so that a change in rounding shows up as a failure. The fixture fills both
 * tables afresh before each of its tests, and its accessors count rows and columns from 1. The
 * factor tests need no tables: they derive the section constants first, then pass them to
 * elementFactors with a thickness.
 */
#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

#include "model/dense_matrix.hpp"
#include "model/element_tables.hpp"

namespace beam {
namespace {

// Comparing patterns allows no rounding difference and tells 0.0 from -0.0, which == does not.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

class ElementTablesTest : public ::testing::Test {
protected:
    void SetUp() override { fillElementTables(stiffness, mass); }
    double k(int r, int c) const { return at(stiffness.data(), 4, r, c); }
    double m(int r, int c) const { return at(mass.data(), 4, r, c); }
    ElementTable stiffness{};
    ElementTable mass{};
};

TEST_F(ElementTablesTest, RigidBodyMotionsDrawNoStiffnessForce)
{
    // Translation (1, 0, 1, 0) and rotation about the first node (0, 1, 1, 1)
    // in le-scaled degrees of freedom.
    const double motions[2][4] = {{1, 0, 1, 0}, {0, 1, 1, 1}};
    for (const auto& u : motions) {
        for (int r = 1; r <= 4; ++r) {
            double force = 0.0;
            // Row 1 under the rotation gives 12*0 + 6*1 - 12*1 + 6*1 = 0; small integers add
            // exactly, so the check needs no tolerance.
            for (int c = 1; c <= 4; ++c) force += k(r, c) * u[c - 1];
            EXPECT_EQ(force, 0.0) << "row " << r;
        }
    }
}

TEST_F(ElementTablesTest, MassCoefficientsAreTheWidenedFloats)
{
    // Each coefficient is k/420 rounded to float and widened, not the double
    // nearest k/420.
    struct Case { int r, c; double expected; };
    const Case cases[] = {
        {1, 1, 0.37142857909202576},  {1, 3, 0.12857143580913544},  {1, 2, 0.05238095298409462},
        {1, 4, -0.03095238097012043}, {2, 2, 0.009523809887468815}, {2, 4, -0.0071428571827709675},
        {3, 3, 0.37142857909202576},  {3, 4, -0.05238095298409462}, {2, 3, 0.03095238097012043},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits(m(c.r, c.c)), bits(c.expected)) << "(" << c.r << "," << c.c << ")";
    }
    EXPECT_NE(bits(m(1, 1)), bits(156.0 / 420.0));
}

TEST_F(ElementTablesTest, TranslationalMassIsOnePlusTwoToTheMinus25)
{
    // In exact fractions this is (156 + 54 + 54 + 156)/420 = 1; the excess comes from rounding the
    // coefficients to float.
    const double sum = ((m(1, 1) + m(1, 3)) + m(3, 1)) + m(3, 3);
    EXPECT_EQ(bits(sum), bits(1.0 + 0x1p-25));
}

TEST_F(ElementTablesTest, TablesAreSymmetricAndStiffnessIsExactIntegers)
{
    const double expected[4][4] = {{12, 6, -12, 6}, {6, 4, -6, 2}, {-12, -6, 12, -6}, {6, 2, -6, 4}};
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c) {
            EXPECT_EQ(k(r, c), expected[r - 1][c - 1]);
            // The mass values listed above lie on or over the diagonal, so symmetry carries them
            // to the lower half.
            EXPECT_EQ(bits(m(r, c)), bits(m(c, r)));
        }
    }
}

TEST(ElementFactorsTest, FollowTheStatedOrderOfEvaluation)
{
    const double b = 50.0 / 1000.0;
    const double le = (1000.0 / 1000.0) / 8.0;
    const SectionConstants section = sectionConstants(b, le, kSteel);
    EXPECT_EQ(bits(section.widthTimesModulus), bits(b * 2.06e11));
    EXPECT_EQ(bits(section.widthTimesDensity), bits(b * 7900.0));
    EXPECT_EQ(bits(section.elementLengthCubed), bits((le * le) * le));

    for (double h : {0.012, 0.0105, 0.00825, 0.005}) {
        const ElementFactors f = elementFactors(h, section);
        // Floating-point products can change with grouping, so the expected values fix it: cube,
        // modulus, division by 12, then division by the cubed length.
        const double hCubed = (h * h) * h;
        const double ei = (hCubed * section.widthTimesModulus) / 12.0;
        EXPECT_EQ(bits(f.stiffness), bits(ei / section.elementLengthCubed)) << h;
        EXPECT_EQ(bits(f.mass), bits((h * section.widthTimesDensity) * le)) << h;
    }
}

TEST(ElementFactorsTest, ZeroThicknessAddsNothingAndNegativeIsNotRefused)
{
    const SectionConstants section = sectionConstants(0.02, 0.0625, kSteel);
    const ElementFactors zero = elementFactors(0.0, section);
    EXPECT_EQ(zero.stiffness, 0.0);
    EXPECT_EQ(zero.mass, 0.0);
    // An odd power keeps the sign of h, so both factors turn negative.
    const ElementFactors negative = elementFactors(-0.01, section);
    EXPECT_LT(negative.stiffness, 0.0);
    EXPECT_LT(negative.mass, 0.0);
}

} // namespace
} // namespace beam
