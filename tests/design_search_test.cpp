// The design search of optimise/: the designs meet their limits on the
// program's own frequencies, the worked example, the answers that are no
// design, and the words every front end shows.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "inputs/beam_inputs.hpp"
#include "optimise/design_search.hpp"
#include "optimise/design_words.hpp"
#include "optimise/optimality_check.hpp"
#include "tests/design_problems.hpp"

namespace beam {
namespace {

using Profile = std::array<double, kElementCount>;

constexpr Profile kExampleProfile{12, 12, 10.5, 10, 8.25, 8, 6, 5};

using testing::design;
using testing::exampleBeam;
using testing::withBand;
using testing::withLimit;

// The analysis beamvib-batch makes of a profile: the same settings, the
// material of the problem.
BeamAnalysis batchAnalysis(const DesignProblem& problem, const BeamMillimetres& beam, int modes)
{
    AnalysisWorkspace workspace;
    BeamAnalysis analysis;
    AnalysisSettings settings = problem.analysis;
    settings.modeCount = modes;
    analyseBeam(beam, settings, workspace, analysis);
    return analysis;
}

// Every limit, band, bound, fixed segment and the monotone profile hold at
// the design, exactly, on the frequencies analyseBeam gives for it; and
// those are the answer's own, bit for bit.
void expectMeetsEverything(const DesignProblem& p, const DesignAnswer& a)
{
    ASSERT_EQ(a.status, DesignStatus::optimal) << answerText(p, a);
    const BeamAnalysis again = batchAnalysis(p, a.beam, kMaxModeCount);
    ASSERT_EQ(again.status, AnalysisStatus::ok);
    for (int k = 0; k < a.analysis.modeCount; ++k) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(again.modes[static_cast<std::size_t>(k)].frequency),
                  std::bit_cast<std::uint64_t>(a.analysis.modes[static_cast<std::size_t>(k)].frequency));
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(again.mass), std::bit_cast<std::uint64_t>(a.mass));
    const auto f = [&again](int mode) { return again.modes[static_cast<std::size_t>(mode - 1)].frequency; };
    for (int k = 0; k < p.limitCount; ++k) {
        const FrequencyLimit& limit = p.limits[static_cast<std::size_t>(k)];
        if (limit.atLeast) {
            EXPECT_GE(f(limit.mode), limit.hertz) << "f" << limit.mode;
        } else {
            EXPECT_LE(f(limit.mode), limit.hertz) << "f" << limit.mode;
        }
    }
    for (int b = 0; b < p.bandCount; ++b) {
        for (int k = 1; k <= kMaxModeCount; ++k) {
            EXPECT_FALSE(f(k) >= p.bands[static_cast<std::size_t>(b)].low && f(k) <= p.bands[static_cast<std::size_t>(b)].high)
                << "f" << k << " = " << f(k) << " in the band";
        }
    }
    if (p.objective == DesignObjective::maximumFirstFrequency) {
        EXPECT_LE(a.mass, p.massLimit);
    }
    for (std::size_t s = 0; s < a.beam.thickness.size(); ++s) {
        const double h = a.beam.thickness[s];
        if (p.fixed[s]) {
            EXPECT_EQ(h, p.fixedThickness[s]);
        } else {
            EXPECT_GE(h, p.lower[s]);
            EXPECT_LE(h, p.upper[s]);
        }
        if (p.monotone && s > 0) {
            EXPECT_LE(h, a.beam.thickness[s - 1]) << "H" << s + 1;
        }
        if (p.stepRatio > 0 && s > 0) {
            EXPECT_LE(h, p.stepRatio * a.beam.thickness[s - 1]) << "H" << s + 1;
            EXPECT_LE(a.beam.thickness[s - 1], p.stepRatio * h) << "H" << s;
        }
    }
}

TEST(DesignSearch, TheWorkedExampleWeighsThirtyOnePercentLess)
{
    DesignProblem p = withLimit(exampleBeam(), 1, true, 12.274);
    p.hasStart = true;
    p.beam.thickness = kExampleProfile;
    const DesignAnswer a = design(p);
    expectMeetsEverything(p, a);
    // 2.45 kg against the example's 3.54 kg: the hand check of the README.
    EXPECT_NEAR(a.mass, 2.4525, 5e-4);
    EXPECT_NEAR(a.startMass, 7900 * 0.05 * 0.125 * (71.75 / 1000), 1e-12);
    EXPECT_NEAR(1.0 - a.mass / a.startMass, 0.31, 0.005);
    // f1 sits on its limit, the tip segment on its bound, nothing else.
    EXPECT_EQ(activeWords(a), "f1>=12.274 H8>=2");
    EXPECT_EQ(a.beam.thickness[7], 2.0);
    EXPECT_LT(a.analysis.modes[0].frequency - 12.274, 1e-6);
    EXPECT_LE(a.analyses, 100u); // a few milliseconds
}

// The problems of a table, each a kind the search meets: every design meets
// all it was asked.
TEST(DesignSearch, EveryDesignMeetsItsLimitsOnTheProgramsOwnFrequencies)
{
    struct Case {
        const char* name;
        DesignProblem problem;
    };
    DesignProblem monotone = withLimit(exampleBeam(), 1, true, 15);
    monotone.monotone = true;
    DesignProblem fixed = withLimit(exampleBeam(), 1, true, 12);
    fixed.fixed[2] = true;
    fixed.fixedThickness[2] = 20;
    DesignProblem stiffest = exampleBeam();
    stiffest.objective = DesignObjective::maximumFirstFrequency;
    stiffest.massLimit = 3;
    DesignProblem aluminium = withLimit(exampleBeam(), 1, true, 12.274);
    aluminium.analysis.material = findMaterial("aluminium")->material;
    DesignProblem perSegment = withLimit(exampleBeam(), 2, true, 60);
    perSegment.lower[0] = 15;
    perSegment.upper[7] = 3;
    DesignProblem bandMonotone = withBand(withLimit(exampleBeam(), 1, true, 12.274), 45, 60);
    bandMonotone.monotone = true;
    const Case cases[] = {
        {"f1 at least", withLimit(exampleBeam(), 1, true, 20)},
        {"f1 and f2 at most", withLimit(withLimit(exampleBeam(), 1, true, 10), 2, false, 20)},
        {"f3 at least alone", withLimit(exampleBeam(), 3, true, 150)},
        {"monotone", monotone},
        {"a fixed segment", fixed},
        {"highest f1 for 3 kg", stiffest},
        {"aluminium", aluminium},
        {"bounds per segment", perSegment},
        {"a band over f2", withBand(withLimit(exampleBeam(), 1, true, 12), 40, 60)},
        {"a band, monotone", bandMonotone},
        {"two bands", withBand(withBand(withLimit(exampleBeam(), 1, true, 10), 20, 30), 60, 70)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMeetsEverything(c.problem, design(c.problem));
    }
}

// Random beams and targets: one start finds what the best of ten finds,
// within 0.01 % (the goal; BENCHMARKS.md measures it over a thousand).
TEST(DesignSearch, OneStartFindsTheBestOfTen)
{
    std::mt19937_64 random(2026);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 30; ++i) {
        DesignProblem p;
        p.beam.length = 300 + 2700 * unit(random);
        p.beam.width = 10 + 190 * unit(random);
        const double lower = 1 + 4 * unit(random);
        p.lower.fill(lower);
        p.upper.fill(lower * 3 + (40 - lower * 3) * unit(random));
        BeamMillimetres beam{p.beam.length, p.beam.width, {}};
        for (double& h : beam.thickness) h = p.lower[0] + (p.upper[0] - p.lower[0]) * unit(random);
        const BeamAnalysis random3 = batchAnalysis(p, beam, 3);
        if (i % 3 == 2) {
            p.objective = DesignObjective::maximumFirstFrequency;
            p.massLimit = random3.mass * (0.8 + 0.4 * unit(random));
        } else {
            p = withLimit(p, 1, true, random3.modes[0].frequency * (0.6 + 0.6 * unit(random)));
            p.monotone = i % 3 == 1;
        }
        const DesignAnswer one = design(p);
        p.starts = 10;
        const DesignAnswer ten = design(p);
        SCOPED_TRACE(i);
        expectMeetsEverything(p, one);
        ASSERT_EQ(ten.status, DesignStatus::optimal);
        if (p.objective == DesignObjective::minimumMass) {
            EXPECT_LE(one.mass, ten.mass * (1 + 1e-4));
        } else {
            EXPECT_GE(one.analysis.modes[0].frequency, ten.analysis.modes[0].frequency * (1 - 1e-4));
        }
    }
}

// Limits whose lightest profile has several local optima are sought from
// many starts: a limit on a higher mode (f3 >= 376.7 Hz alone came out
// 5.0759 kg with eight starts, 2.1 % heavier), and an at-most limit below
// the lightest profile's frequency, which only mass that lowers it meets
// (f1 <= 0.128 Hz of a long beam came out 27.294 kg with one start, H4
// thick between thin ones, 32 % heavier). Each from the start given; the
// masses are scipy's SLSQP from 22 (12) starts over the model of
// bench/design_reference.py.
TEST(DesignSearch, LimitsWithSeveralLocalOptimaAreSoughtFromManyStarts)
{
    struct Case {
        const char* name;
        BeamMillimetres beam;
        double lower, upper;
        FrequencyLimit limit;
        double mass;
    };
    const Case cases[] = {
        {"f3 at least",
         {838.5364451496138,
          56.92451605391035,
          {18.211298906521584, 21.138482367312072, 24.142596036143857, 8.82287106560015, 23.872131006693355,
           16.532437039507123, 23.781208941531318, 28.51133446605643}},
         2.362265079331979, 34.346906892875076, FrequencyLimit{3, true, 376.72482694495585}, 4.970407545736968},
        {"f1 at most, a heavy tip",
         {2353.739553541157,
          102.67684360089181,
          {23.55813500159145, 4.162870192290445, 11.865055618923801, 16.316401251908644, 4.399628966685787,
           21.56082281805694, 16.18003194522632, 4.073079241784374}},
         2.554314748163273, 28.120527591754488, FrequencyLimit{1, false, 0.12835924071282453}, 20.606834351510887},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignProblem p;
        p.beam = c.beam;
        p.hasStart = true;
        p.lower.fill(c.lower);
        p.upper.fill(c.upper);
        p = withLimit(p, c.limit.mode, c.limit.atLeast, c.limit.hertz);
        const DesignAnswer a = design(p);
        expectMeetsEverything(p, a);
        EXPECT_NEAR(a.mass, c.mass, 1e-6 * a.mass);
    }
}

// A monotone profile under bounds of each segment moves only within the
// bounds its neighbours leave it (H6 here at least H8's 2.9 mm, H4 at most
// H3's 9 mm), and a search that ended where a group of equal segments held
// SLSQP (22 % heavier than ten starts, in the second beam) goes on from
// there: one start is the design of ten, and the active bounds are the
// engineer's own.
TEST(DesignSearch, AMonotoneProfileWithinBoundsOfEachSegment)
{
    struct Case {
        double length, width;
        std::array<double, kElementCount> lower, upper, start;
        double f1;
    };
    const Case cases[] = {
        {471.3223140418782, 190.35103714126973,
         {4.6903294253822185, 4.4616368576383127, 2.5251363768216488, 4.1383934850020188, 4.8943498865090724,
          1.611582577139071, 2.6118770338113051, 2.905048299153671},
         {24.281840114154448, 25.207518689701839, 9.004375941263083, 21.049325742828898, 19.604953628347825,
          8.3597980474857074, 15.421348498724209, 13.151657036605675},
         {24.281840114154448, 5.8887208742228845, 8.6815516839411693, 18.215987028603777, 14.158680636549667,
          8.3597980474857074, 15.421348498724209, 13.151657036605675},
         14.406731359651035},
        {1177.445657400609, 42.93211042887512,
         {3.52476270916801, 1.6886731522240579, 4.7110924293162428, 2.862479895390531, 4.9719802893477993,
          3.7227670934459889, 1.3727709011329012, 4.527576395005827},
         {24.753657558017178, 9.5860251762425133, 23.123781845113641, 16.412190552421293, 30.793103239818347,
          17.543472150106712, 6.6978154142725046, 29.93095534868559},
         {20.438197209755224, 6.721746349350477, 11.351117886531597, 14.357903180258297, 14.487923595209866,
          5.7898459553409261, 5.6571436447291958, 17.59800358577899},
         4.557995367217929},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        DesignProblem p;
        p.beam.length = c.length;
        p.beam.width = c.width;
        p.lower = c.lower;
        p.upper = c.upper;
        p.hasStart = true;
        p.beam.thickness = c.start;
        p.monotone = true;
        p = withLimit(p, 1, true, c.f1);
        const DesignAnswer one = design(p);
        expectMeetsEverything(p, one);
        p.starts = 10;
        const DesignAnswer ten = design(p);
        ASSERT_EQ(ten.status, DesignStatus::optimal);
        EXPECT_LE(one.mass, ten.mass * (1 + 1e-4));
    }

    DesignProblem pinned = withLimit(exampleBeam(), 1, true, 3);
    pinned.lower[7] = 6;
    pinned.monotone = true;
    const DesignAnswer tip = design(pinned);
    expectMeetsEverything(pinned, tip);
    EXPECT_EQ(activeWords(tip), "H8>=6 H1>=H2 H2>=H3 H3>=H4 H4>=H5 H5>=H6 H6>=H7 H7>=H8");
}

// Neighbouring segments within a step ratio: every step kept exactly, as
// written (H_j <= R H_j+1 and H_j+1 <= R H_j), the steps at the ratio named,
// one start as good as ten; R = 1 is the uniform beam, whose f1 the
// cantilever's frequency equation gives (1.8751^2 / 2 pi sqrt(E I / rho A
// L^4), within the 0.01 % of eight elements).
TEST(DesignSearch, NeighbouringSegmentsWithinAStepRatio)
{
    struct Case {
        const char* name;
        double ratio;
        bool monotone;
        const char* active;
    };
    const Case cases[] = {
        {"1.3", 1.3, false, "f1>=12.274 H3/H4<=1.3 H4/H5<=1.3 H5/H6<=1.3 H6/H7<=1.3 H7/H8<=1.3"},
        {"1.1, monotone", 1.1, true, "f1>=12.274 H1/H2<=1.1 H2/H3<=1.1 H3/H4<=1.1 H4/H5<=1.1 H5/H6<=1.1 H6/H7<=1.1 H7/H8<=1.1"},
        {"3, as without", 3, false, "f1>=12.274 H8>=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignProblem p = withLimit(exampleBeam(), 1, true, 12.274);
        p.stepRatio = c.ratio;
        p.monotone = c.monotone;
        const DesignAnswer one = design(p);
        expectMeetsEverything(p, one);
        EXPECT_EQ(activeWords(one), c.active);
        p.starts = 10;
        const DesignAnswer ten = design(p);
        ASSERT_EQ(ten.status, DesignStatus::optimal);
        EXPECT_LE(one.mass, ten.mass * (1 + 1e-4));
    }

    // f1 >= 10 Hz beyond the 9.893 Hz that steps of 1.4 allow this beam
    // (scipy's SLSQP from 32 starts over the model of
    // bench/design_reference.py: 9.892943 Hz): from this start the search
    // of the highest f1 ended with a step at the ratio broken by 4.5e-11
    // mm, no solution, and the design was not-converged.
    DesignProblem beyond = withLimit(exampleBeam(), 1, true, 10);
    beyond.beam = BeamMillimetres{1946.0541, 124.2915, {24.504, 21.967, 27.874, 28.793, 19.503, 29.023, 4.893, 4.881}};
    beyond.hasStart = true;
    beyond.stepRatio = 1.4;
    const DesignAnswer out = design(beyond);
    EXPECT_EQ(out.status, DesignStatus::infeasible);
    EXPECT_NEAR(out.unmet.reach, 9.892943353178511, 1e-6);

    DesignProblem uniform = withLimit(exampleBeam(), 1, true, 12.274);
    uniform.stepRatio = 1;
    const DesignAnswer a = design(uniform);
    expectMeetsEverything(uniform, a);
    for (const double h : a.beam.thickness) EXPECT_EQ(h, a.beam.thickness[0]);
    // f1 = 3.5160 / (2 pi L^2) sqrt(E h^2 / (12 rho)): h for 12.274 Hz.
    const double h = 12.274 * 2 * M_PI * 1.0 * 1.0 / 3.5160 / std::sqrt(206e9 / (12 * 7900)) * 1000;
    EXPECT_NEAR(a.beam.thickness[0], h, 2e-4 * h);
}

// An answer that is no design says what cannot be met and how near the
// bounds come, and shows no profile.
TEST(DesignSearch, WhatCannotBeMetIsNamedWithTheBestValueWithinTheBounds)
{
    struct Case {
        const char* name;
        DesignProblem problem;
        const char* text;
    };
    DesignProblem tooLight = exampleBeam();
    tooLight.objective = DesignObjective::maximumFirstFrequency;
    tooLight.massLimit = 0.5;
    DesignProblem rising = withLimit(exampleBeam(), 1, true, 10);
    rising.monotone = true;
    rising.lower[4] = 35;
    rising.upper[4] = 40;
    DesignProblem narrow = withBand(exampleBeam(), 20, 40);
    narrow.lower.fill(28);
    DesignProblem steep = withLimit(exampleBeam(), 1, true, 10);
    steep.fixed[0] = true;
    steep.fixedThickness[0] = 30;
    steep.upper[1] = 10;
    steep.stepRatio = 2;
    const Case cases[] = {
        {"f1 beyond reach", withLimit(exampleBeam(), 1, true, 60),
         "f1 >= 60 Hz cannot be met: at most 45.600 Hz within 2-30 mm"},
        {"a mass below the lightest profile", tooLight,
         "mass <= 0.5 kg cannot be met: at least 0.790 kg within 2-30 mm"},
        {"two limits that exclude each other", withLimit(withLimit(exampleBeam(), 1, true, 10), 2, false, 12),
         "f2 <= 12 Hz cannot be met with f1 >= 10 Hz: at least 14.947 Hz within 2-30 mm"},
        {"a band nothing clears", narrow,
         "no mode in 20-40 Hz cannot be met: f1 stays in it, from 22.446 to 25.452 Hz, within 28-30 mm"},
        {"a band beyond the gaps", withBand(exampleBeam(), 13, 200),
         "no mode in 13-200 Hz cannot be met: with f2 <= 13 Hz, f3 reaches at most 110.395 Hz within 2-30 mm"},
        {"a monotone profile the bounds forbid", rising,
         "a monotone profile cannot be met: H5 must be at least 35 mm, thicker than a segment before it can be"},
        {"a step the bounds forbid", steep,
         "steps of at most 2 times cannot be met: H1 would have to be at least 30.000 mm and at most 20.000 mm "
         "within the segments' bounds, steps of at most 2 times, H1 = 30 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesignAnswer a = design(c.problem);
        EXPECT_EQ(a.status, DesignStatus::infeasible);
        EXPECT_EQ(answerText(c.problem, a), c.text);
        for (const double h : a.beam.thickness) EXPECT_TRUE(std::isnan(h));
        EXPECT_TRUE(std::isnan(a.mass));
        EXPECT_TRUE(std::isnan(a.analysis.modes[0].frequency));
        EXPECT_EQ(a.activeCount, 0);
    }
}

// A search that NLopt stops before it converges (here at the problem's
// evaluation limit) is never taken for a design: after the retries the
// answer is not-converged, with NLopt's word and no number of a design,
// whatever the problem's kind.
TEST(DesignSearch, ASearchStoppedBeforeItConvergesIsNoDesign)
{
    struct Case {
        const char* name;
        DesignProblem problem;
    };
    DesignProblem highest = exampleBeam();
    highest.objective = DesignObjective::maximumFirstFrequency;
    highest.massLimit = 2.5;
    const Case cases[] = {
        {"a lowest f1", withLimit(exampleBeam(), 1, true, 12.274)},
        {"a band", withBand(withLimit(exampleBeam(), 1, true, 12.274), 45, 60)},
        {"the highest f1 for a mass", highest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignProblem p = c.problem;
        p.hasStart = true;
        p.beam.thickness = kExampleProfile;
        ASSERT_EQ(design(p).status, DesignStatus::optimal); // converges within the default
        p.maxEvaluations = 3;
        const DesignAnswer a = design(p);
        EXPECT_EQ(a.status, DesignStatus::notConverged);
        EXPECT_EQ(answerText(p, a), "no start converged to a profile that meets the limits (NLopt: maxeval-reached)");
        EXPECT_GE(a.localSearches, 2); // the retries too
        for (const double h : a.beam.thickness) EXPECT_TRUE(std::isnan(h));
        EXPECT_TRUE(std::isnan(a.mass));
        EXPECT_TRUE(std::isnan(a.analysis.modes[0].frequency));
        EXPECT_EQ(a.activeCount, 0);
        EXPECT_FALSE(std::isnan(a.startMass)); // the start's, no design's
    }
}

// What a caller's interrupt says: stop from its `after`-th question on.
class CountingInterrupt final : public DesignInterrupt {
public:
    explicit CountingInterrupt(int after) : after_(after) {}
    bool requested() override { return ++asked_ >= after_; }

private:
    int after_;
    int asked_ = 0;
};

// A bound of the whole design (all of its searches together) or the
// caller's wish ends it before its next analysis: not-converged, saying why,
// with the best profile found so far when one met every limit (no optimum,
// but every limit holds on it, on the program's own frequencies) and with
// none otherwise. The same bound of analyses gives the same bits again, and
// one the search never reaches changes nothing.
TEST(DesignSearch, ADesignStoppedBeforeItsEndShowsTheBestProfileSoFar)
{
    DesignProblem p = withBand(withLimit(exampleBeam(), 1, true, 12.274), 45, 60);
    p.hasStart = true;
    p.beam.thickness = kExampleProfile;
    const DesignAnswer whole = design(p);
    ASSERT_EQ(whole.status, DesignStatus::optimal);
    ASSERT_GT(whole.analyses, 1000u);

    struct Case {
        const char* name;
        std::uint64_t maxAnalyses;
        double timeLimit;
        int interruptAfter; // 0: no interrupt
        DesignStop stop;
        const char* text;
    };
    const Case cases[] = {
        {"1 analysis", 1, 0, 0, DesignStop::analyses,
         "the search stopped at its limit of 1 analysis before a start met the limits"},
        {"3 analyses", 3, 0, 0, DesignStop::analyses,
         "the search stopped at its limit of 3 analyses before a start met the limits"},
        {"300 analyses", 300, 0, 0, DesignStop::analyses,
         "the search stopped at its limit of 300 analyses: the profile is the best found so far, not an optimum"},
        {"a time limit passed at once", 0, 1e-9, 0, DesignStop::timeLimit,
         "the search stopped at its time limit of 1e-09 s before a start met the limits"},
        {"interrupted at the 600th question", 0, 0, 600, DesignStop::interrupted,
         "the search was interrupted: the profile is the best found so far, not an optimum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignProblem bounded = p;
        bounded.maxAnalyses = c.maxAnalyses;
        bounded.timeLimit = c.timeLimit;
        ASSERT_EQ(checkDesignProblem(bounded).fault, ProblemFault::none);
        CountingInterrupt interrupt(c.interruptAfter);
        SearchWork work;
        if (c.interruptAfter > 0) work.interrupt = &interrupt;
        DesignAnswer a;
        designBeam(bounded, work, a);
        EXPECT_EQ(a.status, DesignStatus::notConverged);
        EXPECT_EQ(a.stop, c.stop);
        EXPECT_EQ(answerText(bounded, a), c.text);
        EXPECT_LT(a.analyses, whole.analyses);
        // The searches take at most the bound; the profile shown is analysed once more.
        if (c.maxAnalyses > 0) {
            EXPECT_LE(a.analyses, c.maxAnalyses + 1);
        }
        EXPECT_FALSE(std::isnan(a.startMass));
        if (a.hasProfile) {
            DesignAnswer shown = a;
            shown.status = DesignStatus::optimal; // checked as a design is, though it is none
            expectMeetsEverything(bounded, shown);
            EXPECT_GE(a.mass, whole.mass);
        } else {
            for (const double h : a.beam.thickness) EXPECT_TRUE(std::isnan(h));
            EXPECT_TRUE(std::isnan(a.mass));
            EXPECT_TRUE(std::isnan(a.analysis.modes[0].frequency));
            EXPECT_EQ(a.activeCount, 0);
        }
    }

    DesignProblem bounded = p;
    bounded.maxAnalyses = 300;
    const DesignAnswer first = design(bounded);
    const DesignAnswer again = design(bounded);
    ASSERT_TRUE(first.hasProfile);
    for (std::size_t s = 0; s < first.beam.thickness.size(); ++s) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(again.beam.thickness[s]), std::bit_cast<std::uint64_t>(first.beam.thickness[s]));
    }
    bounded.maxAnalyses = whole.analyses + 10;
    bounded.timeLimit = 3600;
    const DesignAnswer unbounded = design(bounded);
    EXPECT_EQ(unbounded.status, DesignStatus::optimal);
    EXPECT_EQ(unbounded.stop, DesignStop::none);
    EXPECT_EQ(unbounded.analyses, whole.analyses);
    for (std::size_t s = 0; s < whole.beam.thickness.size(); ++s) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(unbounded.beam.thickness[s]), std::bit_cast<std::uint64_t>(whole.beam.thickness[s]));
    }
}

// A target out of reach is told from the bounds alone, before any search of
// the design: the highest f1 sought from two starts, not a multi-start.
TEST(DesignSearch, ATargetOutOfReachIsToldAtOnce)
{
    const DesignAnswer a = design(withLimit(exampleBeam(), 1, true, 60));
    ASSERT_EQ(a.status, DesignStatus::infeasible);
    EXPECT_EQ(a.unmet.kind, UnmetKind::limit);
    EXPECT_NEAR(a.unmet.reach, 45.6, 0.05);
    EXPECT_LE(a.localSearches, 2);
    EXPECT_LE(a.analyses, 150u);
}

// The same problem gives the same bits on every thread, each with its own
// work.
TEST(DesignSearch, DesignsOnManyThreadsAtOnceGiveTheSameBits)
{
    const DesignProblem p = withBand(withLimit(exampleBeam(), 1, true, 12.274), 45, 60);
    const DesignAnswer alone = design(p);
    ASSERT_EQ(alone.status, DesignStatus::optimal);
    std::vector<DesignAnswer> answers(4);
    std::vector<std::thread> threads;
    for (DesignAnswer& answer : answers) threads.emplace_back([&p, &answer] { answer = design(p); });
    for (std::thread& t : threads) t.join();
    for (const DesignAnswer& answer : answers) {
        for (std::size_t s = 0; s < answer.beam.thickness.size(); ++s) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(answer.beam.thickness[s]),
                      std::bit_cast<std::uint64_t>(alone.beam.thickness[s]));
        }
        EXPECT_EQ(answer.analyses, alone.analyses);
    }
}

// The best profile of the shop's thicknesses by enumeration: every profile
// of the levels each segment may take (the list within its bounds, a fixed
// segment its own), analysed and checked exactly; the lightest (or the
// highest f1) of those that meet everything.
struct Enumerated {
    bool found = false;
    double objective = 0.0;
    Profile profile{};
};

Enumerated enumerate(const DesignProblem& p)
{
    std::array<std::vector<double>, kElementCount> levels;
    for (std::size_t s = 0; s < levels.size(); ++s) {
        if (p.fixed[s]) {
            levels[s] = {p.fixedThickness[s]};
            continue;
        }
        for (int k = 0; k < p.shopThicknessCount; ++k) {
            const double h = p.shopThickness[static_cast<std::size_t>(k)];
            if (h >= p.lower[s] && h <= p.upper[s]) levels[s].push_back(h);
        }
        if (p.thicknessStep > 0) {
            for (double k = std::ceil(p.lower[s] / p.thicknessStep); k * p.thicknessStep <= p.upper[s]; ++k) {
                levels[s].push_back(std::stod(std::to_string(k * p.thicknessStep)));
            }
        }
    }
    Enumerated best;
    AnalysisWorkspace workspace;
    std::array<std::size_t, kElementCount> index{};
    for (;;) {
        BeamMillimetres beam{p.beam.length, p.beam.width, {}};
        for (std::size_t s = 0; s < index.size(); ++s) beam.thickness[s] = levels[s][index[s]];
        bool ok = true;
        for (std::size_t s = 1; s < index.size(); ++s) {
            const double a = beam.thickness[s - 1];
            const double b = beam.thickness[s];
            if (p.monotone && b > a) ok = false;
            if (p.stepRatio > 0 && !(a <= p.stepRatio * b && b <= p.stepRatio * a)) ok = false;
        }
        if (ok) {
            BeamAnalysis a;
            AnalysisSettings settings;
            settings.modeCount = kMaxModeCount;
            settings.material = p.analysis.material;
            analyseBeam(beam, settings, workspace, a);
            const auto f = [&a](int mode) { return a.modes[static_cast<std::size_t>(mode - 1)].frequency; };
            ok = a.status == AnalysisStatus::ok;
            for (int k = 0; k < p.limitCount; ++k) {
                const FrequencyLimit& l = p.limits[static_cast<std::size_t>(k)];
                ok = ok && (l.atLeast ? f(l.mode) >= l.hertz : f(l.mode) <= l.hertz);
            }
            for (int b = 0; b < p.bandCount; ++b) {
                for (int k = 1; k <= kMaxModeCount; ++k) {
                    ok = ok && !(f(k) >= p.bands[static_cast<std::size_t>(b)].low && f(k) <= p.bands[static_cast<std::size_t>(b)].high);
                }
            }
            const bool highest = p.objective == DesignObjective::maximumFirstFrequency;
            if (highest) ok = ok && a.mass <= p.massLimit;
            const double objective = highest ? f(1) : a.mass;
            if (ok && (!best.found || (highest ? objective > best.objective : objective < best.objective))) {
                best = Enumerated{true, objective, beam.thickness};
            }
        }
        std::size_t s = 0;
        while (s < index.size() && ++index[s] == levels[s].size()) index[s++] = 0;
        if (s == index.size()) return best;
    }
}

DesignProblem withList(DesignProblem p, std::initializer_list<double> list)
{
    for (const double h : list) p.shopThickness[static_cast<std::size_t>(p.shopThicknessCount++)] = h;
    return p;
}

// The shop's thicknesses: the design is the best of every profile of them,
// as enumeration finds it (the lightest to the last bit; the highest f1
// within the 0.01 % at which the search stops), measured against the
// continuous optimum, the design of the same problem without them.
TEST(DesignSearch, TheShopsThicknessesGiveTheBestOfEveryProfileOfThem)
{
    struct Case {
        const char* name;
        DesignProblem problem;
    };
    DesignProblem monotone = withList(withLimit(exampleBeam(), 1, true, 15), {2, 6, 14});
    monotone.monotone = true;
    DesignProblem steps = withList(withLimit(exampleBeam(), 1, true, 10), {2, 4, 9});
    steps.stepRatio = 2.5;
    DesignProblem highest = withList(exampleBeam(), {2, 6, 12});
    highest.objective = DesignObjective::maximumFirstFrequency;
    highest.massLimit = 2.5;
    DesignProblem fixed = withList(withLimit(exampleBeam(), 1, true, 12.274), {2, 6, 12});
    fixed.fixed[2] = true;
    fixed.fixedThickness[2] = 7.3;
    DesignProblem step = withLimit(exampleBeam(), 1, true, 9);
    step.beam.length = 700;
    step.lower.fill(5);
    step.upper.fill(6);
    step.thicknessStep = 0.5;
    DesignProblem aluminium = withList(withLimit(exampleBeam(), 1, true, 12.274), {2.5, 5, 10.5});
    aluminium.analysis.material = findMaterial("aluminium")->material;
    const Case cases[] = {
        {"f1 at least", withList(withLimit(exampleBeam(), 1, true, 12.274), {2, 5, 11})},
        {"f1 at least, another list", withList(withLimit(exampleBeam(), 1, true, 16), {3, 7, 14})},
        {"monotone", monotone},
        {"steps", steps},
        {"the highest f1 for a mass", highest},
        {"a fixed segment off the list", fixed},
        {"a step of 0.5 mm", step},
        {"aluminium", aluminium},
        {"a band", withList(withBand(withLimit(exampleBeam(), 1, true, 12), 45, 60), {2, 6, 12})},
        {"f1 at least, f2 at most", withList(withLimit(withLimit(exampleBeam(), 1, true, 10), 2, false, 35), {2, 5, 11})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesignAnswer a = design(c.problem);
        const Enumerated best = enumerate(c.problem);
        ASSERT_TRUE(best.found);
        expectMeetsEverything(c.problem, a);
        for (std::size_t s = 0; s < a.beam.thickness.size(); ++s) {
            if (c.problem.fixed[s]) continue;
            const double h = a.beam.thickness[s];
            if (c.problem.thicknessStep > 0) {
                EXPECT_EQ(h, std::stod(std::to_string(std::round(h / c.problem.thicknessStep) * c.problem.thicknessStep)));
            } else {
                EXPECT_NE(std::find(c.problem.shopThickness.begin(), c.problem.shopThickness.end(), h),
                          c.problem.shopThickness.end()) << h;
            }
        }
        if (c.problem.objective == DesignObjective::minimumMass) {
            EXPECT_EQ(a.mass, best.objective);
        } else {
            EXPECT_GE(a.analysis.modes[0].frequency, best.objective * (1 - 1e-4));
        }
        // The continuous optimum is the design without the shop's list.
        DesignProblem continuous = c.problem;
        continuous.shopThicknessCount = 0;
        continuous.thicknessStep = 0;
        const DesignAnswer smooth = design(continuous);
        ASSERT_EQ(smooth.status, DesignStatus::optimal);
        EXPECT_EQ(a.continuousMass, smooth.mass);
        EXPECT_EQ(a.continuousFirst, smooth.analysis.modes[0].frequency);
        EXPECT_GE(a.shopGap, 0.0);
        EXPECT_TRUE(std::isnan(smooth.shopGap));
    }
}

// The highest f1 for a mass with six thicknesses, where the mass leaves the
// best profile's range a sliver near its lightest corner: SLSQP's search
// of that range ended roundoff-limited (or failing), and the range was
// dropped as if it held nothing, 1.4 % (0.27 %) below the best f1. The
// best is that of all 6^8 profiles, each analysed by beamvib-batch.
TEST(DesignSearch, ARangeWhoseSearchStopsShortIsSearchedOn)
{
    struct Case {
        double length, width, mass;
        std::array<double, 6> list;
        Profile best;
        double f1;
    };
    const Case cases[] = {
        {2191.719489088555, 10.34171787005173, 0.5022016736426483, {2.07, 2.51, 3.05, 3.7, 4.49, 5.46},
         {3.7, 3.7, 3.7, 3.05, 2.07, 2.07, 2.07, 2.07}, 0.7331383217445921},
        {1961.9214497040693, 16.858020384434944, 1.676631263452337, {2.94, 2.97, 5.66, 7.99, 10.52, 15.53},
         {10.52, 7.99, 7.99, 7.99, 7.99, 2.97, 2.94, 2.94}, 2.609678751787621},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        DesignProblem p;
        p.beam.length = c.length;
        p.beam.width = c.width;
        p.objective = DesignObjective::maximumFirstFrequency;
        p.massLimit = c.mass;
        for (const double h : c.list) p.shopThickness[static_cast<std::size_t>(p.shopThicknessCount++)] = h;
        p.lower.fill(c.list.front());
        p.upper.fill(c.list.back());
        const DesignAnswer a = design(p);
        expectMeetsEverything(p, a);
        EXPECT_EQ(a.beam.thickness, c.best);
        EXPECT_EQ(a.analysis.modes[0].frequency, c.f1);
    }
}

// The shop's thicknesses that no design can take are said: a segment whose
// bounds hold none of them, and limits that the continuous optimum meets
// but no profile of the list does (every one of the 256 profiles of 2 and
// 30 mm has f1 below 40 Hz, enumeration shows).
TEST(DesignSearch, ShopThicknessesThatCannotBeMetAreSaid)
{
    DesignProblem none = withList(withLimit(exampleBeam(), 1, true, 12), {2, 6, 12});
    none.lower[3] = 7;
    none.upper[3] = 11;
    const DesignProblem coarse = withList(withLimit(exampleBeam(), 1, true, 40), {2, 30});
    ASSERT_FALSE(enumerate(coarse).found);
    struct Case {
        const char* name;
        DesignProblem problem;
        const char* text;
    };
    const Case cases[] = {
        {"none within a segment's bounds", none,
         "the shop's thicknesses cannot be met: none lies within the bounds of H4 within the segments' bounds, "
         "thicknesses of 2, 6, 12 mm"},
        {"no profile meets the limits", coarse,
         "the shop's thicknesses cannot be met: no profile of them meets the limits within 2-30 mm, thicknesses of "
         "2, 30 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesignAnswer a = design(c.problem);
        EXPECT_EQ(a.status, DesignStatus::infeasible);
        EXPECT_EQ(answerText(c.problem, a), c.text);
        EXPECT_TRUE(std::isnan(a.mass));
        EXPECT_FALSE(std::isnan(a.continuousMass)); // the continuous optimum is there
    }
}

TEST(DesignSearch, AProblemThatCannotBeSolvedAsGivenIsRefusedBeforeAnySearch)
{
    struct Case {
        const char* name;
        DesignProblem problem;
        ProblemFault fault;
        int index;
    };
    const DesignProblem base = withLimit(exampleBeam(), 1, true, 10);
    DesignProblem noBounds = base;
    noBounds.lower[4] = 0;
    noBounds.upper[4] = 0;
    DesignProblem fixedInstead = noBounds;
    fixedInstead.fixed[4] = true;
    fixedInstead.fixedThickness[4] = 8;
    DesignProblem crossed = base;
    crossed.lower[2] = 31;
    DesignProblem noLimit = exampleBeam();
    DesignProblem noMass = exampleBeam();
    noMass.objective = DesignObjective::maximumFirstFrequency;
    DesignProblem badMode = withLimit(exampleBeam(), 17, true, 10);
    DesignProblem badBand = withBand(base, 60, 40);
    DesignProblem badMaterial = base;
    badMaterial.analysis.material.densityKgM3 = -1;
    DesignProblem badModulus = base;
    badModulus.analysis.material.modulusGpa = std::nan("");
    DesignProblem noEvaluations = base;
    noEvaluations.maxEvaluations = 0;
    DesignProblem tooManyEvaluations = base;
    tooManyEvaluations.maxEvaluations = kMaxDesignEvaluations + 1;
    DesignProblem ratioBelowOne = base;
    ratioBelowOne.stepRatio = 0.5;
    DesignProblem ratioNaN = base;
    ratioNaN.stepRatio = std::nan("");
    DesignProblem listAndStep = withList(base, {2, 3});
    listAndStep.thicknessStep = 0.5;
    DesignProblem listNaN = withList(base, {2, std::nan(""), 3});
    DesignProblem stepZero = base;
    stepZero.thicknessStep = -1;
    DesignProblem stepTooFine = base;
    stepTooFine.thicknessStep = 0.004;
    stepTooFine.upper[5] = 60;
    DesignProblem tooManyAnalyses = base;
    tooManyAnalyses.maxAnalyses = kMaxDesignAnalyses + 1;
    const auto timeLimit = [&base](double seconds) {
        DesignProblem p = base;
        p.timeLimit = seconds;
        return p;
    };
    const Case cases[] = {
        {"a sound problem", base, ProblemFault::none, 0},
        {"a free segment without bounds", noBounds, ProblemFault::noBounds, 5},
        {"the same segment fixed", fixedInstead, ProblemFault::none, 0},
        {"lower above upper", crossed, ProblemFault::bounds, 3},
        {"no limit for the lightest profile", noLimit, ProblemFault::noLimit, 0},
        {"no mass for the highest f1", noMass, ProblemFault::massLimit, 0},
        {"mode 17", badMode, ProblemFault::limitMode, 1},
        {"a band upside down", badBand, ProblemFault::band, 1},
        {"a negative density", badMaterial, ProblemFault::input, namedInput("rho_kg_m3")},
        {"a modulus of NaN", badModulus, ProblemFault::input, namedInput("E_GPa")},
        {"no evaluation for a search", noEvaluations, ProblemFault::evaluations, 0},
        {"more evaluations than a search may take", tooManyEvaluations, ProblemFault::evaluations, 0},
        {"a step ratio below 1", ratioBelowOne, ProblemFault::stepRatio, 0},
        {"a step ratio NaN", ratioNaN, ProblemFault::stepRatio, 0},
        {"a list and a step", listAndStep, ProblemFault::shopThickness, 0},
        {"a thickness NaN in the list", listNaN, ProblemFault::shopThickness, 2},
        {"a negative step", stepZero, ProblemFault::shopThickness, 0},
        {"a step giving a segment 14501 thicknesses", stepTooFine, ProblemFault::shopLevels, 6},
        {"more analyses than a design may take", tooManyAnalyses, ProblemFault::analyses, 0},
        {"a negative time limit", timeLimit(-1), ProblemFault::timeLimit, 0},
        {"a time limit of NaN", timeLimit(std::nan("")), ProblemFault::timeLimit, 0},
        {"an infinite time limit", timeLimit(INFINITY), ProblemFault::timeLimit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProblemCheck check = checkDesignProblem(c.problem);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.index, c.index);
    }
}

// A local search from the middle of 2-30 mm stops at a point SLSQP calls a
// solution, 2.486 kg with f1 24 % above its target and only H8 >= 2 active:
// the first-order check sends the search on, to the design ten starts give.
TEST(DesignSearch, AnEndThatMissesTheFirstOrderConditionsIsSearchedAgain)
{
    DesignProblem p;
    p.beam.length = 1242.6964135406079;
    p.beam.width = 25.374556151755876;
    p.lower.fill(2);
    p.upper.fill(30);
    p = withLimit(p, 1, true, 11.208263305648925);
    const DesignAnswer a = design(p);
    expectMeetsEverything(p, a);
    EXPECT_EQ(activeWords(a), "f1>=11.208263305648925 H8>=2");
    EXPECT_LT(a.kktResidual, 1e-4);
    EXPECT_GT(a.localSearches, 1);
    DesignProblem ten = p;
    ten.starts = 10;
    const DesignAnswer reference = design(ten);
    ASSERT_EQ(reference.status, DesignStatus::optimal);
    EXPECT_NEAR(a.mass, reference.mass, 1e-7 * reference.mass);
    EXPECT_NEAR(a.mass, 2.022, 5e-4);
}

// f1 exactly at a value: --fk-min and --fk-max at one value, or one limit
// that is an equality. Both designs are the same search, to the bit; where
// the value lies below what the lightest profile for f1 >= value gives f2,
// an equality on f2 pulls it down, and its multiplier says that raising the
// value saves mass.
TEST(DesignSearch, AnEqualityIsALimitOfItsOwn)
{
    const DesignProblem pair = withLimit(withLimit(exampleBeam(), 1, true, 12.274), 1, false, 12.274);
    DesignProblem one = exampleBeam();
    one.limits[0] = FrequencyLimit{1, true, 12.274, true};
    one.limitCount = 1;
    const DesignAnswer a = design(pair);
    const DesignAnswer b = design(one);
    ASSERT_EQ(a.status, DesignStatus::optimal) << answerText(pair, a);
    ASSERT_EQ(b.status, DesignStatus::optimal) << answerText(one, b);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.mass), std::bit_cast<std::uint64_t>(b.mass));
    EXPECT_NEAR(a.analysis.modes[0].frequency, 12.274, kLimitTolerance * 12.274);
    EXPECT_EQ(activeWords(b), "f1=12.274 H8>=2");
    EXPECT_LT(b.kktResidual, kOptimalityTolerance);
    // The at-least half pays for the target, the at-most half is free.
    EXPECT_GT(a.limitStanding[0].multiplier, 0.0);
    EXPECT_EQ(a.limitStanding[1].multiplier, 0.0);
    EXPECT_EQ(a.limitStanding[0].multiplier, b.limitStanding[0].multiplier);
    // The same mass as f1 >= 12.274 alone, whose optimum has f1 on it.
    const DesignAnswer atLeast = design(withLimit(exampleBeam(), 1, true, 12.274));
    EXPECT_NEAR(a.mass, atLeast.mass, 1e-8 * a.mass);

    // f2 = 28 Hz below the 30.648 Hz of that design: held down, at a cost.
    DesignProblem down = withLimit(exampleBeam(), 1, true, 12.274);
    down.limits[1] = FrequencyLimit{2, true, 28, true};
    down.limitCount = 2;
    const DesignAnswer c = design(down);
    ASSERT_EQ(c.status, DesignStatus::optimal) << answerText(down, c);
    EXPECT_NEAR(c.analysis.modes[1].frequency, 28, kLimitTolerance * 28);
    EXPECT_LT(c.limitStanding[1].multiplier, 0.0);
    EXPECT_GT(c.mass, atLeast.mass);
    EXPECT_LT(c.kktResidual, kOptimalityTolerance);

    // f2 = 3.3106 Hz of a long beam: from the middle of 4.03-60 mm f2 lies
    // far above it, and the lightest profile below it; the equality binds
    // where f2 >= 3.3106 Hz alone does (H1 4.93 mm, the rest on the bound).
    DesignProblem longBeam;
    longBeam.beam.length = 2607.426024996163;
    longBeam.beam.width = 115.8260167897956;
    longBeam.lower.fill(4.029591086097859);
    longBeam.upper.fill(60);
    DesignProblem exact = longBeam;
    exact.limits[0] = FrequencyLimit{2, true, 3.3105768868828838, true};
    exact.limitCount = 1;
    const DesignAnswer g = design(exact);
    ASSERT_EQ(g.status, DesignStatus::optimal) << answerText(exact, g);
    EXPECT_NEAR(g.mass, design(withLimit(longBeam, 2, true, 3.3105768868828838)).mass, 1e-8 * g.mass);
    EXPECT_GT(g.limitStanding[0].multiplier, 0.0);

    // Out of reach on either side.
    DesignProblem high = exampleBeam();
    high.limits[0] = FrequencyLimit{1, true, 60, true};
    high.limitCount = 1;
    DesignAnswer d = design(high);
    EXPECT_EQ(d.status, DesignStatus::infeasible);
    EXPECT_EQ(answerText(high, d), "f1 = 60 Hz cannot be met: at most 45.600 Hz within 2-30 mm");
    high.limits[0].hertz = 0.1;
    d = design(high);
    EXPECT_EQ(d.status, DesignStatus::infeasible);
    EXPECT_EQ(answerText(high, d), "f1 = 0.1 Hz cannot be met: at least 0.449 Hz within 2-30 mm");

    // f1 = 1 Hz, below the 1.637 Hz of the lightest profile: a heavy tip
    // holds it down, the at-most half active, as f1 <= 1 Hz alone gives.
    const DesignProblem low = withLimit(withLimit(exampleBeam(), 1, false, 1), 1, true, 1);
    const DesignAnswer e = design(low);
    ASSERT_EQ(e.status, DesignStatus::optimal) << answerText(low, e);
    EXPECT_EQ(activeWords(e), "f1=1 H1>=2 H2>=2 H3>=2 H4>=2 H5>=2 H6>=2 H7>=2");
    EXPECT_LT(e.limitStanding[0].multiplier, 0.0);
    EXPECT_EQ(e.limitStanding[1].multiplier, 0.0);
    EXPECT_NEAR(e.mass, design(withLimit(exampleBeam(), 1, false, 1)).mass, 1e-8);
}

// The highest f1 within the bounds, typed back as a target, is met: within
// kTargetTolerance of it, as optimal; a target just beyond it is infeasible,
// with enough digits to see the difference.
TEST(DesignSearch, ATargetAtTheEdgeOfReachIsMetWithinTheTolerance)
{
    DesignProblem highest = exampleBeam();
    highest.objective = DesignObjective::maximumFirstFrequency;
    highest.massLimit = 1e9;
    const DesignAnswer top = design(highest);
    ASSERT_EQ(top.status, DesignStatus::optimal);
    const double reach = top.analysis.modes[0].frequency;
    EXPECT_NEAR(reach, 45.5999913, 1e-7);
    for (const double target : {reach, 45.5999913, reach * (1 - 0.4 * kTargetTolerance)}) {
        SCOPED_TRACE(target);
        const DesignProblem p = withLimit(exampleBeam(), 1, true, target);
        const DesignAnswer a = design(p);
        ASSERT_EQ(a.status, DesignStatus::optimal) << answerText(p, a);
        EXPECT_GE(a.analysis.modes[0].frequency, target * (1 - kTargetTolerance));
        EXPECT_LT(a.kktResidual, kOptimalityTolerance);
        EXPECT_LE(a.mass, top.mass * (1 + 1e-9));
    }
    const DesignProblem beyond = withLimit(exampleBeam(), 1, true, 45.6);
    const DesignAnswer b = design(beyond);
    EXPECT_EQ(b.status, DesignStatus::infeasible);
    EXPECT_EQ(answerText(beyond, b), "f1 >= 45.6 Hz cannot be met: at most 45.59999 Hz within 2-30 mm");
}

// A limit that hardly moves with the thicknesses: f1 of a beam whose tip
// carries the steel. SLSQP calls its end a solution while f1 misses the
// limit by 2e-9 to 2e-8 of it; brought onto the limit, the end is the
// design. The masses are those of scipy's SLSQP from 60 starts over the
// model of bench/design_reference.py (its frequencies differ from the
// program's by a few parts in 1e8).
TEST(DesignSearch, ALimitThatHardlyMovesWithTheThicknessesIsMetOnIt)
{
    const DesignProblem atMost = withLimit(exampleBeam(), 1, false, 0.5);
    const DesignAnswer a = design(atMost);
    expectMeetsEverything(atMost, a);
    EXPECT_NEAR(a.mass, 3.753886264956598, 1e-6 * a.mass);
    EXPECT_EQ(activeWords(a), "f1<=0.5 H1>=2 H2>=2 H3>=2 H4>=2 H5>=2 H7<=30 H8<=30");
    EXPECT_LT(a.kktResidual, kOptimalityTolerance);

    DesignProblem equal;
    equal.beam.length = 1593.0853990256371;
    equal.beam.width = 74.88001437713517;
    equal.lower.fill(4.578804262295634);
    equal.upper.fill(60);
    equal.limits[0] = FrequencyLimit{1, true, 0.7114906370524756, true};
    equal.limitCount = 1;
    const DesignAnswer b = design(equal);
    ASSERT_EQ(b.status, DesignStatus::optimal) << answerText(equal, b);
    EXPECT_NEAR(b.analysis.modes[0].frequency, 0.7114906370524756, kLimitTolerance * 0.7114906370524756);
    EXPECT_NEAR(b.mass, 8.607323865451626, 1e-6 * b.mass);
    EXPECT_LT(b.kktResidual, kOptimalityTolerance);
}

// The lowest f1 within the bounds has a local minimum for each segment
// where a thick tip begins: 0.4599 Hz with H6 .. H8 at 30 mm, 0.4621 Hz
// with H4 .. H8, the least 0.44894 Hz with H5 .. H8 (scipy's SLSQP from 58
// starts over the model of bench/design_reference.py). A target between
// them can be met, and the lightest profile that meets it is found from
// the profile that showed it; one below the least cannot. The masses are
// the reference's.
TEST(DesignSearch, TheLowestFrequencyWithinTheBoundsIsSoughtWhereItsMinimaLie)
{
    struct Case {
        double atMost;
        double mass;
    };
    for (const Case c : {Case{0.45, 6.250026374806821}, Case{0.46, 4.934296560068714}}) {
        SCOPED_TRACE(c.atMost);
        const DesignProblem p = withLimit(exampleBeam(), 1, false, c.atMost);
        const DesignAnswer a = design(p);
        expectMeetsEverything(p, a);
        EXPECT_NEAR(a.mass, c.mass, 1e-6 * c.mass);
    }
    const DesignProblem below = withLimit(exampleBeam(), 1, false, 0.4489);
    const DesignAnswer b = design(below);
    EXPECT_EQ(b.status, DesignStatus::infeasible);
    EXPECT_NEAR(b.unmet.reach, 0.4489381161856957, 1e-6);
    EXPECT_EQ(answerText(below, b), "f1 <= 0.4489 Hz cannot be met: at least 0.449 Hz within 2-30 mm");
}

// Lower bounds of 0.01-0.02 mm beside an upper one of 60: SLSQP's steps
// reach profiles whose thin segments near the clamp leave no frequency the
// analysis can tell from zero; the search steps back from them.
TEST(DesignSearch, BoundsDownToAHundredthOfAMillimetre)
{
    for (const double lower : {0.01, 0.015, 0.02}) {
        SCOPED_TRACE(lower);
        DesignProblem p = withLimit(exampleBeam(), 1, true, 12.274);
        p.lower.fill(lower);
        p.upper.fill(60);
        const DesignAnswer a = design(p);
        expectMeetsEverything(p, a);
        EXPECT_EQ(activeWords(a), "f1>=12.274"); // interior: the tip 0.37 mm
        EXPECT_LT(a.kktResidual, kOptimalityTolerance);
    }
}

// Bounds of 2 .. 1e10 mm: a bound is active when the thickness stands on
// it, not when it lies within a share of the width between the bounds
// (that would put every segment under 1000 mm on its lower bound, and let
// the bounds' multipliers pass any end as a minimum).
TEST(DesignSearch, BoundsFarApartAreActiveOnlyWhereAThicknessMeetsThem)
{
    DesignProblem p = withLimit(exampleBeam(), 1, true, 12.274);
    p.lower.fill(2);
    p.upper.fill(1e10);
    const DesignAnswer a = design(p);
    expectMeetsEverything(p, a);
    EXPECT_EQ(activeWords(a), "f1>=12.274 H8>=2"); // H7 2.1 mm, H1 11 mm
    EXPECT_LT(a.kktResidual, kOptimalityTolerance);
}

TEST(DesignWords, EachActiveConstraintIsTheInequalityThatHolds)
{
    struct Case {
        ActiveConstraint active;
        const char* word;
    };
    const Case cases[] = {
        {{ActiveKind::frequencyAtLeast, 1, 12.274}, "f1>=12.274"},
        {{ActiveKind::frequencyAtMost, 12, 45}, "f12<=45"},
        {{ActiveKind::frequencyEqual, 2, 40.5}, "f2=40.5"},
        {{ActiveKind::massAtMost, 0, 2.5}, "mass<=2.5"},
        {{ActiveKind::lowerBound, 8, 2}, "H8>=2"},
        {{ActiveKind::upperBound, 1, 30}, "H1<=30"},
        {{ActiveKind::monotone, 3, 0}, "H3>=H4"},
        {{ActiveKind::stepDown, 1, 1.5}, "H1/H2<=1.5"},
        {{ActiveKind::stepUp, 2, 1.25}, "H3/H2<=1.25"},
    };
    for (const Case& c : cases) EXPECT_EQ(activeWord(c.active), c.word);

    DesignProblem p = withBand(withLimit(exampleBeam(), 1, true, 12.274), 45, 60);
    p.upper[0] = 40;
    p.monotone = true;
    p.fixed[2] = true;
    p.fixedThickness[2] = 10;
    EXPECT_EQ(problemText(p),
              "the lightest profile with f1 >= 12.274 Hz and no mode in 45-60 Hz within the segments' bounds, "
              "monotone, H3 = 10 mm");

    // The reason of a search whose ends missed the conditions, or whose
    // profiles had no frequencies.
    DesignAnswer a;
    a.status = DesignStatus::notConverged;
    a.optimiserResult = 4; // xtol-reached
    a.kktResidual = 0.93;
    a.failedAnalyses = 3;
    EXPECT_EQ(answerText(p, a), "no start converged to a profile that meets the limits (NLopt: xtol-reached); the ends "
                                "that met them missed the first-order conditions, KKT residual at least 9.3e-01; 3 "
                                "profiles tried gave no frequencies (a segment too thin beside thick ones)");
    // With a tip mass its value may be the cause too.
    p.analysis.tipMass = 5e8;
    EXPECT_EQ(answerText(p, a), "no start converged to a profile that meets the limits (NLopt: xtol-reached); the ends "
                                "that met them missed the first-order conditions, KKT residual at least 9.3e-01; 3 "
                                "profiles tried gave no frequencies (a segment too thin beside thick ones, or the "
                                "material or the tip mass too far from an ordinary beam's for them)");
}

// Each limit's standing, named as the CSV columns and the module name it.
TEST(DesignWords, TheLimitsWhoseStandingAnAnswerTells)
{
    DesignProblem p = withLimit(withLimit(withLimit(exampleBeam(), 1, true, 10), 2, false, 45), 1, true, 11);
    p.limits[static_cast<std::size_t>(p.limitCount++)] = FrequencyLimit{3, true, 80, true};
    p = withBand(p, 45, 60);
    const StandingSlots slots = standingSlots(p);
    std::string names;
    for (int i = 0; i < slots.count; ++i) names += standingName(p, slots, i) + " ";
    EXPECT_EQ(names, "f1_min f2_max f1_min_2 f3_eq band1_low band1_high ");
    EXPECT_EQ(multiplierUnit(p, slots.slot[0]), "kg_per_Hz");
    p.objective = DesignObjective::maximumFirstFrequency;
    const StandingSlots most = standingSlots(p);
    EXPECT_EQ(standingName(p, most, 4), "mass_max");
    EXPECT_EQ(marginUnit(most.slot[4]), std::string("kg"));
    EXPECT_EQ(multiplierUnit(p, most.slot[4]), "Hz_per_kg");
    EXPECT_EQ(multiplierUnit(p, most.slot[0]), "Hz_per_Hz");
}

} // namespace
} // namespace beam
