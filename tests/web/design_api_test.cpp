// The design panel's exports, built natively: everything the script writes
// (a typed value, a position's name, the problem's values) is read once, in
// exactly the count handed out; the positions come from the module by name;
// and a run gives the search's own answer, no design where there is none.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "inputs/beam_inputs.hpp"
#include "optimise/design_search.hpp"
#include "optimise/design_words.hpp"
#include "tests/web/script_input_writer.hpp"
#include "web/design_api.hpp"

namespace beam::web {
namespace {

using testing::put;

int at(std::string_view name) { return bv_design_position(put(name)); }

std::string textOf(std::string_view name)
{
    const int which = at("text." + std::string(name));
    return std::string(bv_design_text(which), static_cast<std::size_t>(bv_design_text_length(which)));
}

double resultOf(std::string_view name) { return bv_design_result()[at("result." + std::string(name))]; }

// Where an input of the beam (its header name: "L", "H3", "m_tip") stands
// in the problem: the inputs in the order of the table of inputs.
int inputAt(std::string_view name) { return at("problem.inputs") + namedInput(name); }

// The worked example's problem, as the panel writes it: the example beam as
// the start, f1 at least `f1`, every thickness within 2-30 mm.
double* writeExample(double f1, double evaluations = 0)
{
    double* v = bv_design_problem(bv_design_problem_length());
    if (v == nullptr) return nullptr;
    const double start[] = {12, 12, 10.5, 10, 8.25, 8, 6, 5};
    v[inputAt("L")] = 1000;
    v[inputAt("b")] = 50;
    v[at("problem.evaluations")] = evaluations;
    for (int s = 0; s < 8; ++s) {
        v[at("problem.inputs") + segmentInput(s + 1)] = start[s];
        v[at("problem.lower") + s] = 2;
        v[at("problem.upper") + s] = 30;
    }
    v[at("problem.limit-count")] = 1;
    const int limit = at("problem.limits");
    v[limit] = 1;
    v[limit + 1] = 1;
    v[limit + 2] = f1;
    return v;
}

// The same problem as the search takes it.
DesignProblem exampleProblem(double f1)
{
    DesignProblem problem;
    problem.beam.length = 1000;
    problem.beam.width = 50;
    problem.lower.fill(2);
    problem.upper.fill(30);
    problem.hasStart = true;
    problem.beam.thickness = {12, 12, 10.5, 10, 8.25, 8, 6, 5};
    problem.limits[0] = FrequencyLimit{1, true, f1};
    problem.limitCount = 1;
    return problem;
}

TEST(DesignApiTest, RefusesEveryLengthButTheOneJustWritten)
{
    ASSERT_EQ(bv_design_convert(put("12345678")), 1);
    EXPECT_EQ(bv_design_converted(), 12345678.0);
    // 99 then the old length: the stale bytes 345678 are never read.
    put("99");
    EXPECT_EQ(bv_design_convert(8), kRefused);
    EXPECT_EQ(bv_design_converted(), 12345678.0);
    // What was written is read once; a shorter length is refused too.
    ASSERT_EQ(bv_design_convert(put("99")), 1);
    EXPECT_EQ(bv_design_converted(), 99.0);
    EXPECT_EQ(bv_design_convert(2), kRefused);
    put("1000");
    EXPECT_EQ(bv_design_convert(2), kRefused);
    EXPECT_EQ(bv_design_convert(-1), kRefused);
    EXPECT_EQ(bv_design_convert(put("-3")), 0); // read, and no positive number
    EXPECT_EQ(bv_design_convert(put("")), 0);

    // A position's name is input as well: read once, and only a known name.
    EXPECT_EQ(at("problem.inputs"), 0);
    put("problem.objective");
    EXPECT_EQ(bv_design_position(7), kRefused); // "problem" is no name, and it is not what was written
    EXPECT_EQ(at("problem.nothing"), kRefused);
    EXPECT_EQ(at("result.mass") >= 0 && at("text.reason") >= 0, true);

    // The problem's values: room for exactly their count, run once.
    const int count = bv_design_problem_length();
    EXPECT_EQ(bv_design_problem(count - 1), nullptr);
    EXPECT_EQ(bv_design_run(count), kRefused); // nothing handed out
    EXPECT_EQ(bv_design_problem(-1), nullptr);
    ASSERT_NE(writeExample(12.274), nullptr);
    EXPECT_EQ(bv_design_run(count - 1), kRefused);
    EXPECT_EQ(bv_design_run(count), kRefused); // the refused run ended the hand-out
    ASSERT_NE(writeExample(12.274), nullptr);
    ASSERT_EQ(bv_design_run(count), 1);
    EXPECT_EQ(textOf("status"), "optimal");
    EXPECT_EQ(bv_design_run(count), kRefused); // the same values twice
    EXPECT_EQ(textOf("status"), "");
    EXPECT_TRUE(std::isnan(resultOf("mass")));

    EXPECT_EQ(bv_design_text(-1), nullptr);
    EXPECT_EQ(bv_design_text_length(at("text.thickness") + 1), 0);
}

// The panel's answer is the search's own: the design to the bit when it is
// optimal; no number of a design, no profile and no picture when the search
// stopped unconverged or the target cannot be met.
TEST(DesignApiTest, AnswersAsTheSearchAndShowsNoDesignWhereThereIsNone)
{
    struct Case {
        const char* name;
        double f1;
        double evaluations;
        DesignStatus status;
    };
    const Case cases[] = {
        {"the worked example", 12.274, 0, DesignStatus::optimal},
        {"searches stopped after five evaluations", 12.274, 5, DesignStatus::notConverged},
        {"f1 beyond reach", 60, 0, DesignStatus::infeasible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignProblem problem = exampleProblem(c.f1);
        if (c.evaluations > 0) problem.maxEvaluations = static_cast<int>(c.evaluations);
        SearchWork work;
        DesignAnswer expected;
        designBeam(problem, work, expected);
        ASSERT_EQ(expected.status, c.status);

        ASSERT_NE(writeExample(c.f1, c.evaluations), nullptr);
        ASSERT_EQ(bv_design_run(bv_design_problem_length()), 1);
        EXPECT_EQ(textOf("status"), designStatusWord(c.status));
        EXPECT_EQ(textOf("reason"), answerText(problem, expected));
        EXPECT_EQ(resultOf("analyses"), static_cast<double>(expected.analyses));
        EXPECT_EQ(resultOf("start-mass"), expected.startMass);
        const bool design = c.status == DesignStatus::optimal;
        EXPECT_EQ(textOf("picture").empty(), !design);
        EXPECT_EQ(textOf("thickness").empty(), !design);
        const int first = at("result.thickness");
        for (int s = 0; s < 8; ++s) {
            const double h = bv_design_result()[first + s];
            if (design) {
                EXPECT_EQ(h, expected.beam.thickness[static_cast<std::size_t>(s)]);
            } else {
                EXPECT_TRUE(std::isnan(h));
            }
        }
        EXPECT_EQ(std::isnan(resultOf("mass")), !design);
        EXPECT_EQ(std::isnan(resultOf("frequency")), !design);
    }
}

// Every input of the beam reaches the search (a tip mass too), and so do the
// shop's thicknesses, the step ratio and a bound of the whole design: the
// panel's answer, its standing and its shop's words are the search's own.
TEST(DesignApiTest, EveryInputAndEveryLimitOfTheShopReachTheSearch)
{
    struct Case {
        const char* name;
        double tipMass;
        double stepRatio;
        double thicknessStep;
        std::vector<double> shop;
        double maxAnalyses;
    };
    const Case cases[] = {
        {"a tip mass of 0.5 kg", 0.5, 0, 0, {}, 0},
        {"steps of at most 1.3 times", 0, 1.3, 0, {}, 0},
        {"multiples of 0.5 mm", 0, 0, 0.5, {}, 0},
        {"the shop's list", 0.25, 0, 0, {2, 3, 4, 5, 6, 8, 10, 12, 16}, 0},
        {"stopped after 20 analyses", 0, 0, 0, {}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignProblem problem;
        problem.beam = BeamMillimetres{1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}};
        problem.hasStart = true;
        problem.analysis.tipMass = c.tipMass;
        problem.lower.fill(2);
        problem.upper.fill(30);
        problem.limits[0] = FrequencyLimit{1, true, 10.0};
        problem.limitCount = 1;
        problem.stepRatio = c.stepRatio;
        problem.thicknessStep = c.thicknessStep;
        problem.shopThicknessCount = static_cast<int>(c.shop.size());
        std::copy(c.shop.begin(), c.shop.end(), problem.shopThickness.begin());
        problem.maxAnalyses = static_cast<std::uint64_t>(c.maxAnalyses);
        SearchWork work;
        DesignAnswer expected;
        designBeam(problem, work, expected);

        double* v = writeExample(10.0);
        ASSERT_NE(v, nullptr);
        v[at("problem.inputs") + kTipMassInput] = c.tipMass;
        v[at("problem.step-ratio")] = c.stepRatio;
        v[at("problem.thickness-step")] = c.thicknessStep;
        v[at("problem.shop-count")] = static_cast<double>(c.shop.size());
        std::copy(c.shop.begin(), c.shop.end(), v + at("problem.shop"));
        v[at("problem.max-analyses")] = c.maxAnalyses;
        ASSERT_EQ(bv_design_run(bv_design_problem_length()), 1);
        EXPECT_EQ(textOf("status"), designStatusWord(expected.status));
        EXPECT_EQ(textOf("reason"), answerText(problem, expected));
        EXPECT_EQ(textOf("shop"), shopGapText(problem, expected));
        EXPECT_EQ(textOf("shop").empty(), !problem.shopThicknesses());
        EXPECT_EQ(resultOf("analyses"), static_cast<double>(expected.analyses));
        if (expected.status != DesignStatus::optimal) {
            EXPECT_EQ(textOf("standing"), "");
            continue;
        }
        for (int s = 0; s < 8; ++s) {
            EXPECT_EQ(bv_design_result()[at("result.thickness") + s], expected.beam.thickness[static_cast<std::size_t>(s)]);
        }
        EXPECT_EQ(textOf("active"), activeWords(expected));
        const StandingSlots slots = standingSlots(problem);
        EXPECT_EQ(textOf("standing"), standingText(problem, expected, slots, 0) + "\n");
        // The CSV echoes the tip mass only when the panel says it was given.
        EXPECT_EQ(textOf("csv").find("tip_mass_kg") != std::string::npos, false);
    }
}

// The inputs the page gives (bit i of problem.given for input i) are the
// options beamvib-design takes: the search reads their values, a load asks
// for its static response, and the CSV echoes them as the program does.
TEST(DesignApiTest, TheInputsGivenAreEchoedAndAskForWhatTheyNeed)
{
    struct Case {
        const char* name;
        double tipMass;
        double tipLoad;
        bool materialChosen;
        const char* header; // from its start to H1_mm
        const char* row;    // the echoes of the inputs before H1
    };
    const Case cases[] = {
        {"steel, nothing more", 0.0, 0.0, false, "L_mm,b_mm,H1_mm", "1000,50,"},
        {"aluminium's constants with a tip mass", 0.5, 0.0, true, "L_mm,b_mm,E_GPa,rho_kg_m3,tip_mass_kg,H1_mm",
         "1000,50,68.9,2700,0.5,"},
        {"a tip load", 0.0, 100.0, false, "L_mm,b_mm,tip_load_N,H1_mm", "1000,50,100,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignProblem problem = exampleProblem(10);
        problem.analysis.tipMass = c.tipMass;
        problem.analysis.tipLoad = c.tipLoad;
        problem.analysis.staticLoad = c.tipLoad != 0.0;
        if (c.materialChosen) problem.analysis.material = Material{68.9, 2700};
        SearchWork work;
        DesignAnswer expected;
        designBeam(problem, work, expected);
        ASSERT_EQ(expected.status, DesignStatus::optimal);

        double* v = writeExample(10);
        ASSERT_NE(v, nullptr);
        unsigned given = 0;
        const auto give = [&](const char* name, double value) {
            v[inputAt(name)] = value;
            given |= 1U << namedInput(name);
        };
        if (c.tipMass != 0.0) give("m_tip", c.tipMass);
        if (c.tipLoad != 0.0) give("P", c.tipLoad);
        if (c.materialChosen) {
            give("E", 68.9);
            give("rho", 2700);
        }
        v[at("problem.given")] = given;
        ASSERT_EQ(bv_design_run(bv_design_problem_length()), 1);
        EXPECT_EQ(textOf("status"), "optimal");
        EXPECT_EQ(resultOf("analyses"), static_cast<double>(expected.analyses));
        EXPECT_EQ(resultOf("frequency"), expected.analysis.modes[0].frequency);
        for (int s = 0; s < 8; ++s) {
            EXPECT_EQ(bv_design_result()[at("result.thickness") + s], expected.beam.thickness[static_cast<std::size_t>(s)]);
        }
        EXPECT_EQ(textOf("load").empty(), c.tipLoad == 0.0);
        const std::string csv = textOf("csv");
        EXPECT_TRUE(csv.starts_with(c.header)) << csv;
        EXPECT_TRUE(csv.substr(csv.find('\n') + 1).starts_with(c.row)) << csv;
    }
}

// Any double the script writes where a count or a mode stands is read
// safely (NaN and huge values included) and refused when it is no whole
// number in range.
TEST(DesignApiTest, AProblemThatCannotBeSolvedAsGivenIsRefusedInWords)
{
    struct Case {
        const char* name;
        double value;
        std::string reason;
    };
    const std::string evaluations = "the evaluations of a search are not a whole number from 1 to 100000";
    const std::string mode = "a target's mode is not a whole number from 1 to 16";
    const std::string count = "more limits or bands than a problem takes, or a count that is no whole number";
    const Case cases[] = {
        {"problem.evaluations", 2.5, evaluations},
        {"problem.evaluations", 100001, evaluations},
        {"problem.evaluations", std::nan(""), evaluations},
        {"problem.limits", std::nan(""), mode},
        {"problem.limits", 17, mode},
        {"problem.limits", 1.0e300, mode},
        {"problem.limit-count", 0.5, count},
        {"problem.band-count", -std::numeric_limits<double>::infinity(), count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        double* v = writeExample(12.274);
        ASSERT_NE(v, nullptr);
        v[at(c.name)] = c.value;
        EXPECT_EQ(bv_design_run(bv_design_problem_length()), 0);
        EXPECT_EQ(textOf("status"), "refused");
        EXPECT_EQ(textOf("reason"), c.reason);
    }
    // No bounds for a segment: the module's storage starts without any.
    double* v = bv_design_problem(bv_design_problem_length());
    ASSERT_NE(v, nullptr);
    v[inputAt("L")] = 1000;
    v[inputAt("b")] = 50;
    EXPECT_EQ(bv_design_run(bv_design_problem_length()), 0);
    EXPECT_EQ(textOf("reason"), "every segment needs its bounds");
}

} // namespace
} // namespace beam::web
