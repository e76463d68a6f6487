// A point mass at the free end: the lowest frequencies against the exact
// frequency equation of a cantilever with a tip mass and against Rayleigh's
// estimate, the shear-deformable theory against transfer matrices, and the
// slopes by the tip mass and the beam's scales against differences.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "solve/beam_analysis.hpp"
#include "tests/timoshenko_reference.hpp"

namespace beam {
namespace {

constexpr double kPi = 3.141592653589793;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

BeamMillimetres uniform(double length, double width, double h)
{
    BeamMillimetres beam{length, width, {}};
    beam.thickness.fill(h);
    return beam;
}

BeamAnalysis analysed(const BeamMillimetres& beam, double tipMass, BeamTheory theory = BeamTheory::eulerBernoulli,
                      bool slopes = false)
{
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    analyseBeam(beam, AnalysisSettings{.sensitivities = slopes, .theory = theory, .tipMass = tipMass}, workspace,
                result);
    return result;
}

// The roots beta L of 1 + cos x cosh x + mu x (cos x sinh x - sin x cosh x)
// = 0, the clamped-free bending beam with a tip mass mu times its own
// (Blevins, Formulas for Natural Frequency and Mode Shape, table 8-8), by a
// scan and bisection.
std::vector<double> tipMassRoots(double mu, int count)
{
    const auto f = [mu](double x) {
        return 1.0 + std::cos(x) * std::cosh(x) + mu * x * (std::cos(x) * std::sinh(x) - std::sin(x) * std::cosh(x));
    };
    std::vector<double> roots;
    double a = 1e-3;
    for (double b = a + 1e-3; roots.size() < static_cast<std::size_t>(count); a = b, b += 1e-3) {
        if ((f(a) < 0.0) == (f(b) < 0.0)) continue;
        double lo = a, hi = b;
        for (int n = 0; n < 100; ++n) {
            const double mid = 0.5 * (lo + hi);
            ((f(mid) < 0.0) == (f(lo) < 0.0) ? lo : hi) = mid;
        }
        roots.push_back(0.5 * (lo + hi));
    }
    return roots;
}

TEST(TipMassTest, UniformBeamAgainstTheFrequencyEquationAndRayleigh)
{
    // 1000 x 50 x 10 mm steel, 3.95 kg: a tip mass from a tenth of it to
    // fifty times. One element per segment: f1 within 1e-5, f2 1e-4, f3
    // 1e-3 of the exact roots (the model's discretisation error).
    const BeamMillimetres beam = uniform(1000, 50, 10);
    const double ei = 206e9 * 0.05 * 1e-6 / 12.0;
    const double beamMass = 7900.0 * 0.05 * 0.01 * 1.0;
    for (const double mu : {0.1, 0.5, 1.0, 5.0, 50.0}) {
        const BeamAnalysis result = analysed(beam, mu * beamMass);
        ASSERT_EQ(result.status, AnalysisStatus::ok);
        const std::vector<double> roots = tipMassRoots(mu, 3);
        const double tolerance[] = {1e-5, 1e-4, 1e-3};
        for (int k = 0; k < 3; ++k) {
            const double x = roots[static_cast<std::size_t>(k)];
            const double exact = x * x / (2.0 * kPi) * std::sqrt(ei / (beamMass / 1.0));
            EXPECT_NEAR(result.modes[k].frequency / exact, 1.0, tolerance[k]) << "mu " << mu << ", mode " << k + 1;
        }
        // Rayleigh's estimate, the tip stiffness 3 E I / L^3 against the tip
        // mass and an effective 0.2235 of the beam's: within 2 % from half
        // the beam's mass up (it leans on the tip mass; at a tenth it is 2.5 %
        // high).
        const double rayleigh = std::sqrt(3.0 * ei / 1.0 / (mu * beamMass + 0.2235 * beamMass)) / (2.0 * kPi);
        if (mu >= 0.5) {
            EXPECT_NEAR(result.modes[0].frequency / rayleigh, 1.0, 0.02) << "mu " << mu;
        }
        EXPECT_EQ(bits(result.mass), bits(analysed(beam, 0.0).mass)) << "the beam's own mass";
    }
}

TEST(TipMassTest, ShearDeformableAgainstTransferMatrices)
{
    struct Case {
        BeamMillimetres beam;
        double tipMass;
    };
    const Case cases[] = {{uniform(200, 30, 20), 0.5}, {{300, 20, {10, 10, 30, 30, 30, 30, 10, 10}}, 2.0}};
    for (const Case& c : cases) {
        SteppedTimoshenko reference;
        reference.length = c.beam.length / 1000.0;
        reference.tipMass = c.tipMass;
        for (const double h : c.beam.thickness) {
            reference.segments.push_back(rectangularSection(c.beam.width / 1000.0, h / 1000.0, kSteel));
        }
        const std::vector<double> expected = transferFrequencies(reference, 3);
        const BeamAnalysis result = analysed(c.beam, c.tipMass, BeamTheory::timoshenko);
        ASSERT_EQ(result.status, AnalysisStatus::ok);
        const double tolerance[] = {0.003, 0.003, 0.015};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(result.modes[k].frequency / expected[k], 1.0, tolerance[k])
                << "L " << c.beam.length << ", mode " << k + 1;
        }
    }
}

TEST(TipMassTest, SlopesAgainstDifferences)
{
    // With a tip mass the frequencies no longer scale as sqrt(E / rho) / L^2
    // alone: df/dL, df/db and df/drho take the tip's share of the modal mass.
    const BeamMillimetres beam{300, 20, {10, 10, 30, 30, 30, 30, 10, 10}};
    const double tipMass = 1.5;
    for (const BeamTheory theory : {BeamTheory::eulerBernoulli, BeamTheory::timoshenko}) {
        const BeamAnalysis result = analysed(beam, tipMass, theory, true);
        ASSERT_EQ(result.status, AnalysisStatus::ok);
        using Move = std::function<void(BeamMillimetres&, AnalysisSettings&, double)>;
        const auto differenced = [&](int k, double step, const Move& move) {
            const auto at = [&](double offset) {
                BeamMillimetres b = beam;
                AnalysisSettings s{.theory = theory, .tipMass = tipMass};
                move(b, s, offset);
                AnalysisWorkspace workspace;
                BeamAnalysis moved;
                analyseBeam(b, s, workspace, moved);
                return moved.modes[static_cast<std::size_t>(k)].frequency;
            };
            return (8.0 * (at(step) - at(-step)) - (at(2.0 * step) - at(-2.0 * step))) / (12.0 * step);
        };
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(::testing::Message() << theoryWord(theory) << ", mode " << k + 1);
            const ModeSensitivity& s = result.sensitivities[static_cast<std::size_t>(k)];
            double largest = 0.0; // of the thickness slopes: the scale of H3's
            for (const double d : s.thickness) largest = std::fmax(largest, std::fabs(d));
            const struct {
                const char* name;
                double slope;
                double step;
                double scale; // of the agreement; 0: the slope's own size
                Move move;
            } slopes[] = {
                {"m_tip", s.tipMass, 1e-3, 0.0, [](BeamMillimetres&, AnalysisSettings& a, double d) { a.tipMass += d; }},
                {"L", s.length, 1e-2, 0.0, [](BeamMillimetres& b, AnalysisSettings&, double d) { b.length += d; }},
                {"b", s.width, 1e-2, 0.0, [](BeamMillimetres& b, AnalysisSettings&, double d) { b.width += d; }},
                {"rho", s.density, 10.0, 0.0,
                 [](BeamMillimetres&, AnalysisSettings& a, double d) { a.material.densityKgM3 += d; }},
                {"H3", s.thickness[2], 1e-3, largest,
                 [](BeamMillimetres& b, AnalysisSettings&, double d) { b.thickness[2] += d; }},
            };
            for (const auto& slope : slopes) {
                const double expected = differenced(k, slope.step, slope.move);
                const double scale = slope.scale > 0.0 ? slope.scale : std::fabs(expected);
                EXPECT_NEAR(slope.slope, expected, 1e-6 * scale) << slope.name;
            }
            EXPECT_LT(s.tipMass, 0.0);
        }
    }
}

TEST(TipMassTest, NoTipMassChangesNoBitAndANegativeOneIsNoBeam)
{
    const BeamMillimetres beam{1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}};
    AnalysisWorkspace workspace;
    BeamAnalysis plain;
    analyseBeam(beam, AnalysisSettings{.sensitivities = true}, workspace, plain);
    const BeamAnalysis none = analysed(beam, 0.0, BeamTheory::eulerBernoulli, true);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bits(plain.modes[k].frequency), bits(none.modes[k].frequency));
        EXPECT_EQ(bits(plain.sensitivities[k].length), bits(-2.0 * plain.modes[k].frequency / beam.length));
        EXPECT_EQ(bits(plain.sensitivities[k].width), bits(0.0));
        EXPECT_EQ(bits(plain.sensitivities[k].density),
                  bits(-plain.modes[k].frequency / (2.0 * kSteel.densityKgM3)));
    }
    for (const double m : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const BeamAnalysis broken = analysed(beam, m);
        EXPECT_EQ(broken.status, AnalysisStatus::brokenBeam) << m;
        EXPECT_EQ(broken.brokenCause, BrokenCause::dimension) << m;
    }
}

} // namespace
} // namespace beam
