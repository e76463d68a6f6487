// Whether a beam is slender enough for the bending-beam model: the ratio of
// its length to its thickest segment against ten, and the reported
// frequencies against the shear-deformable theory's.

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/bending_model_words.hpp"
#include "solve/slenderness.hpp"
#include "tests/timoshenko_reference.hpp"

namespace beam {
namespace {

BeamMillimetres beamOf(double length, std::array<double, kElementCount> thickness)
{
    return BeamMillimetres{length, 50.0, thickness};
}

TEST(SlendernessTest, RatioOfTheLengthToTheThickestSegment)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        BeamMillimetres beam;
        double ratio; // NaN: none
        bool slender;
    };
    const std::vector<Case> cases = {
        // The example beam: 1000 / 12.
        {beamOf(1000.0, {12, 12, 10.5, 10, 8.25, 8, 6, 5}), 1000.0 / 12.0, true},
        // L = 10 mm under 12 mm: analysed at 122 kHz, far from slender.
        {beamOf(10.0, {12, 12, 10.5, 10, 8.25, 8, 6, 5}), 10.0 / 12.0, false},
        // The thickest segment counts wherever it stands, here at the free end.
        {beamOf(150.0, {5, 5, 5, 5, 5, 5, 5, 16}), 150.0 / 16.0, false},
        // Ten times exactly is slender; a hair under is not.
        {beamOf(120.0, {12, 1, 1, 1, 1, 1, 1, 1}), 10.0, true},
        {beamOf(std::nextafter(120.0, 0.0), {12, 1, 1, 1, 1, 1, 1, 1}), std::nextafter(120.0, 0.0) / 12.0, false},
        // No ratio for a beam that is broken: it says so itself.
        {beamOf(10.0, {12, 0, 10.5, 10, 8.25, 8, 6, 5}), std::nan(""), true},
        {beamOf(-10.0, {12, 12, 10.5, 10, 8.25, 8, 6, 5}), std::nan(""), true},
        {beamOf(kInf, {12, 12, 10.5, 10, 8.25, 8, 6, 5}), std::nan(""), true},
        {beamOf(10.0, {12, 12, std::nan(""), 10, 8.25, 8, 6, 5}), std::nan(""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "L = " << c.beam.length << ", H3 = " << c.beam.thickness[2]);
        const Slenderness s = slenderness(c.beam);
        if (std::isnan(c.ratio)) {
            EXPECT_TRUE(std::isnan(s.ratio)) << s.ratio;
        } else {
            EXPECT_EQ(s.ratio, c.ratio); // one division: exact
        }
        EXPECT_EQ(s.slender, c.slender);
    }
}

// The check names the modes whose bending frequency lies more than 1 % from
// the shear-deformable theory's; each difference is that of the bending
// model against the exact Timoshenko frequency (Huang's equation) within the
// shear-deformable element's own discretisation error.
TEST(BendingModelCheckTest, ModesBeyondOnePercentOfTheShearDeformableTheory)
{
    struct Case {
        double ratio; // L / H of a uniform steel beam, 1000 x 40 mm
        int modeCount;
        std::uint32_t beyond;
        int firstMode;
        int largestMode;
    };
    const Case cases[] = {
        {5, 3, 0b111, 1, 3},   // 3.1, 20, 41 %
        {10, 3, 0b110, 2, 3},  // 0.8, 5.4, 12 %
        {30, 3, 0b100, 3, 3},  // 0.09, 0.6, 1.4 %
        {50, 3, 0, 0, 0},      // 0.03, 0.2, 0.5 %
        {50, 5, 0b10000, 5, 5}, // a fifth mode 1.3 % off
        {100, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "L/H " << c.ratio << ", " << c.modeCount << " modes");
        BeamMillimetres beam{1000, 40, {}};
        beam.thickness.fill(1000 / c.ratio);
        AnalysisWorkspace workspace;
        BeamAnalysis bending;
        BeamAnalysis shear;
        const AnalysisSettings settings{.modeCount = c.modeCount};
        analyseBeam(beam, settings, workspace, bending);
        const TheoryDifference d = checkBendingModel(beam, settings, bending, workspace, shear);
        EXPECT_EQ(d.modeCount, c.modeCount);
        EXPECT_EQ(d.beyond, c.beyond);
        EXPECT_EQ(d.firstMode, c.firstMode);
        EXPECT_EQ(d.largestMode, c.largestMode);

        UniformTimoshenko exact = rectangularSection(0.04, 1.0 / c.ratio, kSteel);
        exact.length = 1.0;
        const std::vector<double> f = huangFrequencies(exact, 3);
        for (int k = 0; k < 3; ++k) {
            const double expected = bending.modes[k].frequency / f[static_cast<std::size_t>(k)] - 1.0;
            EXPECT_NEAR(d.difference[k], expected, 0.015 * (1.0 + expected)) << "mode " << k + 1;
        }
    }

    // No result, no difference: a segment without thickness.
    BeamMillimetres loose{100, 40, {10, 10, 0, 10, 10, 10, 10, 10}};
    AnalysisWorkspace workspace;
    BeamAnalysis bending;
    BeamAnalysis shear;
    analyseBeam(loose, AnalysisSettings{}, workspace, bending);
    const TheoryDifference d = checkBendingModel(loose, AnalysisSettings{}, bending, workspace, shear);
    EXPECT_EQ(d.beyond, 0U);
    EXPECT_EQ(d.firstMode, 0);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isnan(d.difference[k]));
    EXPECT_EQ(modesBeyondBendingModel(loose, AnalysisSettings{}, bending, workspace), 0U);
}

// The words of one mode beyond, whatever the size of its difference: a stub
// of a beam lies orders of magnitude above the other theory, and its
// percentage is then no whole count of tenths.
TEST(BendingModelCheckTest, WordsOfADifferenceOfAnySize)
{
    struct Case {
        double largest;
        const char* percent;
    };
    const Case cases[] = {
        {0.0139, "1.39 %"}, {0.117, "11.7 %"}, {54.514, "5451.4 %"}, {1e13, "1e+15 %"}, {6.25e50, "6.25e+52 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        TheoryDifference d;
        d.modeCount = 3;
        d.beyond = 0b100;
        d.firstMode = 3;
        d.largestMode = 3;
        d.largest = c.largest;
        d.difference[2] = c.largest;
        EXPECT_EQ(report::bendingModelWords(d), std::string("mode 3 of the bending-beam model lies ") + c.percent +
                                                    " above its frequency with shear deformation and rotary inertia");
    }
}

// The count after the first notices agrees with its number, one beam or many.
TEST(BendingModelCheckTest, WordsOfTheCountAfterTheFirstNotices)
{
    const std::string advice = "; --theory=timoshenko includes shear deformation and rotary inertia";
    EXPECT_EQ(report::moreBeamsWords(1, 6, "beam is", "beams are"), "1 more beam is like that (6 in all)" + advice);
    EXPECT_EQ(report::moreBeamsWords(37, 42, "beam is", "beams are"),
              "37 more beams are like that (42 in all)" + advice);
    EXPECT_EQ(report::moreOutOfRangeWords(1, 6), "1 more beam has an input out of range (6 in all)");
    EXPECT_EQ(report::moreOutOfRangeWords(2, 7), "2 more beams have an input out of range (7 in all)");
}

// Counting the other theory's eigenvalues below the edges of the tolerance
// decides as comparing its frequencies does, mode by mode, on beams of every
// slenderness, material, tip mass and mode count (but where a difference
// lies within rounding of the tolerance itself).
TEST(BendingModelCheckTest, EigenvalueCountsDecideAsTheFrequenciesDo)
{
    std::mt19937_64 random(20270104);
    const auto within = [&random](double low, double high) {
        return low + (high - low) * static_cast<double>(random() >> 11) * 0x1p-53;
    };
    AnalysisWorkspace workspace;
    BeamAnalysis bending;
    BeamAnalysis shear;
    int beyond = 0;
    for (int n = 0; n < 3000; ++n) {
        BeamMillimetres beam{within(100, 3000), within(5, 200), {}};
        const double thickest = beam.length / within(3, 300);
        for (double& h : beam.thickness) h = thickest * within(0.1, 1.0);
        const NamedMaterial& named = namedMaterials()[static_cast<std::size_t>(n) % namedMaterials().size()];
        const AnalysisSettings settings{.modeCount = 1 + n % 16, .material = named.material,
                                        .tipMass = n % 3 == 0 ? within(0.0, 5.0) : 0.0};
        analyseBeam(beam, settings, workspace, bending);
        if (bending.status != AnalysisStatus::ok) continue;
        const TheoryDifference d = checkBendingModel(beam, settings, bending, workspace, shear);
        const std::uint32_t counted = modesBeyondBendingModel(beam, settings, bending, workspace);
        for (int k = 0; k < settings.modeCount; ++k) {
            if (std::fabs(std::fabs(d.difference[k]) - kTheoryTolerance) < 1e-9) continue;
            EXPECT_EQ(counted >> k & 1U, d.beyond >> k & 1U)
                << "L " << beam.length << ", mode " << k + 1 << ", difference " << d.difference[k];
        }
        beyond += d.beyond != 0 ? 1 : 0;
    }
    EXPECT_GT(beyond, 200); // both kinds of beam, many of each
    EXPECT_LT(beyond, 2500);
}

} // namespace
} // namespace beam
