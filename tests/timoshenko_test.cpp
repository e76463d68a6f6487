// The shear-deformable theory: its element, and whole beams against exact
// solutions of the Timoshenko cantilever written apart (the published
// frequency equation of a uniform beam, transfer matrices of a stepped one).

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "model/dense_matrix.hpp"
#include "model/timoshenko_element.hpp"
#include "solve/beam_analysis.hpp"
#include "tests/timoshenko_reference.hpp"

namespace beam {
namespace {

SteppedTimoshenko reference(const BeamMillimetres& beam, const Material& material)
{
    SteppedTimoshenko r;
    r.length = beam.length / 1000.0;
    for (const double h : beam.thickness) r.segments.push_back(rectangularSection(beam.width / 1000.0, h / 1000.0, material));
    return r;
}

BeamAnalysis analysed(const BeamMillimetres& beam, BeamTheory theory, const Material& material = kSteel)
{
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    analyseBeam(beam, AnalysisSettings{.modeCount = 3, .material = material, .theory = theory}, workspace, result);
    return result;
}

BeamMillimetres uniform(double length, double width, double h)
{
    BeamMillimetres beam{length, width, {}};
    beam.thickness.fill(h);
    return beam;
}

TEST(TimoshenkoElementTest, RigidMotionsAndTranslationalMass)
{
    // A thick element (h = le, Phi = 3.12) of steel: rigid motions draw no
    // force, the matrices are symmetric, and a rigid translation moves the
    // element's mass rho b h le exactly as far as rounding lets it.
    const SectionConstants s = sectionConstants(0.05, 0.02, kSteel);
    const ShearConstants shear = shearConstants(0.02, kSteel.poissonRatio);
    ElementMatrices e;
    timoshenkoElement(0.02, s, shear, e);
    const double motions[2][4] = {{1, 0, 1, 0}, {0, 1, 1, 1}};
    for (const auto& u : motions) {
        for (int r = 1; r <= 4; ++r) {
            double force = 0.0;
            for (int c = 1; c <= 4; ++c) force += at(e.stiffness.data(), 4, r, c) * u[c - 1];
            EXPECT_NEAR(force, 0.0, 1e-15 * at(e.stiffness.data(), 4, 1, 1)) << "row " << r;
        }
    }
    double translation = 0.0;
    for (int r = 1; r <= 3; r += 2) {
        for (int c = 1; c <= 3; c += 2) translation += at(e.mass.data(), 4, r, c);
    }
    EXPECT_NEAR(translation, elementFactors(0.02, s).mass, 1e-15);
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c) {
            EXPECT_EQ(at(e.stiffness.data(), 4, r, c), at(e.stiffness.data(), 4, c, r));
            EXPECT_EQ(at(e.mass.data(), 4, r, c), at(e.mass.data(), 4, c, r));
        }
    }
}

TEST(TimoshenkoReferenceTest, FrequencyEquationAndTransferMatricesAgree)
{
    // The two references, each written apart, on one thick uniform beam.
    const BeamMillimetres beam = uniform(100, 20, 20);
    const SteppedTimoshenko stepped = reference(beam, kSteel);
    UniformTimoshenko whole = stepped.segments.front();
    whole.length = stepped.length;
    const std::vector<double> huang = huangFrequencies(whole, 3);
    const std::vector<double> transfer = transferFrequencies(stepped, 3);
    ASSERT_EQ(huang.size(), 3U);
    ASSERT_EQ(transfer.size(), 3U);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(transfer[k], huang[k], 1e-9 * huang[k]) << "mode " << k + 1;
}

// One element per segment leaves a discretisation error that grows with
// the mode and the thickness: f1 and f2 within 0.3 %, f3 within 1.5 % of the
// exact frequencies from L / H = 4 up. Below that the element is too thick
// for its length (le = H / 2 at L / H = 4): at L / H = 2, f2 is 0.46 % and f3
// 1.95 % high, as a refined mesh of the same element also shows.
TEST(TimoshenkoTest, UniformBeamsAgainstTheFrequencyEquation)
{
    struct Case {
        double ratio;
        std::array<double, 3> tolerance;
    };
    const Case cases[] = {{2, {0.0005, 0.005, 0.02}},   {4, {0.003, 0.003, 0.015}},  {5, {0.003, 0.003, 0.015}},
                          {10, {0.003, 0.003, 0.015}}, {20, {0.003, 0.003, 0.015}}, {100, {0.003, 0.003, 0.015}}};
    for (const NamedMaterial& named : namedMaterials()) {
        for (const Case& c : cases) {
            const BeamMillimetres beam = uniform(1000, 40, 1000 / c.ratio);
            UniformTimoshenko exact = rectangularSection(0.04, 1.0 / c.ratio, named.material);
            exact.length = 1.0;
            const std::vector<double> expected = huangFrequencies(exact, 3);
            ASSERT_EQ(expected.size(), 3U);
            const BeamAnalysis result = analysed(beam, BeamTheory::timoshenko, named.material);
            ASSERT_EQ(result.status, AnalysisStatus::ok);
            for (int k = 0; k < 3; ++k) {
                // The element is stiffer than the beam: never below.
                EXPECT_GT(result.modes[k].frequency, expected[k]);
                EXPECT_NEAR(result.modes[k].frequency / expected[k], 1.0, c.tolerance[k])
                    << named.name << ", L/H " << c.ratio << ", mode " << k + 1;
            }
        }
    }
}

TEST(TimoshenkoTest, SteppedBeamsAgainstTransferMatrices)
{
    struct Case {
        BeamMillimetres beam;
        Material material;
    };
    const Case cases[] = {
        {{200, 30, {40, 36, 32, 28, 24, 20, 16, 12}}, kSteel},                 // thick, tapering
        {{300, 20, {10, 10, 30, 30, 30, 30, 10, 10}}, Material{68.9, 2700.0, 0.33}}, // thick middle
        {{1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}}, kSteel},               // slender
    };
    for (const Case& c : cases) {
        const std::vector<double> expected = transferFrequencies(reference(c.beam, c.material), 3);
        ASSERT_EQ(expected.size(), 3U);
        const BeamAnalysis result = analysed(c.beam, BeamTheory::timoshenko, c.material);
        ASSERT_EQ(result.status, AnalysisStatus::ok);
        const double tolerance[] = {0.003, 0.003, 0.015};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(result.modes[k].frequency / expected[k], 1.0, tolerance[k])
                << "L " << c.beam.length << ", mode " << k + 1;
        }
    }
}

TEST(TimoshenkoTest, SlenderBeamsGiveTheBendingResult)
{
    // At L / H of 100 and more, shear and rotary inertia move no reported
    // frequency by 0.2 %.
    const BeamMillimetres beams[] = {uniform(1000, 50, 10), uniform(2000, 30, 10),
                                     BeamMillimetres{3000, 80, {30, 28, 26, 24, 20, 16, 12, 10}}};
    for (const BeamMillimetres& beam : beams) {
        const BeamAnalysis bending = analysed(beam, BeamTheory::eulerBernoulli);
        const BeamAnalysis shear = analysed(beam, BeamTheory::timoshenko);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(shear.modes[k].frequency / bending.modes[k].frequency, 1.0, 0.002)
                << "L " << beam.length << ", mode " << k + 1;
        }
    }
}

TEST(TimoshenkoTest, APoissonRatioOutsideItsRangeIsABrokenBeam)
{
    // Only the theory that reads nu refuses it.
    const BeamMillimetres beam = uniform(500, 20, 10);
    for (const double nu : {-1.0, 0.51, std::nan("")}) {
        const Material material{206.0, 7900.0, nu};
        EXPECT_EQ(analysed(beam, BeamTheory::timoshenko, material).status, AnalysisStatus::brokenBeam) << nu;
        EXPECT_EQ(analysed(beam, BeamTheory::eulerBernoulli, material).status, AnalysisStatus::ok) << nu;
    }
    EXPECT_EQ(analysed(beam, BeamTheory::timoshenko, Material{206.0, 7900.0, 0.5}).status, AnalysisStatus::ok);
}

} // namespace
} // namespace beam
