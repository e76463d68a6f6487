// The one analysis both executables call: its statuses, the number of modes
// it reports, and that a workspace carries nothing from one beam to the next
// or from one thread to another.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "solve/beam_analysis.hpp"

namespace beam {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

BeamMillimetres beam(double length, double width, std::array<double, kElementCount> thickness)
{
    return {length, width, thickness};
}

const BeamMillimetres kStepped = beam(1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5});

// Every bit of what an analysis reports.
void expectSameAnalysis(const BeamAnalysis& a, const BeamAnalysis& b)
{
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.luStatus, b.luStatus);
    EXPECT_EQ(a.conditionCode, b.conditionCode);
    EXPECT_EQ(a.modeCount, b.modeCount);
    EXPECT_EQ(a.brokenModes, b.brokenModes);
    for (int i = 0; i < kReducedOrder; ++i) {
        EXPECT_EQ(bits(a.realParts[i]), bits(b.realParts[i])) << "eigenvalue " << i + 1;
        EXPECT_EQ(bits(a.imagParts[i]), bits(b.imagParts[i])) << "eigenvalue " << i + 1;
    }
    for (int k = 0; k < a.modeCount && k < b.modeCount; ++k) {
        EXPECT_EQ(a.modes[k].ordinal, b.modes[k].ordinal);
        EXPECT_EQ(bits(a.modes[k].frequency), bits(b.modes[k].frequency)) << "mode " << k + 1;
        for (int j = 0; j < kElementCount; ++j) {
            EXPECT_EQ(bits(a.modes[k].shape[j]), bits(b.modes[k].shape[j])) << "mode " << k + 1;
        }
    }
}

TEST(BeamAnalysisTest, StatusOfEachKindOfBeam)
{
    struct Case {
        const char* name;
        BeamMillimetres beam;
        AnalysisStatus status;
        int luStatus;
        std::uint32_t brokenModes;
        BrokenCause cause;
    };
    constexpr auto dimension = BrokenCause::dimension;
    const Case cases[] = {
        {"the stepped beam of the example", kStepped, AnalysisStatus::ok, 0, 0, BrokenCause::none},
        {"element 8 a millionth of a micrometre thick: no pivot at step 15",
         beam(1000, 50, {10, 10, 10, 10, 10, 10, 10, 1e-12}), AnalysisStatus::singularMass, 15, 0,
         BrokenCause::none},
        // A dimension that is no dimension comes before what the solvers say.
        {"element 8 without thickness, no pivot at step 15", beam(1000, 50, {10, 10, 10, 10, 10, 10, 10, 0}),
         AnalysisStatus::brokenBeam, 15, 0b111, dimension},
        {"zero width, no pivot at step 1", beam(1000, 0, {10, 10, 10, 10, 10, 10, 10, 10}),
         AnalysisStatus::brokenBeam, 1, 0b111, dimension},
        {"element 4 without thickness", beam(1000, 50, {10, 10, 10, 0, 10, 10, 10, 10}),
         AnalysisStatus::brokenBeam, 0, 0b111, dimension},
        {"a negative thickness", beam(1000, 50, {-10, 10, 10, 10, 10, 10, 10, 10}), AnalysisStatus::brokenBeam, 0,
         0b111, dimension},
        {"a negative length", beam(-1000, 50, {10, 10, 10, 10, 10, 10, 10, 10}), AnalysisStatus::brokenBeam, 0,
         0b111, dimension},
        {"a NaN thickness, no pivot at step 9", beam(1000, 50, {10, 10, 10, 10, 10, kNaN, 10, 10}),
         AnalysisStatus::brokenBeam, 9, 0b111, dimension},
        {"an infinite width, no pivot at step 2", beam(1000, kInf, {10, 10, 10, 10, 10, 10, 10, 10}),
         AnalysisStatus::brokenBeam, 2, 0b111, dimension},
        {"a width that is zero in metres", beam(1000, 4.9e-324, {10, 10, 10, 10, 10, 10, 10, 10}),
         AnalysisStatus::brokenBeam, 1, 0b111, dimension},
        // Positive dimensions whose modes are none.
        {"element 4 a millionth of a millimetre thick: two loose modes",
         beam(1000, 50, {10, 10, 10, 1e-6, 10, 10, 10, 10}), AnalysisStatus::brokenBeam, 0, 0b011,
         BrokenCause::modes},
        // The largest double is what a typed value beyond the range of a
        // double becomes: no dimension, whatever its modes.
        {"the largest double as length", beam(std::numeric_limits<double>::max(), 50, {10, 10, 10, 10, 10, 10, 10, 10}),
         AnalysisStatus::brokenBeam, 0, 0b111, dimension},
        {"the largest negative double as width, no pivot at step 2",
         beam(1000, -std::numeric_limits<double>::max(), {10, 10, 10, 10, 10, 10, 10, 10}),
         AnalysisStatus::brokenBeam, 2, 0b111, dimension},
    };
    AnalysisWorkspace workspace;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeamAnalysis result;
        analyseBeam(c.beam, AnalysisSettings{.modeCount = 3}, workspace, result);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.luStatus, c.luStatus);
        // eigrg runs on what leqlud left; only a solved beam must converge.
        if (c.luStatus == 0) {
            EXPECT_EQ(result.conditionCode, 0);
        }
        EXPECT_EQ(result.brokenModes, c.brokenModes);
        EXPECT_EQ(result.brokenCause, c.cause);
        if (c.status == AnalysisStatus::singularMass) {
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isnan(result.modes[k].frequency));
        }
    }

    // A thickness beyond range leaves eigrg without convergence; the beam is
    // still no beam, and says so before what the solver says.
    BeamAnalysis result;
    analyseBeam(beam(1000, 50, {std::numeric_limits<double>::max(), 10, 10, 10, 10, 10, 10, 10}),
                AnalysisSettings{.modeCount = 3}, workspace, result);
    EXPECT_EQ(result.conditionCode, 20000);
    EXPECT_EQ(result.status, AnalysisStatus::brokenBeam);
    EXPECT_EQ(result.brokenModes, 0b111u);
    EXPECT_EQ(result.brokenCause, dimension);
}

// Inputs that are each a positive finite number, but whose products or sums
// leave the range of a double (the mass, an entry of the stiffness, mass or
// dynamic matrix, a slope): a broken beam, whatever the solvers made of it,
// with the input that moves the quantity farthest from an ordinary beam's
// named; the same beam without the slopes keeps its result where only a
// slope overflows. Nothing finite is lost: the mass stays as computed.
TEST(BeamAnalysisTest, AQuantityBeyondTheRangeOfADoubleIsABrokenBeamThatNamesTheInput)
{
    struct Case {
        const char* name;
        BeamMillimetres beam;
        Material material;
        bool slopes;
        int input;
        double tipLoad = 0.0; // N; 0: no static load
    };
    const Material steel = kSteel;
    const auto material = [](double modulusGpa, double densityKgM3) { return Material{modulusGpa, densityKgM3}; };
    const Case cases[] = {
        {"a width of 1e308 mm: the mass is infinite", beam(1000, 1e308, {12, 12, 10, 10, 8, 8, 6, 5}), steel, false,
         kWidthInput},
        {"H3 of 1e200 mm: its stiffness, as H3 cubed", beam(1000, 50, {10, 10, 1e200, 10, 10, 10, 10, 10}), steel,
         false, kFirstThicknessInput + 2},
        {"a length of 1e-300 mm: the stiffness, over le cubed", beam(1e-300, 50, {10, 10, 10, 10, 10, 10, 10, 10}),
         steel, false, kLengthInput},
        {"E of 1e300 GPa: E in pascals is infinite", beam(1000, 50, {10, 10, 10, 10, 10, 10, 10, 10}),
         material(1e300, 7900), false, kModulusInput},
        {"eight finite element masses whose sum is not", beam(1000, 1000, {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}),
         material(206, 1.7e308), false, kDensityInput},
        {"b and every H 1e200 mm: the products", beam(1000, 1e200, {1e200, 1e200, 1e200, 1e200, 1e200, 1e200, 1e200,
                                                                    1e200}),
         steel, false, kFirstThicknessInput},
        {"short and stiff: the dynamic matrix M^-1 K", beam(10, 50, {10, 10, 10, 10, 10, 10, 10, 10}),
         material(1e299, 7900), false, kModulusInput},
        {"a slope of the frequency by rho", beam(1000, 2.6114147e293, {12, 12, 10.5, 10, 8.25, 8, 6, 5}),
         material(1.3861807831156065e-172, 8.360187706974344e-265), true, kDensityInput},
        {"a tip load of 1e308 N: its moment at the clamp, and the stress",
         beam(1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}), steel, true, kTipLoadInput, 1e308},
    };
    AnalysisWorkspace workspace;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeamAnalysis result;
        analyseBeam(c.beam,
                    AnalysisSettings{.modeCount = 3, .material = c.material, .sensitivities = c.slopes,
                                     .staticLoad = c.tipLoad > 0.0, .tipLoad = c.tipLoad},
                    workspace, result);
        EXPECT_EQ(result.status, AnalysisStatus::brokenBeam);
        EXPECT_EQ(result.brokenCause, BrokenCause::dimension);
        EXPECT_EQ(result.brokenModes, 0b111u);
        EXPECT_EQ(result.rangeInput, c.input);
        for (int k = 0; k < 3 && c.slopes; ++k) EXPECT_TRUE(std::isnan(result.sensitivities[k].density));
        if (c.slopes) {
            analyseBeam(c.beam, AnalysisSettings{.modeCount = 3, .material = c.material}, workspace, result);
            EXPECT_EQ(result.status, AnalysisStatus::ok);
            EXPECT_EQ(result.rangeInput, kNoInput);
        }
        if (c.tipLoad > 0.0) {
            // A millionth of the load: the response in range, the beam sound.
            analyseBeam(c.beam, AnalysisSettings{.modeCount = 3, .staticLoad = true, .tipLoad = c.tipLoad * 1e-6},
                        workspace, result);
            EXPECT_EQ(result.status, AnalysisStatus::ok);
            EXPECT_TRUE(std::isfinite(result.loaded.maxStress));
        }
    }

    // What was broken before keeps its cause, without an input to blame;
    // a sound beam has none either.
    BeamAnalysis result;
    analyseBeam(beam(1000, -50, {10, 10, 10, 10, 10, 10, 10, 10}), AnalysisSettings{}, workspace, result);
    EXPECT_EQ(result.brokenCause, BrokenCause::dimension);
    EXPECT_EQ(result.rangeInput, kNoInput);
    analyseBeam(kStepped, AnalysisSettings{.sensitivities = true}, workspace, result);
    EXPECT_EQ(result.status, AnalysisStatus::ok);
    EXPECT_EQ(result.rangeInput, kNoInput);
}

// The input a failed analysis is to blame on: the one beyond the range, or
// the one of extreme value whose ordinary value gives the beam a result;
// none for a beam that fails by its shape, and none that an ordinary beam
// shares (aluminium's modulus beside a thin segment).
TEST(BeamAnalysisTest, AFailedAnalysisNamesTheInputThatAloneKeepsItFromAResult)
{
    struct Case {
        const char* name;
        BeamMillimetres beam;
        AnalysisSettings settings;
        AnalysisStatus status;
        int input;
    };
    const BeamMillimetres stepped = beam(1000, 50, {12, 12, 10, 10, 8, 8, 6, 5});
    const BeamMillimetres thin = beam(1000, 50, {1e-5, 12, 10, 10, 8, 8, 6, 5});
    const Material aluminium{68.9, 2700, 0.33};
    const Case cases[] = {
        {"a sound beam", stepped, AnalysisSettings{}, AnalysisStatus::ok, kNoInput},
        {"a width of 1e308 mm: the mass", beam(1000, 1e308, {12, 12, 10, 10, 8, 8, 6, 5}), AnalysisSettings{},
         AnalysisStatus::brokenBeam, kWidthInput},
        {"E of 1e200 GPa: the iteration's squares overflow", stepped,
         AnalysisSettings{.material = Material{1e200, 7900, 0.3}}, AnalysisStatus::noConvergence, kModulusInput},
        {"E of 1e-172 GPa: they underflow", stepped, AnalysisSettings{.material = Material{1e-172, 7900, 0.3}},
         AnalysisStatus::noConvergence, kModulusInput},
        {"rho of 1e-300 kg/m^3: no usable pivot of the mass", stepped,
         AnalysisSettings{.material = Material{206, 1e-300, 0.3}}, AnalysisStatus::singularMass, kDensityInput},
        {"a tip mass of 1e30 kg: f1 within rounding of zero", stepped, AnalysisSettings{.tipMass = 1e30},
         AnalysisStatus::brokenBeam, kTipMassInput},
        {"a thin segment beside thick ones", thin, AnalysisSettings{}, AnalysisStatus::brokenBeam, kNoInput},
        {"a thin segment of aluminium", thin, AnalysisSettings{.material = aluminium}, AnalysisStatus::brokenBeam,
         kNoInput},
        {"a thin segment with a tip mass", thin, AnalysisSettings{.tipMass = 2}, AnalysisStatus::brokenBeam, kNoInput},
        {"a segment without thickness", beam(1000, 50, {0, 12, 10, 10, 8, 8, 6, 5}),
         AnalysisSettings{.material = Material{1e200, 7900, 0.3}}, AnalysisStatus::brokenBeam, kNoInput},
    };
    AnalysisWorkspace workspace;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeamAnalysis result;
        BeamAnalysis trial;
        analyseBeam(c.beam, c.settings, workspace, result);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(failedAnalysisInput(c.beam, c.settings, result, workspace, trial), c.input);
    }
}

// The rule that tells an eigenvalue from rounding noise keeps every sound
// beam of the working range a result, with room to spare, and a segment
// without thickness makes a broken beam whatever the other values.
TEST(BeamAnalysisTest, SoundBeamsOfTheWholeRangeStayResultsAndAMissingSegmentNever)
{
    // A fixed sequence of beams: lengths 100 .. 3000 mm, widths 5 .. 200 mm,
    // thicknesses 1 .. 120 mm, and every third one at the corners of that
    // range with thickness ratios of 120 : 1.
    std::mt19937_64 random(20261220);
    const auto within = [&random](double low, double high) {
        return low + (high - low) * static_cast<double>(random() >> 11) * 0x1p-53;
    };
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    for (int i = 0; i < 300; ++i) {
        BeamMillimetres sound{within(100, 3000), within(5, 200), {}};
        for (double& h : sound.thickness) h = within(1, 120);
        if (i % 3 == 0) {
            sound.length = random() % 2 == 0 ? 100 : 3000;
            sound.width = random() % 2 == 0 ? 5 : 200;
            for (double& h : sound.thickness) h = random() % 2 == 0 ? 1 : 120;
        }
        SCOPED_TRACE(testing::Message() << "beam " << i << ": L " << sound.length << ", b " << sound.width);
        analyseBeam(sound, AnalysisSettings{.modeCount = kMaxModeCount}, workspace, result);
        ASSERT_EQ(result.status, AnalysisStatus::ok);
        // The lowest eigenvalue stays ten times above the rounding level.
        EXPECT_GT(result.realParts[static_cast<std::size_t>(result.positions[0] - 1)],
                  10.0 * result.negligibleEigenvalue);

        const int missing = i % kElementCount;
        BeamMillimetres loose = sound;
        loose.thickness[static_cast<std::size_t>(missing)] = i % 2 == 0 ? 0.0 : -0.0;
        analyseBeam(loose, AnalysisSettings{.modeCount = 3}, workspace, result);
        EXPECT_EQ(result.status, AnalysisStatus::brokenBeam) << "element " << missing + 1;
        EXPECT_EQ(result.brokenModes, 0b111u);
        EXPECT_EQ(result.brokenCause, BrokenCause::dimension);
    }
}

TEST(BeamAnalysisTest, MoreModesExtendTheFewerLowestFirst)
{
    AnalysisWorkspace workspace;
    BeamAnalysis three, all;
    analyseBeam(kStepped, AnalysisSettings{.modeCount = 3}, workspace, three);
    analyseBeam(kStepped, AnalysisSettings{.modeCount = kMaxModeCount}, workspace, all);
    ASSERT_EQ(three.modeCount, 3);
    ASSERT_EQ(all.modeCount, 16);
    // The three are the first three of the sixteen, bit for bit.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(three.modes[k].frequency), bits(all.modes[k].frequency));
    for (int k = 1; k < 16; ++k) {
        EXPECT_LT(all.modes[k - 1].frequency, all.modes[k].frequency) << "mode " << k + 1;
        EXPECT_EQ(all.modes[k].ordinal, k + 1);
    }
    EXPECT_EQ(all.status, AnalysisStatus::ok);
}

// A workspace left by a failed beam, and workspaces on many threads at once,
// give every bit a fresh workspace gives.
TEST(BeamAnalysisTest, NothingCarriesOverBetweenBeamsOrThreads)
{
    AnalysisWorkspace fresh;
    BeamAnalysis expected;
    analyseBeam(kStepped, AnalysisSettings{.modeCount = 16}, fresh, expected);

    AnalysisWorkspace used;
    BeamAnalysis ignored, reused;
    analyseBeam(beam(kNaN, -kInf, {0, 0, 0, 0, 0, 0, 0, 0}), AnalysisSettings{.modeCount = 16}, used, ignored);
    analyseBeam(kStepped, AnalysisSettings{.modeCount = 16}, used, reused);
    expectSameAnalysis(reused, expected);

    constexpr int kThreads = 8;
    std::vector<BeamAnalysis> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&results, t] {
            AnalysisWorkspace own;
            for (int repeat = 0; repeat < 200; ++repeat) {
                analyseBeam(kStepped, AnalysisSettings{.modeCount = 16}, own, results[t]);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const BeamAnalysis& result : results) expectSameAnalysis(result, expected);
}

TEST(BrokenModesTest, AnEigenvalueThatIsNotAPositiveRealNumberOrAValueThatIsNotFinite)
{
    struct Case {
        const char* name;
        double real;
        double imag;
        double frequency;
        double deflection;
        bool broken;
        double negligible = 0.0; // the rounding level of the dynamic matrix
    };
    const Case cases[] = {
        {"a positive real eigenvalue", 4.0, 0.0, 0.3, 1.0, false},
        {"the smallest positive double", 4.9e-324, 0.0, 1e-162, 1.0, false},
        {"zero", 0.0, 0.0, 0.0, 1.0, true},
        {"negative zero", -0.0, 0.0, -0.0, 1.0, true},
        {"negative", -4.0, 0.0, kNaN, 1.0, true},
        {"NaN", kNaN, 0.0, kNaN, 1.0, true},
        {"infinite", kInf, 0.0, kInf, 1.0, true},
        {"one of a complex pair", 4.0, 1e-9, 0.3, 1.0, true},
        {"an imaginary part that is NaN", 4.0, kNaN, 0.3, 1.0, true},
        {"a deflection that is NaN", 4.0, 0.0, 0.3, kNaN, true},
        {"a deflection that is infinite", 4.0, 0.0, 0.3, -kInf, true},
        {"just above the rounding level", 4.0, 0.0, 0.3, 1.0, false, 3.9999999999999996},
        {"at the rounding level", 4.0, 0.0, 0.3, 1.0, true, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode 2 at position 7 carries the case; modes 1 and 3 are sound.
        std::array<double, 16> real{}, imag{};
        real.fill(1e10);
        real[6] = c.real;
        imag[6] = c.imag;
        std::array<ModeResult, 3> modes{};
        for (ModeResult& mode : modes) {
            mode.frequency = 0.2;
            mode.shape.fill(0.5);
        }
        modes[1].frequency = c.frequency;
        modes[1].shape[5] = c.deflection;
        const std::array<int, 3> positions{16, 7, 15};
        EXPECT_EQ(brokenModes(modes, positions, real.data(), imag.data(), c.negligible), c.broken ? 0b010u : 0u);
    }
}

// The mass is what the mass matrix moves in a rigid translation: u' M u
// for u = 1 at every deflection and 0 at every rotation, the clamped node
// included. The single-precision coefficients of the mass table make a
// translation move 2 (156 + 54) / 420 of each element's mass, which is
// 1.0000000298 of it in their rounding: 3e-8 relative.
TEST(BeamAnalysisTest, MassIsTheRigidTranslationOfTheMassMatrix)
{
    struct Case {
        BeamMillimetres beam;
        Material material;
    };
    const std::vector<Case> cases = {{kStepped, kSteel},
                                     {beam(300, 20, {30, 25, 20, 15, 10, 8, 6, 4}), Material{68.9, 2700.0}},
                                     {beam(2500, 120, {2, 2, 3, 30, 30, 3, 2, 2}), Material{110.0, 8530.0}}};
    for (const Case& c : cases) {
        AnalysisWorkspace workspace;
        BeamAnalysis result;
        analyseBeam(c.beam, AnalysisSettings{.material = c.material}, workspace, result);

        double sum = 0.0;
        for (const double h : c.beam.thickness) sum += h;
        const double expected = c.material.densityKgM3 * (c.beam.width / 1000.0) * (c.beam.length / 1000.0) *
                                (sum / kElementCount / 1000.0);
        EXPECT_NEAR(result.mass, expected, 1e-14 * expected);

        double moved = 0.0; // u' M u over the global matrix, which the analysis keeps
        for (int col = 1; col <= kGlobalOrder; col += 2) {
            for (int row = 1; row <= kGlobalOrder; row += 2) moved += workspace.mass[(col - 1) * kGlobalOrder + row - 1];
        }
        EXPECT_NEAR(moved, result.mass, 4e-8 * result.mass);
    }
}

} // namespace
} // namespace beam
