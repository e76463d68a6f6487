/*
 * Checks how modes are picked from finished eigenvalues and turned into results: which positions
 * hold the lowest values, how one position becomes a frequency and a normalised shape, and what an
 * unavailable mode contains. The inputs are made up here, so no solver runs. Positions count from
 * 1, and each eigenvector is a column of 16 cells whose even offsets carry the eight values of the
 * shape.
 */
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "model/assembly.hpp"
#include "solve/mode_loop.hpp"

namespace beam {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Unlike == on doubles, this tells -0.0 from 0.0 and shows a difference in the last bit.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(LowestModePositionsTest, PicksAsManyAsAskedLowestFirstStablyWithNaNLast)
{
    struct Case {
        const char* name;
        std::array<double, 16> real;
        std::vector<int> expected; // as many positions as modes asked for
    };
    // Values fall down to position 7, rise from 8 to 13 and end with 3, 1, 2, so the full order
    // jumps from 14 to 7, runs down to 1 and then up from 8.
    const std::array<double, 16> stepped = {9, 8, 7, 6, 5, 4, 3.5, 10, 11, 12, 13, 14, 15, 3, 1, 2};
    const std::array<double, 16> ties = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1, 1, 5, 1};
    // In the mixed case the NaNs at 14 and 15 are passed over: -2 at 13 comes first, 3 at 16 next,
    // then the first 7 met going down, at 12.
    const Case cases[] = {
        // Descending by position, as the iteration leaves a uniform beam.
        {"ascending from the bottom", {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {16, 15, 14}},
        // The smallest at 15, the second at 16, the third far up.
        {"stepped order", stepped, {15, 16, 14}},
        {"stepped order, one mode", stepped, {15}},
        {"stepped order, every position", stepped, {15, 16, 14, 7, 6, 5, 4, 3, 2, 1, 8, 9, 10, 11, 12, 13}},
        // Equal values keep the order of the scan n, n-1, ..., 1.
        {"ties", ties, {16, 14, 13}},
        {"ties, five modes", ties, {16, 14, 13, 15, 12}},
        // NaN after every number, negative numbers first.
        {"NaN and negatives", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, -2, kNaN, kNaN, 3}, {13, 16, 12}},
        {"all NaN", {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
         {16, 15, 14}},
    };
    for (const Case& c : cases) {
        // The length of the vector is the number of modes asked for. Zero is no valid position, so
        // a slot left unfilled fails the comparison.
        std::vector<int> picked(c.expected.size(), 0);
        lowestModePositions(c.real.data(), 16, picked);
        EXPECT_EQ(picked, c.expected) << c.name;
    }
}

// An eigenvector matrix whose column `position` holds `column`; every other
// column is garbage that must not be read.
struct Eigenpairs {
    Eigenpairs(int position, double eigenvalue, const std::array<double, 16>& column)
    {
        // A frequency taken from a wrong position would be the root of -1, hence NaN.
        real.fill(-1.0);
        vectors.fill(kNaN);
        // Position 14, for example, fills real[13] and vectors[208] to vectors[223].
        real[position - 1] = eigenvalue;
        for (int i = 0; i < 16; ++i) vectors[(position - 1) * 16 + i] = column[i];
    }
    std::array<double, 16> real{};
    std::array<double, 256> vectors{};
};

constexpr double kTwoPi = 3.141592653589793 + 3.141592653589793;

TEST(ExtractModeTest, FrequencyIsRootOfEigenvalueOverTwoPi)
{
    const std::array<double, 16> v = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0};
    const double lambda = 2604.25;
    Eigenpairs e(16, lambda, v);
    // The ordinal is only a label: mode 2 is read from position 16 here.
    const ModeResult mode = extractMode(2, 16, e.real.data(), e.vectors.data(), 16, kTwoPi);
    EXPECT_EQ(mode.ordinal, 2);
    EXPECT_EQ(bits(mode.frequency), bits(std::sqrt(lambda) / kTwoPi));
    // Eighths are exact in binary, so they can be compared bit for bit.
    const double positions[] = {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(bits(mode.positions[j]), bits(positions[j]));
}

TEST(ExtractModeTest, ShapeStartsPositiveAndPeaksAtExactlyOne)
{
    // Node 2 negative: the whole shape flips; the largest magnitude (node 6)
    // becomes exactly -1, the rotations are never looked at.
    const std::array<double, 16> v = {-0.1, 9e9, -0.3, 9e9, -0.2, 9e9, 0.4, 9e9,
                                      0.7, 9e9, 0.0, 9e9, 0.35, 9e9, -0.05, 9e9};
    Eigenpairs e(14, 1.0, v);
    const ModeResult mode = extractMode(3, 14, e.real.data(), e.vectors.data(), 16, kTwoPi);
    EXPECT_GT(mode.shape[0], 0.0);
    EXPECT_EQ(mode.shape[4], -1.0);
    for (int j = 0; j < 8; ++j) {
        EXPECT_LE(std::abs(mode.shape[j]), 1.0);
        // The division comes before the sign change. Node 2 gives -0.1 / 0.7 * -1, about 0.143,
        // and the zero at node 7 must come out as -0.0.
        EXPECT_EQ(bits(mode.shape[j]), bits((v[2 * j] / 0.7) * -1.0)) << j;
    }
}

TEST(ExtractModeTest, ScalingTheEigenvectorChangesTheShapeOnlyInTheLastBits)
{
    const std::array<double, 16> v = {0.0953, 1, 0.311, 1, 0.532, 1, 0.648, 1,
                                      0.572, 1, 0.272, 1, -0.197, 1, -0.731, 1};
    Eigenpairs plain(16, 4.0, v);
    const ModeResult reference = extractMode(1, 16, plain.real.data(), plain.vectors.data(), 16, kTwoPi);
    // A negative factor makes node 2 negative and the flip of the shape undoes it, so every factor
    // must lead back to the reference.
    for (double factor : {-1.0, 3.0, -1e-7, 1e9}) {
        std::array<double, 16> scaled{};
        for (int i = 0; i < 16; ++i) scaled[i] = v[i] * factor;
        Eigenpairs e(16, 4.0, scaled);
        const ModeResult mode = extractMode(1, 16, e.real.data(), e.vectors.data(), 16, kTwoPi);
        for (int j = 0; j < 8; ++j) {
            // Two roundings of the scaling plus one of the division: a few ulps.
            EXPECT_NEAR(mode.shape[j], reference.shape[j], 4 * std::numeric_limits<double>::epsilon())
                << factor;
        }
    }
}

TEST(ExtractModeTest, ZeroAtNodeTwoGivesNaNShapeAndNegativeEigenvalueNaNFrequency)
{
    const std::array<double, 16> v = {0.0, 1, 0.5, 1, 1.0, 1, 0.5, 1, 0.2, 1, 0.1, 1, 0.3, 1, 0.4, 1};
    // Column 15 itself holds no NaN, so a NaN in the shape can only stem from the zero at node 2,
    // which leaves the shape without a sign.
    Eigenpairs e(15, -9.0, v);
    const ModeResult mode = extractMode(1, 15, e.real.data(), e.vectors.data(), 16, kTwoPi);
    EXPECT_TRUE(std::isnan(mode.frequency));
    for (double w : mode.shape) EXPECT_TRUE(std::isnan(w));
}

TEST(UnavailableModeTest, EveryValueIsAPositiveQuietNaN)
{
    const ModeResult mode = unavailableMode(3);
    EXPECT_EQ(mode.ordinal, 3);
    EXPECT_TRUE(std::isnan(mode.frequency));
    // isnan ignores the sign bit, and a NaN produced by an invalid operation may have it set, so
    // the sign needs a check of its own.
    EXPECT_FALSE(std::signbit(mode.frequency));
    for (double w : mode.shape) {
        EXPECT_TRUE(std::isnan(w));
        EXPECT_FALSE(std::signbit(w));
    }
    // Node positions do not depend on the solution and stay filled in.
    EXPECT_EQ(mode.positions[7], 1.0);
}

} // namespace
} // namespace beam
