// The exact derivatives of each reported frequency: against differences of
// the analysis's own frequencies, against the scaling laws of the model, and
// for a mode that is no result.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "solve/beam_analysis.hpp"

namespace beam {
namespace {

const BeamMillimetres kExample{1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}};

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

BeamAnalysis analysed(const BeamMillimetres& beam, bool sensitivities, Material material = kSteel)
{
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    analyseBeam(beam, AnalysisSettings{.modeCount = 3, .material = material, .sensitivities = sensitivities},
                workspace, result);
    return result;
}

double frequency(const BeamMillimetres& beam, int mode)
{
    return analysed(beam, false).modes[static_cast<std::size_t>(mode)].frequency;
}

// df/dH_j by differences of the analysis's frequencies: the fourth-order
// central formula, whose truncation error is far below the rounding of the
// frequencies at a step of 1e-3 mm.
double differencedSlope(const BeamMillimetres& beam, int mode, int segment, double step)
{
    const auto at = [&](double offset) {
        BeamMillimetres moved = beam;
        moved.thickness[static_cast<std::size_t>(segment)] += offset;
        return frequency(moved, mode);
    };
    return (8.0 * (at(step) - at(-step)) - (at(2.0 * step) - at(-2.0 * step))) / (12.0 * step);
}

TEST(FrequencySensitivityTest, ExampleBeamMatchesAModelWrittenApart)
{
    // df1/dH of the example beam, Hz per mm, from a model written apart from
    // this program.
    constexpr std::array<double, kElementCount> kExpected{0.538, 0.345, 0.335, 0.180, 0.109, -0.094, -0.250, -0.456};
    const BeamAnalysis result = analysed(kExample, true);
    ASSERT_EQ(result.status, AnalysisStatus::ok);
    for (std::size_t j = 0; j < kExpected.size(); ++j) {
        EXPECT_NEAR(result.sensitivities[0].thickness[j], kExpected[j], 1e-3) << "H" << j + 1;
    }
}

// Within `tolerance` of the differences, relative to the largest entry of
// the mode's row.
void expectSlopesAgree(const BeamMillimetres& beam, double tolerance)
{
    const BeamAnalysis result = analysed(beam, true);
    ASSERT_EQ(result.status, AnalysisStatus::ok);
    for (int k = 0; k < 3; ++k) {
        const ModeSensitivity& s = result.sensitivities[static_cast<std::size_t>(k)];
        double largest = 0.0;
        for (const double d : s.thickness) largest = std::fmax(largest, std::fabs(d));
        for (int j = 0; j < kElementCount; ++j) {
            EXPECT_NEAR(s.thickness[static_cast<std::size_t>(j)], differencedSlope(beam, k, j, 1e-3),
                        tolerance * largest)
                << "mode " << k + 1 << ", H" << j + 1 << ", L " << beam.length << ", b " << beam.width;
        }
    }
}

TEST(FrequencySensitivityTest, AgreesWithDifferencesOfTheFrequencies)
{
    expectSlopesAgree(kExample, 1e-6);

    std::mt19937_64 random(20261221);
    std::uniform_real_distribution<double> length(300.0, 3000.0);
    std::uniform_real_distribution<double> width(10.0, 200.0);
    std::uniform_real_distribution<double> thickness(2.0, 30.0);
    for (int n = 0; n < 40; ++n) {
        BeamMillimetres beam{length(random), width(random), {}};
        for (double& h : beam.thickness) h = thickness(random);
        expectSlopesAgree(beam, 1e-4);
    }
}

TEST(FrequencySensitivityTest, LengthWidthAndMaterialFollowTheScalingLaws)
{
    for (const NamedMaterial& named : namedMaterials()) {
        const BeamAnalysis result = analysed(kExample, true, named.material);
        for (int k = 0; k < 3; ++k) {
            const double f = result.modes[static_cast<std::size_t>(k)].frequency;
            const ModeSensitivity& s = result.sensitivities[static_cast<std::size_t>(k)];
            EXPECT_EQ(bits(s.width), bits(0.0));
            EXPECT_NEAR(s.length, -2.0 * f / kExample.length, 1e-12 * std::fabs(s.length));
            EXPECT_NEAR(s.modulus, f / (2.0 * named.material.modulusGpa), 1e-12 * s.modulus);
            EXPECT_NEAR(s.density, -f / (2.0 * named.material.densityKgM3), 1e-12 * std::fabs(s.density));
            // Thickening every segment by the same factor scales f by it:
            // sum of H_j df/dH_j is f.
            double scaled = 0.0;
            for (int j = 0; j < kElementCount; ++j) {
                scaled += kExample.thickness[static_cast<std::size_t>(j)] * s.thickness[static_cast<std::size_t>(j)];
            }
            EXPECT_NEAR(scaled, f, 1e-10 * f) << named.name << ", mode " << k + 1;
            // Per kilogram: the millimetre's slope over the mass of one
            // millimetre of the segment.
            const double massPerMillimetre = named.material.densityKgM3 * (kExample.width / 1000.0) *
                                             (kExample.length / 1000.0 / 8.0) / 1000.0;
            for (int j = 0; j < kElementCount; ++j) {
                EXPECT_NEAR(s.segmentMass[static_cast<std::size_t>(j)],
                            s.thickness[static_cast<std::size_t>(j)] / massPerMillimetre,
                            1e-12 * std::fabs(s.segmentMass[static_cast<std::size_t>(j)]));
            }
        }
    }
}

// The shear-deformable theory: every slope against the fourth-order central
// difference of the frequencies, relative to the largest thickness slope of
// the mode, on thick and slender beams.
TEST(FrequencySensitivityTest, ShearDeformableSlopesAgreeWithDifferences)
{
    struct Case {
        BeamMillimetres beam;
        Material material;
    };
    const Case cases[] = {{{200, 30, {40, 36, 32, 28, 24, 20, 16, 12}}, kSteel},
                          {{300, 20, {10, 10, 30, 30, 30, 30, 10, 10}}, Material{68.9, 2700.0, 0.33}},
                          {kExample, kSteel}};
    for (const Case& c : cases) {
        const auto settings = [&](const Material& material, bool slopes) {
            return AnalysisSettings{
                .modeCount = 3, .material = material, .sensitivities = slopes, .theory = BeamTheory::timoshenko};
        };
        AnalysisWorkspace workspace;
        BeamAnalysis result;
        analyseBeam(c.beam, settings(c.material, true), workspace, result);
        ASSERT_EQ(result.status, AnalysisStatus::ok);
        // f of mode k with the beam or the material moved by `move`.
        const auto differenced = [&](int k, double step, const auto& move) {
            const auto at = [&](double offset) {
                BeamMillimetres beam = c.beam;
                Material material = c.material;
                move(beam, material, offset);
                BeamAnalysis moved;
                analyseBeam(beam, settings(material, false), workspace, moved);
                return moved.modes[static_cast<std::size_t>(k)].frequency;
            };
            return (8.0 * (at(step) - at(-step)) - (at(2.0 * step) - at(-2.0 * step))) / (12.0 * step);
        };
        for (int k = 0; k < 3; ++k) {
            const ModeSensitivity& s = result.sensitivities[static_cast<std::size_t>(k)];
            double largest = 0.0;
            for (const double d : s.thickness) largest = std::fmax(largest, std::fabs(d));
            const double tolerance = 1e-6 * largest;
            for (int j = 0; j < kElementCount; ++j) {
                EXPECT_NEAR(s.thickness[static_cast<std::size_t>(j)],
                            differenced(k, 1e-3,
                                        [j](BeamMillimetres& b, Material&, double d) {
                                            b.thickness[static_cast<std::size_t>(j)] += d;
                                        }),
                            tolerance)
                    << "mode " << k + 1 << ", H" << j + 1 << ", L " << c.beam.length;
            }
            EXPECT_NEAR(s.length,
                        differenced(k, 1e-2, [](BeamMillimetres& b, Material&, double d) { b.length += d; }),
                        tolerance)
                << "mode " << k + 1 << ", L " << c.beam.length;
            EXPECT_EQ(bits(s.width), bits(0.0));
            EXPECT_NEAR(s.width,
                        differenced(k, 1e-2, [](BeamMillimetres& b, Material&, double d) { b.width += d; }),
                        tolerance);
            const double f = result.modes[static_cast<std::size_t>(k)].frequency;
            EXPECT_NEAR(s.modulus, f / (2.0 * c.material.modulusGpa), 1e-12 * s.modulus);
            EXPECT_NEAR(s.modulus,
                        differenced(k, 0.1, [](BeamMillimetres&, Material& m, double d) { m.modulusGpa += d; }),
                        1e-6 * s.modulus);
            EXPECT_NEAR(s.density,
                        differenced(k, 1.0, [](BeamMillimetres&, Material& m, double d) { m.densityKgM3 += d; }),
                        1e-6 * std::fabs(s.density));
        }
    }
}

TEST(FrequencySensitivityTest, AskingChangesNoOtherBitAndANoResultModeHasNone)
{
    const BeamAnalysis plain = analysed(kExample, false);
    const BeamAnalysis asked = analysed(kExample, true);
    EXPECT_EQ(plain.status, asked.status);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bits(plain.modes[static_cast<std::size_t>(k)].frequency),
                  bits(asked.modes[static_cast<std::size_t>(k)].frequency));
    }
    EXPECT_EQ(bits(plain.mass), bits(asked.mass));

    // A segment without thickness: every mode is no result, and its
    // sensitivities are NaN; the status is what it is without them.
    BeamMillimetres loose = kExample;
    loose.thickness[0] = 0.0;
    const BeamAnalysis broken = analysed(loose, true);
    EXPECT_EQ(broken.status, analysed(loose, false).status);
    EXPECT_EQ(broken.status, AnalysisStatus::brokenBeam);
    for (int k = 0; k < 3; ++k) {
        const ModeSensitivity& s = broken.sensitivities[static_cast<std::size_t>(k)];
        EXPECT_TRUE(std::isnan(s.length) && std::isnan(s.width) && std::isnan(s.modulus) && std::isnan(s.density));
        for (int j = 0; j < kElementCount; ++j) {
            EXPECT_TRUE(std::isnan(s.thickness[static_cast<std::size_t>(j)]));
            EXPECT_TRUE(std::isnan(s.segmentMass[static_cast<std::size_t>(j)]));
        }
    }

    // Mode by mode: a segment of 1e-30 mm leaves the two lowest modes no
    // result and the next two results, each with its slopes or none; a
    // density that leaves the mass matrix without a pivot gives no slope
    // at all, not even df/db.
    struct Case {
        BeamMillimetres beam;
        Material material;
        AnalysisStatus status;
        std::uint32_t noResult; // bit k - 1: mode k has no slopes
    };
    BeamMillimetres thin = kExample;
    thin.thickness[4] = 1e-30;
    const Case cases[] = {{thin, kSteel, AnalysisStatus::brokenBeam, 0b0011U},
                          {kExample, Material{206.0, 1e-300}, AnalysisStatus::singularMass, 0b1111U}};
    for (const Case& c : cases) {
        AnalysisWorkspace workspace;
        BeamAnalysis result;
        analyseBeam(c.beam, AnalysisSettings{.modeCount = 4, .material = c.material, .sensitivities = true},
                    workspace, result);
        EXPECT_EQ(result.status, c.status);
        for (int k = 0; k < 4; ++k) {
            const ModeSensitivity& s = result.sensitivities[static_cast<std::size_t>(k)];
            const bool none = (c.noResult >> k & 1U) != 0;
            EXPECT_EQ(std::isnan(s.width), none) << "mode " << k + 1;
            EXPECT_EQ(std::isnan(s.thickness[0]), none) << "mode " << k + 1;
            EXPECT_EQ(std::isnan(s.segmentMass[7]), none) << "mode " << k + 1;
        }
    }
}

} // namespace
} // namespace beam
