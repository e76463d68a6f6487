// beamvib-design run as a user runs it, in a temporary folder: its summary
// and CSV bytes, its result file against beamvib's, its table against
// beamvib-batch's analysis of the designs, and its failures.

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/run_program.hpp"
#include "tests/shell_run.hpp"

namespace beam {
namespace {

using testing::ProgramRun;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

const std::string kDesign = BEAMVIB_DESIGN_EXECUTABLE;
const std::string kBatch = BEAMVIB_BATCH_EXECUTABLE;
const std::string kFixtures = BEAMVIB_FIXTURES;

// The README's worked example: the example beam with its f1 as the target.
const std::vector<std::string> kExample = {"--f1-min=12.274", "--bounds=2:30", "1000", "50", "12", "12",
                                           "10.5", "10", "8.25", "8", "6", "5"};

// The fields of a CSV line; a quoted field keeps its commas.
std::vector<std::string> fields(std::string_view line)
{
    std::vector<std::string> out(1);
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> out;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        out.emplace_back(text.substr(start, end - start));
    }
    return out;
}

// The value of column `name` in each data row of a CSV table.
std::vector<std::string> column(const std::string& csv, const std::string& name)
{
    const std::vector<std::string> all = lines(csv);
    std::vector<std::string> values;
    if (all.empty()) return values;
    const std::vector<std::string> header = fields(all[0]);
    for (std::size_t i = 1; i < all.size(); ++i) {
        const std::vector<std::string> row = fields(all[i]);
        EXPECT_EQ(row.size(), header.size()) << all[i];
        for (std::size_t c = 0; c < header.size() && c < row.size(); ++c) {
            if (header[c] == name) values.push_back(row[c]);
        }
    }
    return values;
}

class DesignTest : public ::testing::Test {
protected:
    ProgramRun design(const std::vector<std::string>& arguments, std::string_view input = "")
    {
        return testing::runProgram(kDesign, folder.path(), input, {}, arguments);
    }

    TempFolder folder;
};

TEST_F(DesignTest, TheWorkedExampleAsSummaryAndAsCsv)
{
    std::vector<std::string> summary = kExample;
    summary.insert(summary.begin(), "--summary");
    const ProgramRun shown = design(summary);
    EXPECT_EQ(shown.exitStatus, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out, readFile(kFixtures + "/design_example_f1_12.274_summary.txt"));

    // Not a terminal: the CSV, every number to the last bit.
    const ProgramRun csv = design(kExample);
    EXPECT_EQ(csv.exitStatus, 0);
    EXPECT_EQ(csv.err, "");
    EXPECT_EQ(csv.out, readFile(kFixtures + "/design_example_f1_12.274.csv"));
    EXPECT_EQ(folder.path().empty() ? 1u : testing::folderNames(folder.path()).size(), 0u); // nothing else written
}

// The summary's beam line names the inputs given beside the material: not a
// named material's own Poisson's ratio, and a ratio without a unit.
TEST_F(DesignTest, TheSummarysBeamLineNamesTheInputsGiven)
{
    struct Case {
        std::vector<std::string> options;
        std::string line;
    };
    const Case cases[] = {
        {{"--material=brass"}, "  beam       L 1000 mm, b 50 mm, brass"},
        {{"--material=brass", "--poisson=0.3"}, "  beam       L 1000 mm, b 50 mm, brass, Poisson's ratio nu 0.3"},
        {{"--poisson=0.25", "--theory=timoshenko"}, "  beam       L 1000 mm, b 50 mm, steel, Poisson's ratio nu 0.25"},
        {{"--modulus=70", "--density=2700", "--tip-mass=0.5"},
         "  beam       L 1000 mm, b 50 mm, E 70 GPa, rho 2700 kg/m^3, tip mass m_tip 0.5 kg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--summary", "--f1-min=8", "--bounds=2:30"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), kExample.begin() + 2, kExample.end());
        const ProgramRun run = design(arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::vector<std::string> shown = lines(run.out);
        ASSERT_GE(shown.size(), 2u) << run.out;
        EXPECT_EQ(shown[1], c.line);
    }
}

// --optimality: the first-order check and each limit's standing, in the
// summary (an at-least and an at-most limit of one value as one equality,
// the result file's records said to round the profile) and as CSV columns
// (an equality, a band's two edges).
TEST_F(DesignTest, TheOptimalityCheckAndEachLimitsStanding)
{
    const ProgramRun shown = design({"--summary", "--optimality", "--result-file=design.csv", "--fk-min=1=12.274",
                                     "--fk-max=1=12.274", "--fk-max=2=40", "--bounds=2:30", "1000", "50", "12", "12",
                                     "10.5", "10", "8.25", "8", "6", "5"});
    EXPECT_EQ(shown.exitStatus, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out, readFile(kFixtures + "/design_f1_pair_12.274_optimality_record_summary.txt"));
    EXPECT_EQ(readFile(folder.file("design.csv")).size(), 575u);

    const ProgramRun csv = design({"--optimality", "--fk=1=12.274", "--band=45:60", "--bounds=2:30", "1000", "50",
                                   "12", "12", "10.5", "10", "8.25", "8", "6", "5"});
    EXPECT_EQ(csv.exitStatus, 0);
    EXPECT_EQ(csv.err, "");
    EXPECT_EQ(csv.out, readFile(kFixtures + "/design_f1_equal_12.274_band_optimality.csv"));
    EXPECT_LT(std::stod(column(csv.out, "kkt_residual").at(0)), 1e-3);
}

TEST_F(DesignTest, ATerminalShowsTheSummary)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    std::string command = "cd '" + folder.path() + "' && '" + kDesign + "'";
    for (const std::string& argument : kExample) command += " " + argument;
    std::string shown = testing::onTerminal(command);
    std::erase(shown, '\r');
    EXPECT_EQ(shown, readFile(kFixtures + "/design_example_f1_12.274_summary.txt"));
}

// The design's result file holds the bytes beamvib writes when the design's
// thicknesses are typed into it (their shortest decimals read back as the
// same doubles), and beamvib-batch gives the design's frequencies to the bit.
TEST_F(DesignTest, TheDesignIsBeamvibsAndTheBatchsBeam)
{
    std::vector<std::string> arguments = kExample;
    arguments.insert(arguments.begin(), "--result-file=design.csv");
    const ProgramRun run = design(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    std::string typed = "1000 50\n";
    for (const char j : std::string_view("12345678")) typed += column(run.out, std::string{'H', j, '_', 'm', 'm'}).at(0) + " ";
    TempFolder console;
    const ProgramRun beamvib = testing::runProgram(BEAMVIB_EXECUTABLE, console.path(), typed + "\n");
    ASSERT_EQ(beamvib.exitStatus, 0) << beamvib.err;
    EXPECT_EQ(readFile(folder.file("design.csv")), readFile(console.file("VERA01.CSV")));

    // The CSV row read back by the batch: the design's beam, the design's frequencies.
    const ProgramRun batch = testing::runProgram(kBatch, folder.path(), run.out, {}, {"--mass"});
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    for (const std::string name : {"f1_Hz", "f2_Hz", "f3_Hz", "mass_kg"}) {
        EXPECT_EQ(column(batch.out, name), column(run.out, name)) << name;
    }
}

// The shop's thicknesses: the summary names the list and what it costs
// against the continuous optimum; the CSV row carries the continuous
// optimum and the gap, and reads back into the batch as the design's beam.
TEST_F(DesignTest, TheShopsThicknessesInTheSummaryAndTheCsv)
{
    std::vector<std::string> arguments = kExample;
    arguments.insert(arguments.begin(), {"--summary", "--thicknesses=2,2.5,3,4,5,6,8,10,12"});
    const ProgramRun shown = design(arguments);
    EXPECT_EQ(shown.exitStatus, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out, readFile(kFixtures + "/design_example_shop_thicknesses_summary.txt"));

    arguments = kExample;
    arguments.insert(arguments.begin(), "--thickness-step=0.1");
    const ProgramRun run = design(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Each thickness a multiple of 0.1 mm, written as its decimal.
    for (const char j : std::string_view("12345678")) {
        const std::string h = column(run.out, std::string{'H', j, '_', 'm', 'm'}).at(0);
        const std::size_t point = h.find('.');
        EXPECT_LE(point == std::string::npos ? 0 : h.size() - point - 1, 1u) << h;
    }
    EXPECT_EQ(column(run.out, "continuous_mass_kg"), (std::vector<std::string>{"2.4525257306064945"}));
    const double gap = std::stod(column(run.out, "gap_percent").at(0));
    EXPECT_GT(gap, 0.0);
    EXPECT_LT(gap, 1.0);
    const ProgramRun batch = testing::runProgram(kBatch, folder.path(), run.out, {}, {"--mass"});
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    for (const std::string name : {"f1_Hz", "f2_Hz", "f3_Hz", "mass_kg"}) {
        EXPECT_EQ(column(batch.out, name), column(run.out, name)) << name;
    }
}

// The front as CSV rows (the start, the design, then each point) and as a
// picture of mass against f1 with the start and the design marked.
TEST_F(DesignTest, TheFrontAsCsvAndAsAPicture)
{
    std::vector<std::string> arguments = kExample;
    arguments.insert(arguments.begin(), {"--front=4", "--picture=front.svg"});
    const ProgramRun run = design(arguments);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, readFile(kFixtures + "/design_front_example_4_points.csv"));
    EXPECT_EQ(column(run.out, "point"), (std::vector<std::string>{"start", "design", "1", "2", "3", "4"}));

    const std::string svg = readFile(folder.file("front.svg"));
    EXPECT_TRUE(svg.ends_with("</svg>\r\n"));
    EXPECT_NE(svg.find("<path class=\"front\" d=\"M"), std::string::npos);
    EXPECT_NE(svg.find(">start: 3.543 kg, f1 12.274 Hz</text>"), std::string::npos);
    EXPECT_NE(svg.find(">design: 2.453 kg, f1 12.274 Hz</text>"), std::string::npos);
    EXPECT_NE(svg.find(">front: 4 designs</text>"), std::string::npos);
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout '" + folder.file("front.svg") + "' 2>&1").c_str()), 0);
    }

    // A lower end beyond reach: no point is a design, each row says why.
    const ProgramRun none = design({"--front=2", "--f1-min=50", "--bounds=2:30", "1000", "50"});
    EXPECT_EQ(none.exitStatus, 8);
    EXPECT_EQ(column(none.out, "status"), (std::vector<std::string>{"infeasible", "infeasible", "infeasible"}));
    EXPECT_EQ(none.err, "beamvib-design: infeasible: f1 >= 50 Hz cannot be met: at most 45.600 Hz within 2-30 mm\n"
                        "beamvib-design: 2 of 2 points of the front are no design; their rows say why\n");
}

// --modes asks the design's own analysis for as many modes, whatever the
// limits name: every fK_Hz of one design and of a table is beamvib-batch's
// of the design, and the summary shows them all.
TEST_F(DesignTest, EveryModeAskedForIsTheBatchsFrequency)
{
    std::vector<std::string> one = kExample;
    one.insert(one.begin(), "--modes=5");
    const ProgramRun single = design(one);
    ASSERT_EQ(single.exitStatus, 0) << single.err;
    writeFile(folder.file("beams.txt"), "1000 50 12 12 10.5 10 8.25 8 6 5\n800 40 9 9 9 8 7 6 5 4\n");
    const ProgramRun table = design({"--f1-min=15", "--bounds=2:30", "--modes=4", "--table=beams.txt"});
    ASSERT_EQ(table.exitStatus, 0) << table.err;
    for (const auto& [run, modes] : {std::pair{&single, 5}, std::pair{&table, 4}}) {
        std::string modesOption = "--modes=";
        modesOption += std::to_string(modes);
        const ProgramRun batch = testing::runProgram(kBatch, folder.path(), run->out, {}, {modesOption});
        ASSERT_EQ(batch.exitStatus, 0) << batch.err;
        for (int k = 1; k <= modes; ++k) {
            std::string name = "f";
            name += std::to_string(k);
            name += "_Hz";
            EXPECT_EQ(column(run->out, name), column(batch.out, name)) << name;
            for (const std::string& value : column(run->out, name)) EXPECT_FALSE(value.empty()) << name;
        }
    }

    one.insert(one.begin(), "--summary");
    const std::string summary = design(one).out;
    const std::size_t at = summary.find("  f1 .. f5   12.274 30.648 74.352 ");
    EXPECT_NE(at, std::string::npos) << summary;
    EXPECT_EQ(summary.substr(summary.find(" Hz\n", at) - 7, 7), "224.006") << summary;
}

// An answer that is no design, infeasible or not converged, is said, exit
// status 8, and no profile is shown as one: not in the summary, not in the
// CSV row, and no result file is written (an older one stays).
TEST_F(DesignTest, NoDesignIsSaidAndNeverShownAsOne)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string status;
        std::string reason;
        std::string startMass; // the start's, empty without one
    };
    const Case cases[] = {
        {{"--f1-min=60", "--bounds=2:30", "1000", "50"}, "infeasible",
         "f1 >= 60 Hz cannot be met: at most 45.600 Hz within 2-30 mm", ""},
        // Every local search stopped after five evaluations, before it converged.
        {{"--f1-min=12.274", "--max-evaluations=5", "--bounds=2:30", "1000", "50", "12", "12", "10.5", "10", "8.25",
          "8", "6", "5"},
         "not-converged", "no start converged to a profile that meets the limits (NLopt: maxeval-reached)",
         "3.5426562500000003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<std::string> arguments = c.arguments;
        writeFile(folder.file("VERA01.CSV"), "older\n");
        std::vector<std::string> withFile = arguments;
        withFile.insert(withFile.begin(), "--result-file=VERA01.CSV");
        const ProgramRun run = design(withFile);
        EXPECT_EQ(run.exitStatus, 8);
        EXPECT_EQ(run.err, "beamvib-design: " + c.status + ": " + c.reason +
                               "\nbeamvib-design: 'VERA01.CSV' is not written: there is no design\n");
        EXPECT_EQ(readFile(folder.file("VERA01.CSV")), "older\n");
        EXPECT_EQ(column(run.out, "status"), std::vector<std::string>{c.status});
        EXPECT_EQ(column(run.out, "reason"), std::vector<std::string>{c.reason});
        EXPECT_EQ(column(run.out, "start_mass_kg"), std::vector<std::string>{c.startMass});
        for (const std::string name : {"H1_mm", "H8_mm", "mass_kg", "f1_Hz", "f3_Hz", "active"}) {
            EXPECT_EQ(column(run.out, name), std::vector<std::string>{""}) << name;
        }

        arguments.insert(arguments.begin(), "--summary");
        const ProgramRun summary = design(arguments);
        EXPECT_EQ(summary.exitStatus, 8);
        EXPECT_EQ(summary.err, "");
        const std::vector<std::string> shown = lines(summary.out);
        ASSERT_EQ(shown.size(), 3u) << summary.out;
        EXPECT_EQ(shown[0], c.status + ": " + c.reason);
        EXPECT_EQ(shown[1], "  beam       L 1000 mm, b 50 mm, steel");
        EXPECT_EQ(shown[2].rfind("  analyses   ", 0), 0u) << shown[2];
    }
}

// A bound of the whole design stops it with the best profile found so far:
// not-converged with the bound in its reason, exit status 8, the profile in
// the row (the batch's analysis of it to the bit) and in the summary, and no
// result file. The time limit ends a search that would run for minutes; in
// a table each line's design has the bounds.
TEST_F(DesignTest, ABoundOfTheWholeDesignGivesTheBestProfileSoFar)
{
    const std::string reason =
        "the search stopped at its limit of 300 analyses: the profile is the best found so far, not an optimum";
    std::vector<std::string> arguments = kExample;
    arguments.insert(arguments.begin(), {"--band=45:60", "--max-analyses=300", "--result-file=VERA01.CSV"});
    writeFile(folder.file("VERA01.CSV"), "older\n");
    const ProgramRun run = design(arguments);
    EXPECT_EQ(run.exitStatus, 8);
    EXPECT_EQ(run.err, "beamvib-design: not-converged: " + reason +
                           "\nbeamvib-design: 'VERA01.CSV' is not written: there is no design\n");
    EXPECT_EQ(readFile(folder.file("VERA01.CSV")), "older\n");
    EXPECT_EQ(column(run.out, "status"), std::vector<std::string>{"not-converged"});
    EXPECT_EQ(column(run.out, "reason"), std::vector<std::string>{reason});
    EXPECT_EQ(column(run.out, "analyses"), std::vector<std::string>{"301"}); // and the profile's own analysis
    EXPECT_EQ(column(run.out, "active"), std::vector<std::string>{"f1>=12.274;H8>=2"});
    // The profile's frequencies and mass are the batch's for it.
    std::string profile = "1000 50";
    for (const char j : std::string_view("12345678")) profile += " " + column(run.out, std::string{'H', j, '_', 'm', 'm'}).at(0);
    const ProgramRun batch = testing::runProgram(kBatch, folder.path(), profile + "\n", {}, {"--mass"});
    ASSERT_EQ(batch.exitStatus, 0) << batch.err;
    for (const std::string name : {"f1_Hz", "f2_Hz", "f3_Hz", "mass_kg"}) {
        EXPECT_EQ(column(batch.out, name), column(run.out, name)) << name;
    }
    arguments.insert(arguments.begin(), "--summary");
    const std::vector<std::string> shown = lines(design(arguments).out);
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0], "not-converged: " + reason);
    EXPECT_EQ(shown[2], "  H1 .. H8   11.008 9.842 8.531 7.051 5.416 3.716 2.107 2.000 mm");

    const ProgramRun endless = design({"--time-limit=0.3", "--starts=1000", "--max-evaluations=100000", "--f1-min=10",
                                       "--band=20:25", "--band=45:60", "--band=100:120", "--band=200:230",
                                       "--bounds=2:30", "1000", "50"});
    EXPECT_EQ(endless.exitStatus, 8);
    EXPECT_EQ(column(endless.out, "status"), std::vector<std::string>{"not-converged"});
    EXPECT_EQ(column(endless.out, "reason").at(0).rfind("the search stopped at its time limit of 0.3 s", 0), 0u);

    writeFile(folder.file("beams.txt"), "1000 50 12 12 10.5 10 8.25 8 6 5\n800 40 10 10 10 10 10 10 10 10\n");
    const ProgramRun table = design({"--f1-min=10", "--bounds=2:30", "--max-analyses=3", "--table=beams.txt", "-j", "2"});
    EXPECT_EQ(table.exitStatus, 8);
    EXPECT_EQ(column(table.out, "analyses"), (std::vector<std::string>{"3", "3"}));
    EXPECT_EQ(column(table.out, "reason"),
              std::vector<std::string>(2, "the search stopped at its limit of 3 analyses before a start met the limits"));
}

// Two outputs of one design in one file would lose the first: -o,
// --result-file and --picture by name, by another spelling, through a link or a hard link,
// or standard output redirected into one of them, are a usage error before
// anything is written, and the older file stays. Devices and files of two
// names are no such case.
TEST_F(DesignTest, TwoOutputsInOneFileAreAUsageError)
{
    std::string example;
    for (const std::string& argument : kExample) example += " " + argument;
    writeFile(folder.file("X.csv"), "older\n");
    std::filesystem::create_symlink("X.csv", folder.file("link.csv"));
    ASSERT_EQ(::link(folder.file("X.csv").c_str(), folder.file("hard.csv").c_str()), 0);
    const std::string replaced = " are one file: one would replace the other; name another file\n"
                                 "Try 'beamvib-design --help'.\n";
    const std::string standardOutput = " is the file standard output goes to: one would replace the other; name "
                                       "another file\nTry 'beamvib-design --help'.\n";
    struct Case {
        std::string arguments;
        std::string err;
    };
    const Case cases[] = {
        {"-o X.csv --result-file=X.csv", "-o 'X.csv' and --result-file 'X.csv'" + replaced},
        {"--result-file=./X.csv -o X.csv", "-o 'X.csv' and --result-file './X.csv'" + replaced},
        {"-o link.csv --result-file=X.csv", "-o 'link.csv' and --result-file 'X.csv'" + replaced},
        {"-o hard.csv --result-file=X.csv", "-o 'hard.csv' and --result-file 'X.csv'" + replaced},
        {"-o new.csv --result-file=../$(basename \"$PWD\")/new.csv",
         "-o 'new.csv' and --result-file '../" + std::filesystem::path(folder.path()).filename().string() +
             "/new.csv'" + replaced},
        {"--front=3 --picture=X.csv -o hard.csv", "-o 'hard.csv' and --picture 'X.csv'" + replaced},
        {"--front=3 --picture=link.csv -o X.csv", "-o 'X.csv' and --picture 'link.csv'" + replaced},
        {"--front=3 --picture=hard.csv >>X.csv", "--picture 'hard.csv'" + standardOutput},
        {"--result-file=link.csv >>X.csv", "--result-file 'link.csv'" + standardOutput},
        {"--summary -o hard.csv >>X.csv", "-o 'hard.csv'" + standardOutput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = testing::runWithArguments(kDesign, folder.path(), c.arguments + example);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, "beamvib-design: " + c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(folder.file("X.csv")), "older\n");
        EXPECT_EQ(testing::folderNames(folder.path()), (std::vector<std::string>{"X.csv", "hard.csv", "link.csv"}));
    }
    for (const std::string arguments : {"-o /dev/null --result-file=/dev/null", "-o a.csv --result-file=b.csv"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(testing::runWithArguments(kDesign, folder.path(), arguments + example).exitStatus, 0);
    }
    EXPECT_EQ(readFile(folder.file("a.csv")), readFile(kFixtures + "/design_example_f1_12.274.csv"));
    // The summary beside the CSV on standard output goes to standard error,
    // which may be a file too.
    writeFile(folder.file("R.csv"), "older\n");
    const ProgramRun summary =
        testing::runWithArguments(kDesign, folder.path(), "--summary --csv --result-file=R.csv 2>>R.csv" + example);
    EXPECT_EQ(summary.exitStatus, 2);
    EXPECT_EQ(summary.out, "");
    EXPECT_EQ(readFile(folder.file("R.csv")),
              "older\nbeamvib-design: --result-file 'R.csv' is the file standard error goes to, with the summary" +
                  standardOutput.substr(standardOutput.find(':')));
    // A pipe takes one output after the other, also named through the
    // links of /dev: the CSV, then the 575 bytes of the result file.
    std::vector<std::string> piped = kExample;
    piped.insert(piped.begin(), {"-o", "/dev/stdout", "--result-file=/dev/stdout"});
    const ProgramRun both = design(piped);
    EXPECT_EQ(both.exitStatus, 0) << both.err;
    EXPECT_TRUE(both.out.starts_with(readFile(folder.file("a.csv"))));
    EXPECT_EQ(both.out.size(), readFile(folder.file("a.csv")).size() + 575);
}

// The design's two files are replaced whole as beamvib's result file is:
// past the file size limit, on a full disk and with the longest names a
// folder takes, each older file keeps every byte until its new one is
// complete, a hard link to it keeps the older bytes, and nothing is left
// beside them.
TEST_F(DesignTest, ItsFilesAreReplacedWholeOrNotAtAll)
{
    std::vector<std::string> arguments = kExample;
    arguments.insert(arguments.begin(), {"-o", "design.csv", "--result-file=result.csv"});
    writeFile(folder.file("design.csv"), "an older study\n");
    writeFile(folder.file("result.csv"), "an older result\n");
    testing::RunSettings limited;
    limited.fileSizeLimit = 100;
    const ProgramRun refused = testing::runProgram(kDesign, folder.path(), "", limited, arguments);
    EXPECT_EQ(refused.exitStatus, 16);
    EXPECT_EQ(refused.err, "beamvib-design: cannot write 'design.csv': File too large\n");
    EXPECT_EQ(readFile(folder.file("design.csv")), "an older study\n");
    EXPECT_EQ(readFile(folder.file("result.csv")), "an older result\n");
    EXPECT_EQ(testing::folderNames(folder.path()), (std::vector<std::string>{"design.csv", "result.csv"}));

    // A tmpfs of four pages in a mount namespace of its own, filled up.
    std::filesystem::create_directory(folder.file("disk"));
    std::string command = "mount -t tmpfs -o size=16k tmpfs disk 2>/dev/null || exit 99; "
                          "cp design.csv result.csv disk/ && { head -c 1048576 /dev/zero >disk/filler 2>/dev/null; "
                          "cd disk && \"$0\" -o design.csv --result-file=result.csv";
    for (const std::string& argument : kExample) command += " " + argument;
    command += " >../out.txt 2>../err.txt; echo $? >../status.txt; ls -A >../names.txt; "
               "cat design.csv result.csv >../after.txt; }";
    const std::string full = "cd '" + folder.path() + "' && unshare -m sh -c '" + command + "' '" + kDesign +
                             "' 2>/dev/null";
    const int status = std::system(full.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        EXPECT_EQ(readFile(folder.file("status.txt")), "16\n");
        EXPECT_EQ(readFile(folder.file("err.txt")), "beamvib-design: cannot write 'design.csv': No space left on device\n");
        EXPECT_EQ(readFile(folder.file("after.txt")), "an older study\nan older result\n");
        EXPECT_EQ(readFile(folder.file("names.txt")), "design.csv\nfiller\nresult.csv\n");
    } else {
        std::cout << "[ SKIPPED  ] the full disk: no tmpfs can be mounted in a mount namespace of this test's own here\n";
    }

    // The longest names, one of three-byte characters, each with a hard link
    // to its older file.
    TempFolder own;
    std::string wide; // 85 characters of three bytes: 255 bytes
    for (int i = 0; i < 85; ++i) wide += "\xe6\x8c\xaf";
    const std::string longest(NAME_MAX, 'd');
    for (const std::string& name : {longest, wide}) {
        writeFile(own.file(name), "the older file\n");
        ASSERT_EQ(::link(own.file(name).c_str(), own.file(name == wide ? "wide" : "long").c_str()), 0);
    }
    arguments = kExample;
    arguments.insert(arguments.begin(), {"-o", longest, "--result-file=" + wide});
    const ProgramRun named = testing::runProgram(kDesign, own.path(), "", {}, arguments);
    EXPECT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_EQ(readFile(own.file(longest)), readFile(kFixtures + "/design_example_f1_12.274.csv"));
    EXPECT_EQ(readFile(own.file(wide)).size(), 575u);
    EXPECT_EQ(readFile(own.file("long")), "the older file\n");
    EXPECT_EQ(readFile(own.file("wide")), "the older file\n");
    EXPECT_EQ(testing::folderNames(own.path()).size(), 4u);
}

// A result file holds no material: for another than beamvib's steel the
// summary says what draws its records, and beamvib-plot told so names the
// design's material, where alone it names none.
TEST_F(DesignTest, TheRecordsOfAnotherMaterialSayWhatDrawsThem)
{
    std::vector<std::string> arguments = kExample;
    arguments.insert(arguments.begin(), {"--summary", "--material=aluminium", "--result-file=alu.csv"});
    const ProgramRun run = design(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string line = "             no material is recorded: beamvib-plot --material=aluminium draws it\n";
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    const ProgramRun told = testing::runProgram(BEAMVIB_PLOT_EXECUTABLE, folder.path(), "", {},
                                                {"--material=aluminium", "-o", "told.svg", "alu.csv"});
    ASSERT_EQ(told.exitStatus, 0) << told.err;
    EXPECT_NE(readFile(folder.file("told.svg")).find(">aluminium, E = 68.9 GPa, \u03C1 = 2700 kg/m\u00B3</text>"),
              std::string::npos);
    ASSERT_EQ(testing::runProgram(BEAMVIB_PLOT_EXECUTABLE, folder.path(), "", {}, {"alu.csv"}).exitStatus, 0);
    const std::string alone = readFile(folder.file("VERA01.SVG"));
    EXPECT_NE(alone.find(">material not recorded</text>"), std::string::npos);
    EXPECT_EQ(alone.find("steel"), std::string::npos);

    // Steel's records are beamvib's own: nothing more is said.
    arguments = kExample;
    arguments.insert(arguments.begin(), {"--summary", "--result-file=steel.csv"});
    EXPECT_EQ(design(arguments).out.find("no material is recorded"), std::string::npos);
}

// --summary and --csv together give both: the CSV on standard output (or
// into -o's file) and the summary beside it, on standard error when the CSV
// has standard output.
TEST_F(DesignTest, SummaryAndCsvTogetherGiveBoth)
{
    const std::string csv = readFile(kFixtures + "/design_example_f1_12.274.csv");
    const std::string summary = readFile(kFixtures + "/design_example_f1_12.274_summary.txt");
    std::vector<std::string> arguments = kExample;
    arguments.insert(arguments.begin(), {"--csv", "--summary"});
    const ProgramRun both = design(arguments);
    EXPECT_EQ(both.exitStatus, 0);
    EXPECT_EQ(both.out, csv);
    EXPECT_EQ(both.err, summary);
    arguments.insert(arguments.begin(), {"-o", "design.csv"});
    const ProgramRun toFile = design(arguments);
    EXPECT_EQ(toFile.out, summary);
    EXPECT_EQ(toFile.err, "");
    EXPECT_EQ(readFile(folder.file("design.csv")), csv);
}

// A table's line whose beam has a mass or matrices beyond the range of a
// double, or no frequencies for one input alone, is a bad line that names
// the value, as one that is no number; the start's mass of a line that is
// designed is finite.
TEST_F(DesignTest, ALineOutOfRangeIsABadLineThatNamesTheValue)
{
    writeFile(folder.file("beams.txt"), "L b H1 H2 H3 H4 H5 H6 H7 H8 E_GPa tip_mass_kg\n"
                                        "1000 1e308 12 12 10 10 8 8 6 5 206 0\n"
                                        "1000 50 12 12 10 10 1e200 8 6 5 206 0\n"
                                        "1e-300 50 12 12 10 10 8 8 6 5 206 0\n"
                                        "1000 50 12 12 10 10 8 8 6 5 1e200 0\n"
                                        "1000 50 12 12 10 10 8 8 6 5 206 1e30\n"
                                        "1000 50 12 12 10 10 8 8 6 5 206 0\n");
    const ProgramRun run = design({"--f1-min=10", "--bounds=2:30", "--table=beams.txt"});
    EXPECT_EQ(run.exitStatus, 8);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(column(run.out, "status"),
              (std::vector<std::string>{"bad-input:b", "bad-input:H5", "bad-input:L", "bad-input:E_GPa",
                                        "bad-input:tip_mass_kg", "optimal"}));
    EXPECT_EQ(column(run.out, "start_mass_kg"), (std::vector<std::string>{"", "", "", "", "", "3.505625"}));
}

// A table of beams, one design a line: the same bytes on any number of
// threads, the shards together the whole, bad lines as the batch's.
TEST_F(DesignTest, ATableOnThreadsAndShards)
{
    const std::string table = "L,b,H1,H2,H3,H4,H5,H6,H7,H8\n"
                              "1000,50,12,12,10.5,10,8.25,8,6,5\n"
                              "# a comment\n"
                              "500,20,9,8,7,6,5,4,3,3\n"
                              "1000,fifty,12,12,10.5,10,8.25,8,6,5\n"
                              "300,20,0,25,20,15,10,8,6,4\n"
                              "2000,100,20,20,20,20,20,20,20,20\n"
                              "800,40,10,10,10,10,10,10,10,10\n";
    writeFile(folder.file("beams.csv"), table);
    const std::vector<std::string> limits = {"--f1-min=10", "--bounds=2:30", "--fix=H1", "--table=beams.csv"};
    const auto run = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), limits.begin(), limits.end());
        return design(extra);
    };
    const ProgramRun one = run({"-j", "1"});
    EXPECT_EQ(one.exitStatus, 8); // the bad lines
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(column(one.out, "line"), (std::vector<std::string>{"2", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(column(one.out, "status"), (std::vector<std::string>{"optimal", "optimal", "bad-input:b", "bad-input:H1",
                                                                   "infeasible", "optimal"}));
    // --fix=H1 keeps each line's own H1 (for the long beam too thin to reach 10 Hz).
    EXPECT_EQ(column(one.out, "H1_mm"), (std::vector<std::string>{"12", "9", "", "", "", "10"}));
    EXPECT_EQ(column(one.out, "reason")[4],
              "f1 >= 10 Hz cannot be met: at most 8.369 Hz within 2-30 mm, H1 = 20 mm");
    EXPECT_EQ(run({"-j", "3"}).out, one.out);

    const ProgramRun first = run({"--shard=1/2", "-o", "part1.csv"});
    const ProgramRun second = run({"--shard=2/2", "-o", "part2.csv"});
    EXPECT_EQ(first.out + second.out, "");
    const std::vector<std::string> all = lines(one.out);
    const std::vector<std::string> part1 = lines(readFile(folder.file("part1.csv")));
    const std::vector<std::string> part2 = lines(readFile(folder.file("part2.csv")));
    ASSERT_EQ(part1.size() + part2.size(), all.size() + 1);
    EXPECT_EQ(part1[0], all[0]);
    EXPECT_EQ(part2[0], all[0]);
    std::vector<std::string> merged(part1.begin() + 1, part1.end());
    merged.insert(merged.end(), part2.begin() + 1, part2.end());
    std::sort(merged.begin(), merged.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a) < std::stoi(b);
    });
    EXPECT_EQ(merged, std::vector<std::string>(all.begin() + 1, all.end()));
}

// Every row of a table has the header's columns, in the bytes of the
// fixture: a design that is no design, and each kind of bad line, with the
// material's columns and a fourth mode.
TEST_F(DesignTest, ATablesRowsAndBadLinesHaveTheHeadersColumns)
{
    writeFile(folder.file("beams.csv"), "L,b,H1,H2,H3,H4,H5,H6,H7,H8,E_GPa\n"
                                        "1000,50,12,12,10.5,10,8.25,8,6,5,206\n"
                                        "1000,fifty,12,12,10.5,10,8.25,8,6,5,206\n"
                                        "1000,50,12,12,10.5,10,8.25,8,6,5,-1\n"
                                        "1000,50,12,12,10.5,10,8.25,8,6,5,206,7\n");
    const ProgramRun run = design({"--f1-min=60", "--bounds=2:30", "--modes=4", "--table=beams.csv"});
    EXPECT_EQ(run.exitStatus, 8);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, readFile(kFixtures + "/design_table_infeasible_and_bad_lines_with_material.csv"));
}

// A table's lines with their own limits: each row is the design of its
// line's problem as the options would ask it alone (--f1-min, --band,
// --bounds), bit for bit; a limit that cannot be is the line's bad field;
// and beamvib-batch passes over the same columns as it always has.
TEST_F(DesignTest, ATablesLinesWithLimitsOfTheirOwn)
{
    const std::string beam = "1000,50,12,12,10.5,10,8.25,8,6,5";
    writeFile(folder.file("limits.csv"), "L,b,H1,H2,H3,H4,H5,H6,H7,H8,f1_min_Hz,band_lo_Hz,band_hi_Hz,H_max_mm\n" +
                                             beam + ",0,0,0,0\n" + beam + ",15,0,0,0\n" + beam + ",12,20,25,20\n" +
                                             beam + ",12,20,0,0\n" + beam + ",12,30,20,0\n" + beam + ",12,0,0,1\n");
    const ProgramRun run = design({"--f1-min=10", "--bounds=2:30", "--table=limits.csv", "-j", "2"});
    EXPECT_EQ(run.exitStatus, 8);
    EXPECT_EQ(column(run.out, "status"), (std::vector<std::string>{"optimal", "optimal", "optimal", "bad-input:band_hi_Hz",
                                                                   "bad-input:band_hi_Hz", "bad-input:H_max_mm"}));
    // The line's own limits echoed, as the row's problem.
    EXPECT_EQ(column(run.out, "f1_min_Hz"), (std::vector<std::string>{"0", "15", "12", "", "", ""}));
    EXPECT_EQ(column(run.out, "H_max_mm"), (std::vector<std::string>{"0", "0", "20", "", "", ""}));

    const std::vector<std::string> start = {"1000", "50", "12", "12", "10.5", "10", "8.25", "8", "6", "5"};
    const auto alone = [&](std::vector<std::string> options) {
        options.insert(options.end(), start.begin(), start.end());
        return design(options).out;
    };
    const std::vector<std::string> asked[] = {
        {"--f1-min=10", "--bounds=2:30"},
        {"--f1-min=15", "--bounds=2:30"},
        {"--f1-min=12", "--band=20:25", "--bounds=2:20"},
    };
    for (std::size_t row = 0; row < std::size(asked); ++row) {
        SCOPED_TRACE(row);
        const std::string one = alone(asked[row]);
        for (const char j : std::string_view("12345678")) {
            const std::string name{'H', j, '_', 'm', 'm'};
            EXPECT_EQ(column(run.out, name).at(row), column(one, name).at(0)) << name;
        }
        EXPECT_EQ(column(run.out, "mass_kg").at(row), column(one, "mass_kg").at(0));
    }

    // A line's f1 limit of one kind in place of that half of an f1
    // equality: the other half stays (f1 = 12.274 Hz with a line's f1 at
    // most 20 Hz was the lightest profile, f1 1.65 Hz, optimal; with f1 at
    // least 15 Hz, f1 >= 15 Hz alone).
    writeFile(folder.file("equal.csv"), "L,b,H1,H2,H3,H4,H5,H6,H7,H8,f1_min_Hz,f1_max_Hz\n" + beam + ",0,20\n" + beam +
                                            ",15,0\n");
    const ProgramRun equal = design({"--fk=1=12.274", "--bounds=2:30", "--table=equal.csv"});
    EXPECT_EQ(column(equal.out, "status"), (std::vector<std::string>{"optimal", "infeasible"}));
    EXPECT_EQ(column(equal.out, "mass_kg").at(0),
              column(alone({"--f1-min=12.274", "--fk-max=1=20", "--bounds=2:30"}), "mass_kg").at(0));
    EXPECT_EQ(column(equal.out, "reason").at(1),
              "f1 >= 15 Hz cannot be met with f1 <= 12.274 Hz: at most 12.274 Hz within 2-30 mm");

    // The batch reads the same table as a table of beams.
    writeFile(folder.file("beams.csv"), "L,b,H1,H2,H3,H4,H5,H6,H7,H8\n" + beam + "\n");
    writeFile(folder.file("first.csv"), "L,b,H1,H2,H3,H4,H5,H6,H7,H8,f1_min_Hz\n" + beam + ",15\n");
    EXPECT_EQ(testing::runProgram(kBatch, folder.path(), "", {}, {"first.csv"}).out,
              testing::runProgram(kBatch, folder.path(), "", {}, {"beams.csv"}).out);
}

TEST_F(DesignTest, UsageErrors)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    const Case cases[] = {
        {{"--f1-min=10", "1000", "50"},
         "no bounds for H1: give --bounds MIN:MAX for every segment, --bounds H1=MIN:MAX, or --fix H1=MM"},
        {{"--bounds=2:30", "--bounds=H1=4:20", "1000", "50"},
         "a lightest profile needs a limit: --f1-min, --fk-min, --fk-max or --band"},
        {{"--max-f1", "--bounds=2:30", "1000", "50"}, "--max-f1 needs --mass KG"},
        {{"--mass=3", "--f1-min=10", "--bounds=2:30", "1000", "50"},
         "--mass is the mass of --max-f1; with --min-mass there is none"},
        {{"--max-f1", "--min-mass", "--mass=3", "--bounds=2:30", "1000", "50"},
         "--min-mass and --max-f1 exclude each other"},
        {{"--band=60:40", "--bounds=2:30", "1000", "50"},
         "--band needs LO:HI, positive finite hertz with LO <= HI, not '60:40'"},
        {{"--fk-min=f17=40", "--bounds=2:30", "1000", "50"},
         "--fk-min needs K=HZ, a mode from 1 to 16 and a positive finite number of hertz, not 'f17=40'"},
        {{"--fk=1=-3", "--bounds=2:30", "1000", "50"},
         "--fk needs K=HZ, a mode from 1 to 16 and a positive finite number of hertz, not '1=-3'"},
        {{"--f1-min=10", "--bounds=2:30", "--fix=H9=3", "1000", "50"},
         "--fix needs Hj=MM or Hj, a segment from H1 to H8 and positive finite millimetres, not 'H9=3'"},
        {{"--f1-min=10", "--bounds=2:30", "--fix=H2", "1000", "50"},
         "--fix without a thickness keeps the start's, which needs H1 .. H8 after L B"},
        {{"--f1-min=10", "--bounds=2:30", "1000", "50", "12"},
         "give the beam as L B or L B H1 .. H8 in millimetres (or --table FILE), not 3 values"},
        {{"--f1-min=10", "--bounds=2:30", "1000", "0"}, "B needs a positive finite number of millimetres, not '0'"},
        {{"--f1-min=10", "--bounds=2:30", "--table=-", "--result-file=VERA01.CSV"},
         "--result-file takes one design, not a table"},
        {{"--f1-min=10", "--bounds=2:30", "--front=3", "--result-file=VERA01.CSV", "1000", "50"},
         "--result-file takes one design, not a front"},
        {{"--f1-min=10", "--bounds=2:30", "--table=-", "1000"}, "a table's beams are its lines, not also '1000'"},
        {{"--f1-min=10", "--bounds=2:30", "--starts=0", "1000", "50"},
         "--starts needs a whole number from 1 to 1000, not '0'"},
        {{"--f1-min=10", "--bounds=2:30", "--max-evaluations=100001", "1000", "50"},
         "--max-evaluations needs a whole number from 1 to 100000, not '100001'"},
        {{"--f1-min=10", "--bounds=2:30", "--max-analyses=0", "1000", "50"},
         "--max-analyses needs a whole number from 1 to 1000000000, not '0'"},
        {{"--f1-min=10", "--bounds=2:30", "--time-limit=nan", "1000", "50"},
         "--time-limit needs a positive finite number of seconds, not 'nan'"},
        // Positive finite values whose beam has a mass or matrices beyond
        // the range of a double.
        {{"--f1-min=10", "--bounds=2:30", "1000", "1e308", "12", "12", "10", "10", "8", "8", "6", "5"},
         "b = 1e+308 mm puts the beam's mass or matrices beyond the range of a double"},
        {{"--f1-min=10", "--bounds=2:30", "1000", "50", "12", "12", "1e200", "10", "8", "8", "6", "5"},
         "the start's H3 = 1e+200 mm puts the beam's mass or matrices beyond the range of a double"},
        {{"--f1-min=10", "--bounds=2:30", "--bounds=H6=2:1e200", "1000", "50"},
         "the bounds of H6, 2-1e+200 mm, put the beam's mass or matrices beyond the range of a double"},
        {{"--f1-min=10", "--bounds=2:30", "--modulus=1e300", "1000", "50"},
         "E = 1e+300 GPa puts the beam's mass or matrices beyond the range of a double"},
        {{"--f1-min=10", "--bounds=2:30", "--tip-load=1e308", "1000", "50"},
         "P = 1e+308 N puts the beam's static response beyond the range of a double"},
        // Sound values with which no profile of the bounds has frequencies,
        // where the search said its profiles had a segment too thin.
        {{"--f1-min=10", "--bounds=2:30", "--tip-mass=1e30", "1000", "50"},
         "m_tip = 1e+30 kg is out of range: the analysis finds no frequencies of the beam with it"},
        {{"--f1-min=10", "--bounds=2:30", "--modulus=1e200", "1000", "50"},
         "E = 1e+200 GPa is out of range: the analysis finds no frequencies of the beam with it"},
        {{"--f1-min=10", "--bounds=2:30", "--density=1e-300", "1000", "50"},
         "rho = 1e-300 kg/m^3 is out of range: the analysis finds no frequencies of the beam with it"},
        {{"--f1-minimum=10", "1000", "50"}, "unknown option '--f1-minimum=10'"},
        {{"--f1-min=10", "--bounds=2:30", "--thicknesses=2,,3", "1000", "50"},
         "--thicknesses needs at most 64 positive finite millimetres separated by commas, not '2,,3'"},
        {{"--f1-min=10", "--bounds=2:30", "--thicknesses=2,3", "--thickness-step=1", "1000", "50"},
         "--thicknesses and --thickness-step exclude each other: give the shop's list or its step"},
        {{"--f1-min=10", "--bounds=2:30", "--thickness-step=0.001", "1000", "50"},
         "--thickness-step=0.001 gives H1 more than 10000 thicknesses within its bounds: give a coarser step"},
        {{"--f1-min=10", "--bounds=2:30", "--step-ratio=0.9", "1000", "50"},
         "--step-ratio needs a finite number of at least 1, not '0.9'"},
        {{"--f1-min=10", "--bounds=2:30", "--front=1", "1000", "50"}, "--front needs a whole number from 2 to 1000, not '1'"},
        {{"--f1-min=10", "--bounds=2:30", "--front=5", "--table=-"}, "--front takes one beam, not a table"},
        {{"--f1-min=10", "--bounds=2:30", "--picture=front.svg", "1000", "50"},
         "--picture draws the front: give --front=N too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const ProgramRun r = design(c.arguments);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "beamvib-design: " + c.problem + "\nTry 'beamvib-design --help'.\n");
        EXPECT_TRUE(testing::folderNames(folder.path()).empty());
    }
}

TEST_F(DesignTest, AFileThatCannotBeWrittenEndsTheRunWithSixteen)
{
    std::filesystem::create_directory(folder.file("taken"));
    std::vector<std::string> arguments = kExample;
    arguments.insert(arguments.begin(), "--result-file=taken");
    const ProgramRun result = design(arguments);
    EXPECT_EQ(result.exitStatus, 16);
    EXPECT_EQ(result.err.rfind("beamvib-design: cannot write 'taken': ", 0), 0u) << result.err;

    arguments = kExample;
    arguments.insert(arguments.begin(), {"-o", "taken"});
    EXPECT_EQ(design(arguments).exitStatus, 16);
    EXPECT_EQ(design({"--f1-min=10", "--bounds=2:30", "--table=missing.txt"}).err,
              "beamvib-design: cannot open 'missing.txt': No such file or directory\n");
}

} // namespace
} // namespace beam
