// The static response to a tip load: the deflection from the stiffness
// matrix against the beam theory's own integral, and the largest bending
// stress against its formula.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "solve/beam_analysis.hpp"
#include "tests/timoshenko_reference.hpp"

namespace beam {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

BeamAnalysis loaded(const BeamMillimetres& beam, double load, BeamTheory theory = BeamTheory::eulerBernoulli,
                    const Material& material = kSteel)
{
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    analyseBeam(beam,
                AnalysisSettings{.material = material, .theory = theory, .staticLoad = true, .tipLoad = load},
                workspace, result);
    return result;
}

// The unit-load integral of the beam in metres; the shear term only for the
// shear-deformable theory (kappa = 5/6, G = E / (2 (1 + nu))).
double integralDeflectionMm(const BeamMillimetres& beam, double load, BeamTheory theory, const Material& material)
{
    SteppedTimoshenko r;
    r.length = beam.length / 1000.0;
    for (const double h : beam.thickness) {
        UniformTimoshenko s = rectangularSection(beam.width / 1000.0, h / 1000.0, material);
        if (theory == BeamTheory::eulerBernoulli) s.shearStiffness = std::numeric_limits<double>::infinity();
        r.segments.push_back(s);
    }
    return tipDeflection(r, load) * 1000.0;
}

TEST(StaticLoadTest, UniformBeamBendsAsPLCubedOverThreeEI)
{
    struct Case {
        BeamMillimetres beam;
        double load;
        Material material;
    };
    const Case cases[] = {
        {{1000, 50, {10, 10, 10, 10, 10, 10, 10, 10}}, 100.0, kSteel},
        {{300, 20, {4, 4, 4, 4, 4, 4, 4, 4}}, 2.5, Material{68.9, 2700.0, 0.33}},
        {{2500, 120, {30, 30, 30, 30, 30, 30, 30, 30}}, 1e4, Material{110.0, 8530.0, 0.375}},
    };
    for (const Case& c : cases) {
        const double l = c.beam.length / 1000.0;
        const double h = c.beam.thickness[0] / 1000.0;
        const double ei = c.material.modulusGpa * 1e9 * (c.beam.width / 1000.0) * h * h * h / 12.0;
        const double expected = c.load * l * l * l / (3.0 * ei) * 1000.0;
        const BeamAnalysis result = loaded(c.beam, c.load, BeamTheory::eulerBernoulli, c.material);
        EXPECT_NEAR(result.loaded.tipDeflection, expected, 1e-12 * expected) << "L " << c.beam.length;
    }
}

TEST(StaticLoadTest, SteppedBeamsAgainstTheIntegralOfTheirCurvature)
{
    // Both theories; the cubic and the shear-deformable elements are exact
    // for nodal loads, so only rounding separates them from the integral.
    const BeamMillimetres beams[] = {{1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}},
                                     {200, 30, {40, 36, 32, 28, 24, 20, 16, 12}},
                                     {300, 20, {10, 10, 30, 30, 30, 30, 10, 10}}};
    for (const BeamMillimetres& beam : beams) {
        for (const BeamTheory theory : {BeamTheory::eulerBernoulli, BeamTheory::timoshenko}) {
            const double expected = integralDeflectionMm(beam, 50.0, theory, kSteel);
            const BeamAnalysis result = loaded(beam, 50.0, theory);
            EXPECT_NEAR(result.loaded.tipDeflection, expected, 1e-11 * expected)
                << "L " << beam.length << ", " << theoryWord(theory);
        }
    }
}

TEST(StaticLoadTest, LargestStressAndItsSegment)
{
    // sigma_j = 6 P (L - (j - 1) L / 8) / (b H_j^2) at each segment's clamped end.
    struct Case {
        BeamMillimetres beam;
        int segment;
    };
    const Case cases[] = {
        {{1000, 50, {10, 10, 10, 10, 10, 10, 10, 10}}, 1},
        {{1000, 50, {20, 20, 20, 20, 5, 5, 5, 5}}, 5},
        {{800, 40, {12, 12, 10.5, 10, 8.25, 8, 6, 2}}, 8},
    };
    for (const Case& c : cases) {
        const double load = 120.0;
        const BeamAnalysis result = loaded(c.beam, load);
        const int j = c.segment;
        const double h = c.beam.thickness[static_cast<std::size_t>(j - 1)] / 1000.0;
        const double arm = c.beam.length / 1000.0 * (1.0 - (j - 1) / 8.0);
        const double expected = 6.0 * load * arm / (c.beam.width / 1000.0 * h * h) / 1e6;
        EXPECT_EQ(result.loaded.maxStressSegment, j);
        EXPECT_NEAR(result.loaded.maxStress, expected, 1e-13 * expected);
    }
}

TEST(StaticLoadTest, DeflectionSlopesAgainstDifferences)
{
    // The fourth-order central difference at a step of 1e-3 mm, relative to
    // the largest slope, for both theories; the stresses per segment with them.
    const BeamMillimetres beams[] = {{1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}},
                                     {200, 30, {40, 36, 32, 28, 24, 20, 16, 12}}};
    for (const BeamMillimetres& beam : beams) {
        for (const BeamTheory theory : {BeamTheory::eulerBernoulli, BeamTheory::timoshenko}) {
            const AnalysisSettings settings{
                .sensitivities = true, .theory = theory, .staticLoad = true, .tipLoad = 80.0};
            AnalysisWorkspace workspace;
            BeamAnalysis result;
            analyseBeam(beam, settings, workspace, result);
            const auto deflection = [&](int j, double offset) {
                BeamMillimetres moved = beam;
                moved.thickness[static_cast<std::size_t>(j)] += offset;
                BeamAnalysis r;
                analyseBeam(moved, settings, workspace, r);
                return r.loaded.tipDeflection;
            };
            double largest = 0.0;
            for (const double d : result.loaded.deflectionSlope) largest = std::fmax(largest, std::fabs(d));
            for (int j = 0; j < kElementCount; ++j) {
                const double step = 1e-3;
                const double expected = (8.0 * (deflection(j, step) - deflection(j, -step)) -
                                         (deflection(j, 2.0 * step) - deflection(j, -2.0 * step))) /
                                        (12.0 * step);
                EXPECT_NEAR(result.loaded.deflectionSlope[static_cast<std::size_t>(j)], expected, 1e-7 * largest)
                    << "L " << beam.length << ", " << theoryWord(theory) << ", H" << j + 1;
                EXPECT_LT(result.loaded.deflectionSlope[static_cast<std::size_t>(j)], 0.0);
                const double h = beam.thickness[static_cast<std::size_t>(j)] / 1000.0;
                const double stress =
                    6.0 * 80.0 * (beam.length / 1000.0) * (1.0 - j / 8.0) / (beam.width / 1000.0 * h * h) / 1e6;
                EXPECT_NEAR(result.loaded.segmentStress[static_cast<std::size_t>(j)], stress, 1e-13 * stress);
            }
        }
    }
}

TEST(StaticLoadTest, NoLoadNoBeamAndNoOtherBit)
{
    const BeamMillimetres beam{1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}};
    // Without a load nothing bends; asking changes no frequency.
    const BeamAnalysis none = loaded(beam, 0.0);
    EXPECT_EQ(bits(none.loaded.tipDeflection), bits(0.0));
    EXPECT_EQ(bits(none.loaded.maxStress), bits(0.0));
    EXPECT_EQ(none.loaded.maxStressSegment, 1);
    AnalysisWorkspace workspace;
    BeamAnalysis plain;
    analyseBeam(beam, AnalysisSettings{}, workspace, plain);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(plain.modes[k].frequency), bits(none.modes[k].frequency));

    // A load of -0 N is no load either: nothing has a sign.
    const BeamAnalysis negativeZero = loaded(beam, -0.0);
    EXPECT_EQ(bits(negativeZero.loaded.tipDeflection), bits(0.0));
    EXPECT_EQ(bits(negativeZero.loaded.maxStress), bits(0.0));
    for (const double stress : negativeZero.loaded.segmentStress) EXPECT_EQ(bits(stress), bits(0.0));

    // A beam without a segment, or a load that is no number of zero or
    // more, has no response, and the beam no result: it is broken, as with a
    // tip mass that is none.
    BeamMillimetres loose = beam;
    loose.thickness[3] = 0.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const BeamAnalysis& r : {loaded(loose, 10.0), loaded(beam, -1.0), loaded(beam, nan),
                                  loaded(beam, std::numeric_limits<double>::infinity())}) {
        EXPECT_TRUE(std::isnan(r.loaded.tipDeflection));
        EXPECT_TRUE(std::isnan(r.loaded.maxStress));
        EXPECT_EQ(r.loaded.maxStressSegment, 0);
        EXPECT_EQ(r.status, AnalysisStatus::brokenBeam);
        EXPECT_EQ(r.brokenCause, BrokenCause::dimension);
        EXPECT_EQ(r.rangeInput, kNoInput);
    }
}

TEST(StaticLoadTest, AResponseBeyondTheRangeOfADoubleIsNamedBeforeAnAnalysisToo)
{
    // 1e308 N overflows the stress at 6 P L, the largest double the
    // deflection as well; 1e200 N neither. The check a design makes before it
    // searches (the model and the response, no eigenvalues) names the input
    // the analysis names, in both theories, and only when a response is
    // asked for.
    const BeamMillimetres beam{1000, 50, {10, 10, 10, 10, 10, 10, 10, 10}};
    for (const BeamTheory theory : {BeamTheory::eulerBernoulli, BeamTheory::timoshenko}) {
        for (const double load : {1e308, std::numeric_limits<double>::max(), 1e200}) {
            SCOPED_TRACE(::testing::Message() << theoryWord(theory) << ", " << load << " N");
            AnalysisSettings settings{.sensitivities = true, .theory = theory, .staticLoad = true, .tipLoad = load};
            AnalysisWorkspace workspace;
            BeamAnalysis result;
            analyseBeam(beam, settings, workspace, result);
            const bool beyond = load >= 1e308;
            EXPECT_EQ(result.status, beyond ? AnalysisStatus::brokenBeam : AnalysisStatus::ok);
            EXPECT_EQ(result.rangeInput, beyond ? kTipLoadInput : kNoInput);
            EXPECT_EQ(outOfRangeInput(beam, settings, workspace), result.rangeInput);
            settings.staticLoad = false;
            EXPECT_EQ(outOfRangeInput(beam, settings, workspace), kNoInput);
        }
    }
}

} // namespace
} // namespace beam
