// The options of a real beam in beamvib-batch and beamvib-design, run as a
// user runs them: a mass at the tip, the shear-deformable theory and
// Poisson's ratio, a static tip load, and the notices of beams too thick
// for the bending model.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/run_program.hpp"

namespace beam {
namespace {

using testing::ProgramRun;
using testing::readFile;
using testing::split;
using testing::TempFolder;

const std::string kBatch = BEAMVIB_BATCH_EXECUTABLE;
const std::string kDesign = BEAMVIB_DESIGN_EXECUTABLE;
const std::string kFixtures = BEAMVIB_FIXTURES;

using Row = std::map<std::string, std::string>;

// The rows of a CSV as its header names their fields.
std::vector<Row> rowsOf(const std::string& csv)
{
    std::vector<std::string> lines = split(csv, '\n');
    lines.pop_back();
    const std::vector<std::string> header = split(lines.at(0), ',');
    std::vector<Row> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = split(lines[i], ',');
        Row row;
        for (std::size_t c = 0; c < fields.size() && c < header.size(); ++c) row[header[c]] = fields[c];
        rows.push_back(row);
    }
    return rows;
}

class RealBeamOptionsTest : public ::testing::Test {
protected:
    ProgramRun run(const std::string& program, std::string_view input, std::vector<std::string> arguments = {})
    {
        return testing::runProgram(program, folder.path(), input, {}, arguments);
    }

    TempFolder folder;
};

TEST_F(RealBeamOptionsTest, TipMassAsAnOptionAndAsARowsColumn)
{
    // A row's own tip mass (under any of its names) wins over the option,
    // a line without one takes the option's; one that is no mass of zero or
    // more is a bad row. The slopes gain df/dm_tip.
    const std::string input = "L b H1 H2 H3 H4 H5 H6 H7 H8 m_tip\n"
                              "1000 50 12 12 10.5 10 8.25 8 6 5 0.5\n"
                              "1000 50 12 12 10.5 10 8.25 8 6 5 0\n"
                              "1000 50 12 12 10.5 10 8.25 8 6 5 -0.5\n"
                              "1000 50 12 12 10.5 10 8.25 8 6 5 nan\n"
                              "300 20 30 25 20 15 10 8 6 4 2\n";
    const ProgramRun table = run(kBatch, input, {"--tip-mass=3", "--modes=2", "--sensitivities"});
    EXPECT_EQ(table.exitStatus, 8) << table.err;
    EXPECT_EQ(table.out, readFile(kFixtures + "/batch_tip_mass_column_and_bad_values.csv"));

    const ProgramRun option = run(kBatch, "1000 50 12 12 10.5 10 8.25 8 6 5\n", {"--tip-mass=0.5", "--modes=2"});
    const ProgramRun none = run(kBatch, "1000 50 12 12 10.5 10 8.25 8 6 5\n", {"--tip-mass=0", "--modes=2"});
    const ProgramRun plain = run(kBatch, "1000 50 12 12 10.5 10 8.25 8 6 5\n", {"--modes=2"});
    const std::vector<Row> rows = rowsOf(table.out);
    EXPECT_EQ(rowsOf(option.out).at(0).at("f1_Hz"), rows.at(0).at("f1_Hz"));
    EXPECT_EQ(rowsOf(option.out).at(0).at("tip_mass_kg"), "0.5");
    EXPECT_EQ(rowsOf(none.out).at(0).at("f2_Hz"), rowsOf(plain.out).at(0).at("f2_Hz"));
    EXPECT_EQ(rowsOf(plain.out).at(0).count("tip_mass_kg"), 0U);

    const ProgramRun bad = run(kBatch, "", {"--tip-mass=-1"});
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_EQ(split(bad.err, '\n').at(0), "beamvib-batch: --tip-mass needs a non-negative finite number, not '-1'");
}

TEST_F(RealBeamOptionsTest, TheDesignCarriesTheTipMassAndTheBatchReadsItsRowBack)
{
    // The mass minimised is the beam's own; the batch, given the design's row
    // as it stands (its tip_mass_kg column with it), finds the same bits.
    const ProgramRun design =
        run(kDesign, "", {"1000", "50", "--f1-min=20", "--bounds=2:30", "--tip-mass=2", "--csv"});
    ASSERT_EQ(design.exitStatus, 0) << design.err;
    const Row answer = rowsOf(design.out).at(0);
    EXPECT_EQ(answer.at("status"), "optimal");
    EXPECT_EQ(answer.at("tip_mass_kg"), "2");
    const ProgramRun again = run(kBatch, design.out, {"--mass"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    const Row reread = rowsOf(again.out).at(0);
    for (const char* column : {"f1_Hz", "f2_Hz", "f3_Hz", "mass_kg", "tip_mass_kg"}) {
        EXPECT_EQ(reread.at(column), answer.at(column)) << column;
    }

    const ProgramRun summary =
        run(kDesign, "", {"1000", "50", "--f1-min=20", "--bounds=2:30", "--tip-mass=2", "--summary"});
    EXPECT_NE(summary.out.find("tip mass m_tip 2 kg"), std::string::npos) << summary.out;
    EXPECT_NE(summary.out.find("the beam's own, without the tip mass (it moves the frequencies only)"),
              std::string::npos)
        << summary.out;
}

TEST_F(RealBeamOptionsTest, TheoryTipLoadAndPoissonRatio)
{
    // Rows of their own for the load and nu, bad values of each, a beam
    // without a segment (no static response); the theory for every row.
    const ProgramRun table = run(kBatch, readFile(kFixtures + "/batch_tip_load_and_poisson_columns.txt"),
                                 {"--theory=timoshenko", "--tip-load=20"});
    EXPECT_EQ(table.exitStatus, 8);
    EXPECT_EQ(table.err, ""); // the other theory needs no notice
    EXPECT_EQ(table.out, readFile(kFixtures + "/batch_tip_load_and_poisson_columns.csv"));

    // The theory is the batch's for every row: the default gives the
    // bending model's bits, the option and --poisson move only the other's.
    const std::string beam = "300 20 30 25 20 15 10 8 6 4\n";
    const Row bending = rowsOf(run(kBatch, beam, {}).out).at(0);
    const Row named = rowsOf(run(kBatch, beam, {"--theory=euler-bernoulli", "--poisson=0.45"}).out).at(0);
    const Row shear = rowsOf(run(kBatch, beam, {"--theory=timoshenko"}).out).at(0);
    const Row softer = rowsOf(run(kBatch, beam, {"--theory=timoshenko", "--poisson=0.45"}).out).at(0);
    EXPECT_EQ(named.at("f1_Hz"), bending.at("f1_Hz"));
    EXPECT_EQ(named.at("nu"), "0.45");
    EXPECT_GT(std::stod(bending.at("f3_Hz")), std::stod(shear.at("f3_Hz")));
    EXPECT_GT(std::stod(shear.at("f3_Hz")), std::stod(softer.at("f3_Hz")));

    struct Refused {
        std::vector<std::string> arguments;
        std::string problem;
    };
    const Refused refused[] = {
        {{"--theory=shear"}, "--theory needs euler-bernoulli or timoshenko, not 'shear'"},
        {{"--poisson=0.5000001"}, "--poisson needs a number above -1 and at most 0.5, not '0.5000001'"},
        {{"--tip-load=-2"}, "--tip-load needs a non-negative finite number, not '-2'"},
    };
    for (const Refused& r : refused) {
        const ProgramRun bad = run(kBatch, "", r.arguments);
        EXPECT_EQ(bad.exitStatus, 2);
        EXPECT_EQ(split(bad.err, '\n').at(0), "beamvib-batch: " + r.problem);
    }
}

TEST_F(RealBeamOptionsTest, ThickBeamsAreNamedOnStandardErrorFiveThenACount)
{
    // Uniform beams of L/H 5 to 100: the bending model is more than 1 % off
    // for seven. The CSV is what it always was.
    const std::string input = readFile(kFixtures + "/batch_thick_beams_notices.txt");
    for (const char* jobs : {"-j1", "-j4"}) {
        const ProgramRun notices = run(kBatch, input, {jobs});
        EXPECT_EQ(notices.exitStatus, 0);
        EXPECT_EQ(notices.err, readFile(kFixtures + "/batch_thick_beams_notices_stderr.txt")) << jobs;
        EXPECT_EQ(notices.out, run(kBatch, input, {"--theory=euler-bernoulli", "-o", "-"}).out);
    }

    // The design of a short beam says so beside its CSV, and in its summary.
    const std::vector<std::string> problem = {"300", "40", "--f1-min=400", "--bounds=2:60"};
    std::vector<std::string> csv = problem;
    csv.push_back("--csv");
    const ProgramRun design = run(kDesign, "", csv);
    EXPECT_EQ(design.err, "beamvib-design: the design: mode 3 of the bending-beam model lies 1.67 % above its "
                          "frequency with shear deformation and rotary inertia; --theory=timoshenko includes them\n");
    std::vector<std::string> summary = problem;
    summary.push_back("--summary");
    EXPECT_NE(run(kDesign, "", summary).out.find("  model      mode 3 of the bending-beam model lies 1.67 % above"),
              std::string::npos);

    // With the other theory the design has no notice, and its frequencies
    // are the batch's of its row with that theory.
    csv.push_back("--theory=timoshenko");
    const ProgramRun other = run(kDesign, "", csv);
    EXPECT_EQ(other.err, "");
    const Row answer = rowsOf(other.out).at(0);
    EXPECT_EQ(answer.at("status"), "optimal");
    const Row again = rowsOf(run(kBatch, other.out, {"--theory=timoshenko"}).out).at(0);
    for (const char* column : {"f1_Hz", "f2_Hz", "f3_Hz"}) EXPECT_EQ(again.at(column), answer.at(column)) << column;
}

TEST_F(RealBeamOptionsTest, WhatTheStressLimitKeepsFromBeingMetNamesIt)
{
    // 100 N at the tip of 1000 x 50 mm and at most 50 MPa: H1 at least
    // 15.49 mm, H8 at least 5.48 mm, 4.410 kg at the least. Within 2-30 mm
    // alone f1 reaches 45.6 Hz, the mass 0.79 kg and the shop's 2-5 mm fit
    // every segment; only the stress limit stops them, and the words say so.
    struct Case {
        std::vector<std::string> arguments;
        const char* line;
    };
    const Case cases[] = {
        {{"--f1-min=44"},
         "infeasible: f1 >= 44 Hz cannot be met: at most 39.926 Hz within 2-30 mm, stress <= 50 MPa under 100 N"},
        {{"--max-f1", "--mass=3"},
         "infeasible: mass <= 3 kg cannot be met: at least 4.410 kg within 2-30 mm, stress <= 50 MPa under 100 N"},
        {{"--f1-min=1", "--thicknesses=2,3,4,5"},
         "infeasible: the shop's thicknesses cannot be met: none lies within the bounds of H1 within 2-30 mm, "
         "thicknesses of 2, 3, 4, 5 mm, stress <= 50 MPa under 100 N"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"1000", "50", "--bounds=2:30", "--tip-load=100", "--stress-max=50",
                                           "--summary"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun design = run(kDesign, "", arguments);
        EXPECT_EQ(design.exitStatus, 8) << c.line;
        EXPECT_EQ(split(design.out, '\n').at(0), c.line);
    }
}

TEST_F(RealBeamOptionsTest, WhatTheDeflectionLimitKeepsFromBeingMetNamesIt)
{
    // 100 N at the tip of 1000 x 50 mm, bounds 2-30 mm. Alone the least
    // deflection is the heaviest profile's, P L^3 / (3 E I) at H = 30 mm:
    // 1.4383315 mm. With at most 4 kg (81.013 mm of thickness in all) the
    // least is where d delta / d H_j is the same for every segment, H_j in
    // proportion to the fourth root of the integral of (L - x)^2 over
    // segment j (none at a bound): 22.9464867 mm. A limit within a few
    // parts in ten million of the least is met, one below it is not, and
    // the digits show by how much. An at-most frequency with a deflection
    // limit that no start met together says which limits they were.
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        const char* line;
    };
    const Case cases[] = {
        {{"--f1-min=10", "--deflection-max=1.43833"},
         8,
         "infeasible: tip deflection <= 1.43833 mm under 100 N cannot be met: at least 1.438332 mm within 2-30 mm"},
        {{"--f1-min=10", "--deflection-max=1.4383315354189141"},
         0,
         "optimal: the lightest profile with f1 >= 10 Hz and tip deflection <= 1.4383315354189141 mm under 100 N "
         "within 2-30 mm"},
        {{"--max-f1", "--mass=4", "--deflection-max=10"},
         8,
         "infeasible: tip deflection <= 10 mm under 100 N cannot be met with mass <= 4 kg: at least 22.946 mm "
         "within 2-30 mm"},
        {{"--max-f1", "--mass=4", "--deflection-max=22.9464"},
         8,
         "infeasible: tip deflection <= 22.9464 mm under 100 N cannot be met with mass <= 4 kg: at least 22.9465 mm "
         "within 2-30 mm"},
        {{"--max-f1", "--mass=4", "--deflection-max=22.9465"},
         0,
         "optimal: the highest f1 with mass <= 4 kg and tip deflection <= 22.9465 mm under 100 N within 2-30 mm"},
        {{"--max-f1", "--mass=4", "--deflection-max=20", "--stress-max=100"},
         8,
         "infeasible: tip deflection <= 20 mm under 100 N cannot be met with mass <= 4 kg: at least 22.946 mm "
         "within 2-30 mm, stress <= 100 MPa under 100 N"},
        {{"--max-f1", "--mass=4", "--deflection-max=20", "--monotone", "--theory=timoshenko"},
         8,
         "infeasible: tip deflection <= 20 mm under 100 N cannot be met with mass <= 4 kg: at least 22.950 mm "
         "within 2-30 mm, monotone"},
        {{"--f1-min=10", "--fk-max=2=40", "--deflection-max=5"},
         8,
         "infeasible: f2 <= 40 Hz cannot be met with tip deflection <= 5 mm under 100 N, f1 >= 10 Hz: at least "
         "51.838 Hz within 2-30 mm"},
        {{"--fk-max=1=12", "--deflection-max=2"},
         8,
         "not-converged: no start converged to a profile that meets tip deflection <= 2 mm under 100 N together "
         "with f1 <= 12 Hz (NLopt: ftol-reached)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"1000", "50", "--bounds=2:30", "--tip-load=100", "--summary"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun design = run(kDesign, "", arguments);
        EXPECT_EQ(design.exitStatus, c.exitStatus) << c.line;
        const std::vector<std::string> lines = split(design.out, '\n');
        EXPECT_EQ(lines.at(0), c.line);
        // At the edge the limit is active.
        if (c.exitStatus == 0) {
            const std::string limit = c.arguments.back().substr(std::string_view("--deflection-max=").size());
            EXPECT_NE(design.out.find("deflection<=" + limit), std::string::npos) << design.out;
        }
    }
}

TEST_F(RealBeamOptionsTest, TheDesignHoldsTheTipLoadWithinItsLimits)
{
    // The deflection limit and the stress limit of the last segment are
    // active; the batch, given the design's row and the load, finds both
    // met exactly, in both theories.
    for (const char* theory : {"--theory=euler-bernoulli", "--theory=timoshenko"}) {
        SCOPED_TRACE(theory);
        const ProgramRun design = run(kDesign, "", {"1000", "50", "--f1-min=10", "--bounds=2:30", "--tip-load=100",
                                                    "--deflection-max=10", "--stress-max=50", "--csv", theory});
        ASSERT_EQ(design.exitStatus, 0) << design.err;
        const Row answer = rowsOf(design.out).at(0);
        EXPECT_EQ(answer.at("active"), "deflection<=10;stress_H8<=50");
        const Row again = rowsOf(run(kBatch, design.out, {theory}).out).at(0);
        const double deflection = std::stod(again.at("tip_deflection_mm"));
        EXPECT_LE(deflection, 10.0);
        EXPECT_GT(deflection, 10.0 * (1.0 - 1e-7));
        EXPECT_LE(std::stod(again.at("max_stress_MPa")), 50.0);
        EXPECT_GT(std::stod(again.at("max_stress_MPa")), 50.0 * (1.0 - 1e-12));
        EXPECT_EQ(again.at("f1_Hz"), answer.at("f1_Hz"));
    }

    // What cannot be met says how close the bounds come; a limit under the
    // load needs the load.
    const ProgramRun stiff = run(kDesign, "", {"1000", "50", "--f1-min=10", "--bounds=2:30", "--tip-load=100",
                                               "--deflection-max=0.5", "--summary"});
    EXPECT_EQ(stiff.exitStatus, 8);
    EXPECT_EQ(split(stiff.out, '\n').at(0), "infeasible: tip deflection <= 0.5 mm under 100 N cannot be met: at least "
                                             "1.438 mm within 2-30 mm");
    const ProgramRun strong = run(kDesign, "", {"1000", "50", "--f1-min=10", "--bounds=2:10", "--tip-load=100",
                                                "--stress-max=50", "--summary"});
    EXPECT_EQ(split(strong.out, '\n').at(0), "infeasible: stress <= 50 MPa under 100 N cannot be met at H1: at least "
                                              "120.000 MPa within 2-10 mm");

    // A load of any size: the summary's three decimals, after an exponent
    // once the digits before the point would be more than a double holds.
    struct LoadCase {
        const char* load;
        const char* line;
    };
    const LoadCase loads[] = {
        {"--tip-load=1e9", "  load       tip deflection 2211746613.864 mm, stress 7500000000.000 MPa at H7"},
        {"--tip-load=1e300", "  load       tip deflection 2.212e+300 mm, stress 7.500e+300 MPa at H7"},
    };
    for (const LoadCase& c : loads) {
        const ProgramRun loaded =
            run(kDesign, "", {"1000", "50", "12", "12", "10", "10", "8", "8", "6", "5", "--f1-min=10",
                              "--bounds=2:30", c.load, "--summary"});
        EXPECT_EQ(loaded.exitStatus, 0) << loaded.err;
        EXPECT_EQ(split(loaded.out, '\n').at(5), c.line) << loaded.out;
    }

    const ProgramRun unloaded = run(kDesign, "", {"1000", "50", "--bounds=2:30", "--stress-max=50"});
    EXPECT_EQ(unloaded.exitStatus, 2);
    EXPECT_EQ(split(unloaded.err, '\n').at(0),
              "beamvib-design: --stress-max is a limit under the tip load: give --tip-load=N (above 0)");
}

} // namespace
} // namespace beam
