// The built program, run in a temporary folder with real standard input; the
// bytes of its standard output, standard error and VERA01.CSV are compared.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/console_bytes.hpp"
#include "tests/run_program.hpp"

namespace beam {
namespace {

using testing::ProgramRun;
using testing::readFile;
using testing::RunSettings;
using testing::TempFolder;
using testing::writeFile;

// Runs the executable from start to finish and compares exit status, console bytes, error bytes
// and VERA01.CSV with literal text or fixture files. Each test feeds typed input through run(),
// which starts the program in the fixture's folder, and then reads the result file back from that
// folder. The cases looped over in one test share that folder, so a later run meets the file an
// earlier one left; the refused-file test makes a folder for each case instead. crLfLines and
// expectResultFileForm check the shape every result file must have, and the tests add the values
// they expect on top.
const std::string kProgram = BEAMVIB_EXECUTABLE;
// Both macros must expand to string literals. The fixture folder is used without a trailing slash,
// so the tests put "/" before the file name.
const std::string kFixtures = BEAMVIB_FIXTURES;

using testing::kDialogue;
using testing::kElementCount;
using testing::kTitleAndFirstPrompt;

// Splits at CR LF only, so a lone LF stays inside its line and shows up as a wrong length or text.
// "a\r\nb\r\n" gives "a" and "b" with start at 6, the size of the text. A remainder without CR LF
// is left out of the result and reported as a failure; empty text gives no lines and passes.
std::vector<std::string> crLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    // After the loop start is just past the last CR LF, so it equals the size only if nothing
    // follows that line end.
    EXPECT_EQ(start, text.size()) << "the text does not end with CR LF";
    return lines;
}

// The fixed form of every result file: eleven CR LF lines, 575 bytes, the
// positions row the same in all three modes.
void expectResultFileForm(const std::string& file)
{
    // The lengths below add up to 553, and eleven line ends of two bytes bring the total to 575.
    EXPECT_EQ(file.size(), 575u);
    const std::vector<std::string> lines = crLfLines(file);
    // A fatal failure returns from this helper only, not from the calling test, so a caller that
    // indexes lines itself needs its own bounds check.
    ASSERT_EQ(lines.size(), 11u);
    // The lengths follow from the fields: 22 is a blank, ten columns, a comma and ten columns; 48
    // is a blank, five columns and seven times a comma with five; 17 is a blank, five columns, a
    // comma and ten; 72 is a blank, seven columns and eight times a comma with seven.
    const std::size_t lengths[] = {22, 48, 17, 72, 72, 17, 72, 72, 17, 72, 72};
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(lines[i].size(), lengths[i]) << "line " << i + 1;
    EXPECT_EQ(lines[3], "   0.000,  0.125,  0.250,  0.375,  0.500,  0.625,  0.750,  0.875,  1.000");
    EXPECT_EQ(lines[6], lines[3]);
    EXPECT_EQ(lines[9], lines[3]);
    for (std::size_t i : {4u, 7u, 10u}) EXPECT_EQ(lines[i].substr(0, 9), "   0.000,") << "line " << i + 1;
}

// GoogleTest builds a new fixture object for each TEST_F, so no result file carries over from one
// test to another.
class ProgramTest : public ::testing::Test {
protected:
    ProgramRun run(std::string_view input, const RunSettings& settings = {})
    {
        return testing::runProgram(kProgram, folder.path(), input, settings);
    }
    std::string resultFile() const { return readFile(folder.file("VERA01.CSV")); }
    bool resultFileExists() const { return std::filesystem::exists(folder.file("VERA01.CSV")); }

    TempFolder folder;
};

// Whole runs that end normally, against checked-in result files.
TEST_F(ProgramTest, CompleteRunsGiveTheExactConsoleAndResultFile)
{
    struct Case {
        const char* fixture;
        std::string input;
        std::string frequencies; // the three console records
    };
    // "8*10" is the list-directed repeat form for eight values of 10. The inputs also vary blank
    // and comma as separators, and LF and CR LF as line ends.
    const Case cases[] = {
        {"example_1000x50_stepped.csv", "1000 50\n12 12 10.5 10 8.25 8 6 5\n",
         "     1    12.274\r\n     2    52.382\r\n     3   128.376\r\n"},
        {"uniform_1000x50x10.csv", "1000 50\n8*10\n",
         "     1     8.249\r\n     2    51.700\r\n     3   144.837\r\n"},
        // The iteration leaves the second natural frequency at the last
        // position for this profile; the lowest must still come first.
        {"stepped_500x20_lowest_mode_not_last.csv", "500,20\r\n9 8 7 6 5 4 3 3\r\n",
         "     1    35.547\r\n     2   125.012\r\n     3   302.500\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const ProgramRun r = run(c.input);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out, kDialogue + kElementCount + c.frequencies);
        EXPECT_EQ(r.err, "");
        const std::string file = resultFile();
        // The form is checked before the bytes, so a wrong line length is reported by line number
        // and not only as a difference between two whole files.
        expectResultFileForm(file);
        EXPECT_EQ(file, readFile(kFixtures + "/" + c.fixture));
    }
}

TEST_F(ProgramTest, EchoShowsTheMillimetresAsTyped)
{
    const ProgramRun r = run("1000 50\n12 12 10.5 10 8.25 8 6 5\n");
    const std::vector<std::string> lines = crLfLines(resultFile());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "     1000.0,      50.0");
    // 8.25 lies exactly halfway between two one-decimal values and goes to the even digit, hence
    // 8.2 and not 8.3.
    EXPECT_EQ(lines[1], "  12.0, 12.0, 10.5, 10.0,  8.2,  8.0,  6.0,  5.0");
    EXPECT_EQ(r.exitStatus, 0);
}

TEST_F(ProgramTest, AnOlderResultFileIsOverwrittenAndCutBack)
{
    // The old file must be longer than the 575 bytes of a result: a program that wrote over it
    // without truncating would leave a tail of x and fail the size check.
    std::string older(4000, 'x');
    writeFile(folder.file("VERA01.CSV"), older);
    run("1000 50\n12 12 10.5 10 8.25 8 6 5\n");
    expectResultFileForm(resultFile());

    // A second run with other dimensions leaves only its own lines.
    run("1000 50\n8*10\n");
    // Both runs write 575 bytes, so this comparison shows that the second replaces the content and
    // does not append to it.
    EXPECT_EQ(resultFile(), readFile(kFixtures + "/uniform_1000x50x10.csv"));
}

TEST_F(ProgramTest, ValuesBeyondTheirFieldsKeepTheLineLengths)
{
    struct Case {
        const char* name;
        std::string input;
        int exitStatus; // 8: a broken beam, said by 954
        std::string consoleFrequencies;
        // Line numbers count from 1 and are reduced by one when they index the vector.
        std::vector<std::pair<std::size_t, std::string>> lines; // expected file lines by number
    };
    // A value too wide for its field becomes asterisks in all its columns, so commas and lengths
    // stay put. 123456789.0 needs 11 columns and has 10; 1000.0 and -100.0 need 6 and have 5.
    // Frequency grows with the inverse square of the length, so the 8.249 Hz of the uniform 1000
    // mm beam becomes about 8.249 million at 1 mm, which needs 11 columns with three decimals
    // where 10 are there.
    const Case cases[] = {
        {"nine-digit length and width, thickness of 1000 and -100",
         "123456789 100000000\n1000 -100 10 10 10 10 10 10\n", 8, "",
         {{1, " **********,**********"}, {2, " *****,*****, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0"}}},
        {"a 1 mm beam vibrates beyond a million hertz", "1 50\n8*10\n", 0,
         "     1**********\r\n     2**********\r\n     3**********\r\n",
         {{3, "     1,**********"}, {6, "     2,**********"}, {9, "     3,**********"}}},
        {"thicknesses of mixed sign give a negative eigenvalue", "1000 50\n10 10 10 10 -10 -10 -10 -10\n", 8, "",
         {{3, "     1,-NaN      "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = run(c.input);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        // An empty string means that the console text is not compared for this case; the status
        // and the file still are.
        if (!c.consoleFrequencies.empty()) {
            EXPECT_EQ(r.out, kDialogue + kElementCount + c.consoleFrequencies);
        }
        const std::string file = resultFile();
        expectResultFileForm(file);
        const std::vector<std::string> lines = crLfLines(file);
        for (const auto& [number, text] : c.lines) {
            ASSERT_LE(number, lines.size());
            EXPECT_EQ(lines[number - 1], text) << "line " << number;
        }
    }
}

TEST_F(ProgramTest, ASingularMassMatrixGivesNaNResultsAndSaysSo)
{
    // A tip segment a millionth of a micrometre thick: a beam, but one whose
    // mass matrix has no usable pivot.
    const ProgramRun r = run("1000 50\n10 10 10 10 10 10 10 1e-12\n");
    // Status 8 does not mean that output is missing: the three console records and the complete
    // file are still written, with NaN in place of the values.
    EXPECT_EQ(r.exitStatus, 8);
    EXPECT_EQ(r.out, kDialogue + kElementCount + "     1NaN       \r\n     2NaN       \r\n     3NaN       \r\n");
    // Error 0951 stands alone here with a total of 1, so the singular matrix is not reported a
    // second time as 0954.
    EXPECT_EQ(r.err,
              "qrz0951i-e The mass matrix is singular at elimination step 15, so no frequencies were computed "
              "(a segment of zero or nearly zero thickness, or a length or width that is zero, nearly zero or "
              "out of range, does this). Check the dimensions and run again.\r\n"
              "error summary\r\n"
              "error number  error level  error count\r\n"
              "        0951            e            1\r\n"
              "total error count = 1\r\n");
    const std::string file = resultFile();
    expectResultFileForm(file);
    const std::vector<std::string> lines = crLfLines(file);
    EXPECT_EQ(lines[2], "     1,NaN       ");
    // NaN starts at the left edge of its seven columns and is padded with four blanks, which keeps
    // the row at 72 characters.
    EXPECT_EQ(lines[4], "   0.000,NaN    ,NaN    ,NaN    ,NaN    ,NaN    ,NaN    ,NaN    ,NaN    ");
}

// A beam with a part that nothing holds has no valid modes: the records keep
// their fixed form with the values as computed, one line says which modes
// and why, and the run ends with status 8.
TEST_F(ProgramTest, ABrokenBeamIsNotReportedAsASuccess)
{
    const auto brokenBeam = [](const char* modes, const char* cause) {
        return std::string("qrz0954i-e No valid result for ") + modes + ": " + cause +
               ", so the values shown are not results. A segment of zero or negative thickness, or a zero, "
               "negative or out-of-range length or width, leaves part of the beam without support. Check the "
               "dimensions and run again.\r\n";
    };
    const char* const notPositive = "the length, the width or a thickness is zero, negative or out of range";
    const char* const noEigenvalue =
        "the eigenvalue is not a positive real number, or the frequency or shape is not finite";
    const auto summary = [](const char* rows, int total) {
        return "error summary\r\nerror number  error level  error count\r\n" + std::string(rows) +
               "total error count = " + std::to_string(total) + "\r\n";
    };
    const std::string broken = "        0954            e            1\r\n";
    // A dimension that is not a positive number: no mode is a result.
    const std::string noBeam = brokenBeam("modes 1, 2 and 3", notPositive) + summary(broken.c_str(), 1);
    // A segment too thin to hold what lies beyond it: that part moves without
    // bending, and its two rigid-body modes are zero at the precision of
    // the dynamic matrix, of either sign.
    const std::string looseEnd = brokenBeam("modes 1 and 2", noEigenvalue) + summary(broken.c_str(), 1);
    struct Case {
        const char* name;
        std::string input;
        std::string err;
    };
    const Case cases[] = {
        {"element 1 without thickness", "1000 50\n0 7*10\n", noBeam},
        {"element 2 without thickness", "1000 50\n10 0 6*10\n", noBeam},
        {"element 4 without thickness", "1000 50\n3*10 0 4*10\n", noBeam},
        {"element 7 without thickness", "1000 50\n6*10 0 10\n", noBeam},
        {"element 8 without thickness, whose mass matrix has no pivot", "1000 50\n7*10 0\n", noBeam},
        {"a negative thickness", "1000 50\n-10 7*10\n", noBeam},
        {"zero width", "1000 0\n8*10\n", noBeam},
        {"zero length", "0 50\n8*10\n", noBeam},
        {"a width too small for a double", "1000 1e-400\n8*10\n",
         "qrz0176i-e Real number (1e-400)is out of range (unit=5).\r\n" +
             brokenBeam("modes 1, 2 and 3", notPositive) +
             summary(("        0176            e            1\r\n" + broken).c_str(), 2)},
        {"a length beyond the range of a double", "1e400 50\n8*10\n",
         "qrz0176i-e Real number (1e400)is out of range (unit=5).\r\n" +
             brokenBeam("modes 1, 2 and 3", notPositive) +
             summary(("        0176            e            1\r\n" + broken).c_str(), 2)},
        // Every value a positive number, yet the mass or the stiffness
        // leaves the range of a double: the value is named.
        {"a width of 1e308 mm: an infinite mass", "1000 1e308\n8*10\n",
         brokenBeam("modes 1, 2 and 3", "the width b is out of range (the mass, a matrix or a slope the analysis "
                                        "derives from it is beyond the range of a double)") +
             summary(broken.c_str(), 1)},
        {"H5 of 1e200 mm: its cube", "1000 50\n4*10 1e200 3*10\n",
         brokenBeam("modes 1, 2 and 3", "the thickness H5 is out of range (the mass, a matrix or a slope the "
                                        "analysis derives from it is beyond the range of a double)") +
             summary(broken.c_str(), 1)},
        {"element 1 a millionth of a millimetre thick", "1000 50\n1e-6 7*10\n", looseEnd},
        {"element 8 a millionth of a millimetre thick", "1000 50\n7*10 1e-6\n", looseEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = run(c.input);
        EXPECT_EQ(r.exitStatus, 8);
        EXPECT_EQ(r.err, c.err);
        // Three frequency records of fixed width (16 characters) after the dialogue.
        ASSERT_EQ(r.out.size(), kDialogue.size() + kElementCount.size() + 3 * 18);
        EXPECT_EQ(r.out.substr(0, kDialogue.size() + kElementCount.size()), kDialogue + kElementCount);
        const std::vector<std::string> records = crLfLines(r.out.substr(kDialogue.size() + kElementCount.size()));
        ASSERT_EQ(records.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(records[k].substr(0, 6), "     " + std::to_string(k + 1)) << records[k];
        }
        expectResultFileForm(resultFile());
    }
}

TEST_F(ProgramTest, DialogueDiagnosticsAndExitStatus)
{
    const std::string summaryHead = "error summary\r\nerror number  error level  error count\r\n";
    std::string fiveOutOfRange; // 176 is shown for its first five occurrences only
    for (int i = 0; i < 5; ++i) fiveOutOfRange += "qrz0176i-e Real number (1e999)is out of range (unit=5).\r\n";
    // The same text serves for both prompts, as the message names the unit and not the prompt. The
    // failed read counts as 0021 and the forced end as 0903, which gives the total of 2.
    const std::string endOfInput =
        "qrz0021i-s An endfile record was detected in a READ statement (unit=5).\r\n"
        "qrz0903i-u Error number 0021 was detected. maximum error count exceeded.\r\n" +
        summaryHead + "        0021            s            1\r\n        0903            u            1\r\n"
                      "total error count = 2\r\n";
    struct Case {
        const char* name;
        std::string input;
        int exitStatus;
        std::string err;
        bool computes; // the run gets past the dialogue
    };
    // The status follows the gravest message: 4 for w, 8 for e, 16 once the run is cut short with
    // u. In the last case two values of the first read and eight of the second make ten errors
    // 0176; five are printed, all ten are counted, and 0903 brings the total to 11.
    const Case cases[] = {
        {"a bad character becomes a zero digit", "100x 50\n8*10\n", 4,
         "qrz0173i-w Invalid decimal character x was detected (unit=5).\r\n" + summaryHead +
             "        0173            w            1\r\ntotal error count = 1\r\n",
         true},
        // L and b stay 0, so the run goes on to a beam that is no beam.
        {"an invalid repeat count abandons the first read", "0*5\n8*10\n", 8,
         "qrz0185i-e The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data (unit=5).\r\n"
         "qrz0954i-e No valid result for modes 1, 2 and 3: the length, the width or a thickness is zero, "
         "negative or out of range, so the values shown are not results. A segment of zero or negative thickness, "
         "or a zero, negative or out-of-range length or width, leaves part of the beam without support. Check the "
         "dimensions and run again.\r\n" +
             summaryHead + "        0185            e            1\r\n        0954            e            1\r\n"
             "total error count = 2\r\n",
         true},
        {"end of input at the first prompt", "", 16,
         endOfInput,
         false},
        {"end of input at the second prompt", "1000 50\n", 16,
         endOfInput,
         false},
        {"the tenth value out of range ends the run", "1e999 1e999\n1e999,1e999,1e999,1e999,1e999,1e999,1e999,1e999\n",
         16,
         fiveOutOfRange + "qrz0903i-u Error number 0176 was detected. maximum error count exceeded.\r\n" + summaryHead +
             "        0176            e           10\r\n        0903            u            1\r\n"
             "total error count = 11\r\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for every case, because a case that computes replaces it and the next one
        // may need to find it untouched.
        writeFile(folder.file("VERA01.CSV"), "an older result file\r\n");
        const ProgramRun r = run(c.input);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.err, c.err);
        if (c.computes) {
            // Only the start is compared, as the frequency records follow it.
            EXPECT_EQ(r.out.substr(0, kDialogue.size() + kElementCount.size()), kDialogue + kElementCount);
            expectResultFileForm(resultFile());
        } else {
            // The run ended in the dialogue: the older file is untouched.
            EXPECT_EQ(resultFile(), "an older result file\r\n");
            EXPECT_EQ(r.out.find("NL="), std::string::npos);
        }
    }
}

TEST_F(ProgramTest, EndOfInputAtTheFirstPromptWritesNoResultFile)
{
    const ProgramRun r = run("");
    EXPECT_EQ(r.exitStatus, 16);
    // The output stops after the first prompt, so the second one is not shown once the input has
    // ended.
    EXPECT_EQ(r.out, kTitleAndFirstPrompt);
    EXPECT_FALSE(resultFileExists());
}

TEST_F(ProgramTest, ARefusedResultFileEndsTheRunWithTheSystemsReason)
{
    const std::string input = "1000 50\n8*10\n";
    // Error 0950 has level u and ends the run at its first occurrence, so the summary holds this
    // one row.
    const std::string tail = ". Nothing more was written; check the folder and the file, then run again.\r\n"
                             "error summary\r\nerror number  error level  error count\r\n"
                             "        0950            u            1\r\ntotal error count = 1\r\n";
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything and get the folder as
        // an argument.
        void (*prepare)(const std::string& folder);
        RunSettings settings;
        std::string reason;
        std::string consoleAfterDialogue; // what the console shows past the prompts
    };
    // The three cases fail at different operations. A folder cannot be opened for writing,
    // /dev/full opens but refuses the data with "No space left on device", and the read-only file
    // is refused at opening by its mode.
    const Case cases[] = {
        {"a folder of that name",
         [](const std::string& f) { std::filesystem::create_directory(f + "/VERA01.CSV"); }, {},
         "opened: Is a directory", ""},
        {"a link to a full device",
         [](const std::string& f) { std::filesystem::create_symlink("/dev/full", f + "/VERA01.CSV"); }, {},
         "written: No space left on device", ""},
        {"a read-only file",
         [](const std::string& f) {
             // The file must be written before its write permission is taken away.
             writeFile(f + "/VERA01.CSV", "kept\r\n");
             std::filesystem::permissions(f + "/VERA01.CSV", std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::group_read |
                                                                 std::filesystem::perms::others_read);
             // The folder itself is opened to everyone, so that the refusal can come only from the
             // mode of the file.
             std::filesystem::permissions(f, std::filesystem::perms::all);
         },
         {30, true}, "opened: Permission denied", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case puts something different under the same name, so a shared folder would make
        // the next preparation fail. That is also why runProgram is called directly: run() is tied
        // to the fixture's folder.
        TempFolder own;
        c.prepare(own.path());
        const ProgramRun r = testing::runProgram(kProgram, own.path(), input, c.settings);
        EXPECT_EQ(r.exitStatus, 16);
        EXPECT_EQ(r.err, "qrz0950i-u Result file VERA01.CSV could not be " + c.reason + tail);
        // Nothing after the refused operation: no element count, no frequencies.
        EXPECT_EQ(r.out, kDialogue);
    }
}

} // namespace
} // namespace beam
