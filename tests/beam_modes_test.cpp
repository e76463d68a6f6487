// The whole computation for real beams: model, dynamic matrix, eigenpairs and
// the reported modes, against the continuous Euler-Bernoulli cantilever.

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "model/assembly.hpp"
#include "solve/eigrg.hpp"
#include "solve/leqlud.hpp"
#include "solve/mode_loop.hpp"
#include "tests/beam_matrices.hpp"

namespace beam {
namespace {

constexpr int kN = kReducedOrder;
const double kPi = 4.0 * std::atan(1.0);

// The eigenpairs of a beam given in metres, formed as the run forms them.
struct BeamEigenpairs {
    BeamEigenpairs(double length, double width, const Thicknesses& h)
    {
        testing::ReducedBeam beam = testing::reducedBeam(length, width, h);
        ReducedMatrix& kr = beam.stiffness;
        ReducedMatrix& mr = beam.mass;
        std::array<int, kN> piv{};
        double det = 1.0;
        leqlud(mr.data(), kN, kN, kr.data(), kN, kN, det, piv.data(), 1.0e-12, luStatus);
        std::array<double, kN> work{};
        eigrg(kr.data(), kN, kN, 1, real.data(), imag.data(), vectors.data(), work.data(), conditionCode);
    }
    double frequencyAt(int position) const { return std::sqrt(real[position - 1]) / (kPi + kPi); }
    ModeResult mode(int ordinal, int position) const
    {
        return extractMode(ordinal, position, real.data(), vectors.data(), kN, kPi + kPi);
    }

    int luStatus = 0;
    int conditionCode = -1;
    std::array<double, kN> real{}, imag{};
    ReducedMatrix vectors{};
};

// Root of the cantilever's frequency equation 1 + cos(x) cosh(x) = 0 near x0.
double cantileverRoot(double x0)
{
    double x = x0;
    for (int i = 0; i < 50; ++i) {
        const double f = 1.0 + std::cos(x) * std::cosh(x);
        const double df = std::cos(x) * std::sinh(x) - std::sin(x) * std::cosh(x);
        x -= f / df;
    }
    return x;
}

TEST(BeamModesTest, UniformBeamMatchesTheContinuousCantileverWithinTheElementError)
{
    // 1000 mm x 50 mm, all segments 10 mm.
    const double length = 1.0, thickness = 0.01;
    Thicknesses h{};
    h.fill(thickness);
    const BeamEigenpairs beam(length, 0.05, h);
    ASSERT_EQ(beam.luStatus, 0);
    ASSERT_EQ(beam.conditionCode, 0);

    // For a uniform beam the iteration leaves the lowest three at the bottom,
    // ascending, and the reported modes are exactly those positions.
    const std::array<int, 3> bottom = {16, 15, 14};
    std::array<int, 3> picked{};
    lowestModePositions(beam.real.data(), kN, picked);
    EXPECT_EQ(picked, bottom);

    // Continuous beam: f = x^2 / (2 pi L^2) sqrt(E I / (rho A)), I / A = h^2 / 12.
    // The cubic element with consistent mass overestimates omega^2 by
    // (k le)^4 / 720 to leading order, k = x / L (its dispersion relation; the
    // next term is negative), so f lies above the continuous value by at most
    // half of that. The float mass coefficients move f by about 1e-8 only.
    const double stiffnessPerMass = (youngsModulusPa(kSteel) * thickness * thickness) / (12.0 * kSteel.densityKgM3);
    const double roots[] = {cantileverRoot(1.8751), cantileverRoot(4.6941), cantileverRoot(7.8548)};
    for (int k = 0; k < 3; ++k) {
        const double exact = roots[k] * roots[k] / (2.0 * kPi * length * length) * std::sqrt(stiffnessPerMass);
        const double computed = beam.frequencyAt(bottom[k]);
        const double elementError = std::pow(roots[k] / 8.0, 4) / 1440.0;
        EXPECT_GT(computed / exact - 1.0, 0.0) << "mode " << k + 1;
        EXPECT_LT(computed / exact - 1.0, elementError) << "mode " << k + 1;

        const ModeResult mode = beam.mode(k + 1, bottom[k]);
        EXPECT_GT(mode.shape[0], 0.0);
        double largest = 0.0;
        for (double w : mode.shape) largest = std::max(largest, std::abs(w));
        EXPECT_EQ(largest, 1.0);
        // Mode n has n - 1 nodes along the beam: count the sign changes.
        int crossings = 0;
        for (int j = 1; j < 8; ++j) crossings += (mode.shape[j - 1] > 0) != (mode.shape[j] > 0);
        EXPECT_EQ(crossings, k) << "mode " << k + 1;
    }
}

TEST(BeamModesTest, SteppedBeamReportsTheLowestModeFirstThoughTheIterationLeavesItSecond)
{
    // 500 mm x 20 mm, 9 8 7 6 5 4 3 3 mm: the two smallest eigenvalues split
    // off together, the smaller landing at position 15.
    const Thicknesses h = {0.009, 0.008, 0.007, 0.006, 0.005, 0.004, 0.003, 0.003};
    const BeamEigenpairs beam(0.5, 0.02, h);
    ASSERT_EQ(beam.conditionCode, 0);
    EXPECT_NEAR(beam.frequencyAt(16), 125.0, 0.5);
    EXPECT_NEAR(beam.frequencyAt(15), 35.5, 0.5);

    std::array<int, 3> picked{};
    lowestModePositions(beam.real.data(), kN, picked);
    const std::array<int, 3> expected = {15, 16, 14};
    EXPECT_EQ(picked, expected);
    // Ascending, and no eigenvalue below the third is left out.
    double previous = 0.0;
    for (int position : picked) {
        EXPECT_GT(beam.frequencyAt(position), previous);
        previous = beam.frequencyAt(position);
    }
    for (int position = 1; position <= kN; ++position) {
        if (position != picked[0] && position != picked[1] && position != picked[2]) {
            EXPECT_GT(beam.real[position - 1], beam.real[picked[2] - 1]) << position;
        }
    }
}

} // namespace
} // namespace beam
