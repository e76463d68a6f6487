#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "model/assembly.hpp"
#include "model/dense_matrix.hpp"
#include "solve/leqlud.hpp"
#include "tests/beam_matrices.hpp"

namespace beam {
namespace {

constexpr int kN = kReducedOrder;

// The reduced matrices of a beam, and the dynamic matrix formed from them as
// the run forms it.
struct DynamicMatrix {
    DynamicMatrix(double length, double width, const Thicknesses& h)
    {
        const testing::ReducedBeam beam = testing::reducedBeam(length, width, h);
        kr = beam.stiffness;
        mr = beam.mass;
        factors = mr;
        dynamic = kr;
        leqlud(factors.data(), kN, kN, dynamic.data(), kN, kN, det, piv.data(), 1.0e-12, status);
    }
    ReducedMatrix kr{}, mr{}, factors{}, dynamic{};
    std::array<int, kN> piv{};
    double det = 1.0;
    int status = 0;
};

// gamma(k) = k u / (1 - k u), u the unit roundoff of double.
double gamma(int k)
{
    const double ku = k * (std::numeric_limits<double>::epsilon() / 2.0);
    return ku / (1.0 - ku);
}

TEST(DynamicMatrixTest, MassTimesDynamicMatrixReproducesStiffness)
{
    // Elimination with partial pivoting solves P Mr X = P Kr with the
    // backward error |residual| <= gamma(3n) |L||U||X|; forming Mr X in the
    // test adds gamma(n) (|Kr| + |Mr||X|). The bound is taken from the
    // factors the solve left behind.
    const Thicknesses uniform = {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01};
    DynamicMatrix d(1.0, 0.05, uniform);
    ASSERT_EQ(d.status, 0);

    const double* f = d.factors.data();
    const auto lower = [&](int row, int k) { return k == row ? 1.0 : (k < row ? -at(f, kN, row, k) : 0.0); };
    const auto upper = [&](int k, int col) { return k <= col ? at(f, kN, k, col) : 0.0; };
    std::array<double, kN * kN> luAbs{};
    for (int r = 1; r <= kN; ++r) {
        for (int c = 1; c <= kN; ++c) {
            double s = 0.0;
            for (int k = 1; k <= kN; ++k) s += std::abs(lower(r, k)) * std::abs(upper(k, c));
            at(luAbs.data(), kN, r, c) = s;
        }
    }
    // Row i of the factors belongs to row perm[i] of Mr.
    std::array<int, kN> perm{};
    for (int i = 0; i < kN; ++i) perm[i] = i + 1;
    for (int j = 1; j <= kN; ++j) std::swap(perm[j - 1], perm[d.piv[j - 1] - 1]);

    for (int c = 1; c <= kN; ++c) {
        for (int i = 1; i <= kN; ++i) {
            const int row = perm[i - 1];
            double product = 0.0, backward = 0.0, forming = std::abs(at(d.kr.data(), kN, row, c));
            for (int k = 1; k <= kN; ++k) {
                const double x = at(d.dynamic.data(), kN, k, c);
                product += at(d.mr.data(), kN, row, k) * x;
                backward += at(luAbs.data(), kN, i, k) * std::abs(x);
                forming += std::abs(at(d.mr.data(), kN, row, k) * x);
            }
            const double limit = gamma(3 * kN + 1) * backward + gamma(kN + 2) * forming;
            EXPECT_LE(std::abs(product - at(d.kr.data(), kN, row, c)), limit) << row << ", " << c;
        }
    }
}

TEST(DynamicMatrixTest, ZeroThicknessAtTheFreeEndStopsAtStepFifteenAndKeepsTheStiffness)
{
    const Thicknesses h = {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.0};
    DynamicMatrix d(1.0, 0.05, h);
    EXPECT_EQ(d.status, 15);
    for (int i = 0; i < kN * kN; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(d.dynamic[i]), std::bit_cast<std::uint64_t>(d.kr[i])) << i;
    }
}

} // namespace
} // namespace beam
