#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "picture/mode_picture.hpp"
#include "report/result_file_reader.hpp"
#include "tests/run_program.hpp"
#include "tests/shell_run.hpp"
#include "tests/svg_text.hpp"

namespace beam {
namespace {

using report::ResultReading;
using report::readResultText;
using testing::ProgramRun;
using testing::readFile;
using testing::shellQuoted;
using testing::TempFolder;
using testing::writeFile;

// The path comes from a macro that the build must define; the program tests all start the
// executable through this constant.
const std::string kPlot = BEAMVIB_PLOT_EXECUTABLE;

// Returns the file's bytes from the fixture folder, whose path is also a build macro. The tests
// that count CR LF pairs or cut off the last two bytes need those line ends intact, so a fixture
// must not be converted to plain LF.
std::string fixture(const std::string& name) { return readFile(std::string(BEAMVIB_FIXTURES) + "/" + name); }

using testing::countOf;
using testing::numbersIn;

// Lists the direct entries of a folder, hidden names included, so a leftover temporary file shows
// up in the comparison. A directory iterator gives no fixed order; sorting makes the result
// comparable with a literal list.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs beamvib-plot in `folder` with `arguments` (already shell-quoted).
ProgramRun runPlotWith(const std::string& folder, const std::string& arguments)
{
    // The arguments reach the shell as they stand. Callers quote paths themselves, which also lets
    // one test pass a command substitution that builds a name with control bytes.
    return testing::runWithArguments(kPlot, folder, arguments);
}

// The eleven lines of a valid file, for editing single fields.
std::vector<std::string> linesOf(const std::string& bytes)
{
    // The text must end in CR LF, as the valid fixtures do, because the step to the next line
    // counts on finding that pair. The line ends are dropped from the returned lines.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", start);
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    // The inverse of linesOf: joining unedited lines gives back the same bytes, so a test that
    // changes one line knows that nothing else in the file differs.
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// ------------------------------------------------------------ the program

struct ValidFile {
    // Name inside the fixture folder; in the test it is copied to VERA01.CSV, the name the program
    // looks for when it is given no argument.
    const char* fixture;
    std::vector<std::string> texts; // each must appear as a whole text element
    // Expected number of drawn curves, one for each mode with a result. A broken beam has 0 even
    // where its file holds numbers for some modes.
    std::size_t curves;
};

// Used by both the content test and the XML test, so a row added here is also checked for
// well-formedness. The texts are written as they must appear in the SVG, so a character that XML
// escapes would have to be given in its escaped form.
const std::vector<ValidFile> kValidFiles = {
    {"plot_uniform_beam.csv",
     {"mode 1: 8.249 Hz", "mode 2: 51.695 Hz", "mode 3: 144.749 Hz", "L = 1000.0 mm", "H8 = 10.0",
      "thickness exaggerated \u00D78"},
     3},
    {"plot_stepped_beam.csv",
     {"mode 1: 12.274 Hz", "mode 2: 52.382 Hz", "mode 3: 128.376 Hz", "H1 = 12.0", "H5 = 8.2",
      "thickness exaggerated \u00D76"},
     3},
    {"plot_mode2_nan.csv", {"mode 1: 8.249 Hz", "mode 2: no result", "mode 3: 144.749 Hz"}, 2},
    // A broken beam's modes are never drawn: a thickness that reads 0.0 beside
    // a mode of no result, or one that reads negative, is a broken beam.
    {"plot_zero_thickness_segment.csv",
     {"mode 1: no result", "mode 2: no result", "mode 3: no result", "H5 = 0.0",
      "H5 reads 0.0 mm beside a mode without a result: the beam is broken, so no mode is drawn"},
     0},
    {"plot_clamp_segment_zero.csv", // mode 2 reads 0.000, mode 3 58.469
     {"mode 1: no result", "mode 2: no result", "mode 3: no result",
      "H1 reads 0.0 mm beside a mode without a result: the beam is broken, so no mode is drawn"},
     0},
    {"plot_negative_thickness.csv",
     {"mode 1: no result", "mode 2: no result", "mode 3: no result", "H3 = -2.0",
      "H3 reads -2.0 mm: a beam with a negative dimension is broken, so no mode is a result"},
     0},
    // H1 = 0.04 mm is sound and echoes 0.0 as H1 = 0 does: drawn, with words.
    {"plot_clamp_segment_0.04mm.csv",
     {"mode 1: 0.004 Hz", "mode 2: 0.110 Hz", "mode 3: 58.451 Hz",
      "H1 reads 0.0 mm: the file cannot tell zero (a broken beam) from under 0.05 mm"},
     3},
};

// The caption of every picture: the material, which a result file does not
// hold, and the file.
const std::string kMaterialCaption = ">material not recorded</text>";

TEST(PlotProgramTest, DrawsEveryModeWithAResultAndLabelsItFromTheFile)
{
    for (const ValidFile& c : kValidFiles) {
        SCOPED_TRACE(c.fixture);
        TempFolder folder;
        writeFile(folder.file("VERA01.CSV"), fixture(c.fixture));
        const ProgramRun run = testing::runProgram(kPlot, folder.path(), "");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "wrote VERA01.SVG\r\n");
        // No temporary file is left beside the picture.
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"VERA01.CSV", "VERA01.SVG"}));

        const std::string svg = readFile(folder.file("VERA01.SVG"));
        EXPECT_EQ(countOf(svg, "class=\"mode-curve\""), c.curves);
        // The surrounding ">" and "</text>" make the match cover a whole element: "H5 = 0.0"
        // cannot be satisfied by a longer label that merely contains it. A count of exactly one
        // also catches a label drawn twice.
        for (const std::string& text : c.texts) EXPECT_EQ(countOf(svg, ">" + text + "</text>"), 1u) << text;
        EXPECT_EQ(countOf(svg, kMaterialCaption), 1u);
        EXPECT_EQ(countOf(svg, ">results from VERA01.CSV</text>"), 1u);
        // A mode without a result must not leak a NaN or an infinity into a coordinate.
        std::string lower = svg;
        // The lambda takes unsigned char because tolower is undefined for negative values, and the
        // UTF-8 bytes of the multiplication sign or of rho are negative where char is signed.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char b) { return std::tolower(b); });
        // The whole picture is searched, not just its coordinates. Any caption wording that
        // contains "nan" or "inf", in either case, would therefore fail here too.
        EXPECT_EQ(lower.find("nan"), std::string::npos);
        EXPECT_EQ(lower.find("inf"), std::string::npos);
        // Every line CR LF ended, like all output of the project.
        EXPECT_EQ(countOf(svg, "\n"), countOf(svg, "\r\n"));
        EXPECT_TRUE(svg.ends_with("</svg>\r\n"));
    }
}

TEST(PlotProgramTest, PicturesAreWellFormedXml)
{
    // The shell's command lookup returns 0 only when the tool is found. Without it the test is
    // reported as skipped, not as passed or failed.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils); the XML check needs it";
    for (const ValidFile& c : kValidFiles) {
        SCOPED_TRACE(c.fixture);
        TempFolder folder;
        writeFile(folder.file("VERA01.CSV"), fixture(c.fixture));
        // Asserted, not expected: without a picture the XML check below would fail for a reason
        // that has nothing to do with XML.
        ASSERT_EQ(testing::runProgram(kPlot, folder.path(), "").exitStatus, 0);
        const std::string check = "xmllint --noout " + shellQuoted(folder.file("VERA01.SVG")) + " 2>&1";
        // std::system returns 0 only if the shell ran and the checker exited with 0, so a parse
        // error and a missing file both fail. The redirection puts the checker's own message into
        // the test output.
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
}

// For each fault the run must give status 16, the complete message on the error stream, nothing on
// standard output and no new file. Messages are compared whole, so their wording and their CR LF
// are part of what is fixed here.
TEST(PlotProgramTest, BadFileNamesTheLineAndWritesNoPicture)
{
    struct Case {
        const char* fixture; // nullptr: no VERA01.CSV at all
        std::string err;
    };
    // The quoted field keeps its padding: '    abc' shows all seven columns of a position and 'NaN
    // ' all ten of the width. Words that mark a missing result in a frequency are a fault in a
    // dimension or a position.
    const std::vector<Case> cases = {
        {"plot_ten_lines.csv",
         "beamvib-plot: VERA01.CSV line 11: missing: the file ends after line 10; a result file has 11 lines\r\n"},
        {"plot_twelve_lines.csv",
         "beamvib-plot: VERA01.CSV line 12: one line too many: a result file ends after line 11\r\n"},
        {"plot_field_abc.csv",
         "beamvib-plot: VERA01.CSV line 4: field 3 (position of node 3) is not a number: '    abc'\r\n"},
        {"plot_nan_in_width.csv", "beamvib-plot: VERA01.CSV line 1: field 2 (width b) is not a number: 'NaN       '\r\n"},
        {"plot_asterisks_in_thickness.csv",
         "beamvib-plot: VERA01.CSV line 2: field 8 (thickness H8) is not a number: '*****'\r\n"},
        {"plot_deflection_line_eight_fields.csv",
         "beamvib-plot: VERA01.CSV line 5: 8 fields; a deflection line has 9\r\n"},
        {nullptr,
         "beamvib-plot: cannot read VERA01.CSV: No such file or directory (run beamvib first to write it, or give "
         "the result file's path)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture ? c.fixture : "missing file");
        TempFolder folder;
        if (c.fixture) writeFile(folder.file("VERA01.CSV"), fixture(c.fixture));
        const ProgramRun run = testing::runProgram(kPlot, folder.path(), "");
        EXPECT_EQ(run.exitStatus, 16);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(folder.file("VERA01.SVG")));
        // Counting the entries catches what the check for the picture alone would miss, such as a
        // temporary file left under another name. The input is the one permitted entry, or none
        // when it was never written.
        EXPECT_EQ(namesIn(folder.path()).size(), c.fixture ? 1u : 0u);
    }
}

// The picture goes into the folder of the named file, under the fixed name VERA01.SVG whatever the
// input is called: run/first.csv yields run/VERA01.SVG. The two inputs are different beams, so
// their first frequencies, 8.249 and 12.274, tell which file a picture came from.
TEST(PlotProgramTest, PathArgumentWritesThePictureBesideTheFileItNames)
{
    TempFolder working;
    TempFolder other;
    std::filesystem::create_directory(working.file("run"));
    // The blank in the folder name makes the later run depend on shell quoting; unquoted, the path
    // would arrive as two arguments.
    std::filesystem::create_directory(other.file("beam 2"));
    writeFile(working.file("run/first.csv"), fixture("plot_uniform_beam.csv"));
    writeFile(other.file("beam 2/VERA01.CSV"), fixture("plot_stepped_beam.csv"));

    const ProgramRun relative = runPlotWith(working.path(), "run/first.csv");
    EXPECT_EQ(relative.exitStatus, 0) << relative.err;
    EXPECT_EQ(relative.out, "wrote run/VERA01.SVG\r\n");
    EXPECT_NE(readFile(working.file("run/VERA01.SVG")).find(">mode 1: 8.249 Hz</text>"), std::string::npos);
    EXPECT_NE(readFile(working.file("run/VERA01.SVG")).find(">results from run/first.csv</text>"), std::string::npos);

    const ProgramRun absolute = runPlotWith(working.path(), shellQuoted(other.file("beam 2/VERA01.CSV")));
    EXPECT_EQ(absolute.exitStatus, 0) << absolute.err;
    EXPECT_NE(readFile(other.file("beam 2/VERA01.SVG")).find(">mode 1: 12.274 Hz</text>"), std::string::npos);

    // Nothing may be left in the current folder by either run, in particular no picture from the
    // run that named a file elsewhere.
    EXPECT_EQ(namesIn(working.path()), std::vector<std::string>{"run"});
}

TEST(PlotProgramTest, OlderPictureIsReplacedOnlyByACompleteNewOne)
{
    TempFolder folder;
    // A short text that no drawing could produce stands in the picture's place, so an unchanged
    // read after the failed run proves that the file was neither truncated nor replaced.
    writeFile(folder.file("VERA01.SVG"), "older picture");
    writeFile(folder.file("VERA01.CSV"), fixture("plot_ten_lines.csv"));
    EXPECT_EQ(testing::runProgram(kPlot, folder.path(), "").exitStatus, 16);
    EXPECT_EQ(readFile(folder.file("VERA01.SVG")), "older picture");

    writeFile(folder.file("VERA01.CSV"), fixture("plot_uniform_beam.csv"));
    ::chmod(folder.file("VERA01.SVG").c_str(), 0604);
    EXPECT_EQ(testing::runProgram(kPlot, folder.path(), "").exitStatus, 0);
    EXPECT_TRUE(readFile(folder.file("VERA01.SVG")).starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<svg "));
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"VERA01.CSV", "VERA01.SVG"}));
    // Replaced as the result file is: the older picture's permission bits stay.
    struct stat picture {};
    ASSERT_EQ(::stat(folder.file("VERA01.SVG").c_str(), &picture), 0);
    // The mask drops the file-type bits that st_mode also carries. 0604 is an unusual mode: a new
    // file under the common umask 022 would get 0644, so equality here shows that the older bits
    // were carried over.
    EXPECT_EQ(picture.st_mode & 0777, 0604u);

    // A symbolic link stays and the picture it points to is replaced; a
    // folder of the picture's name is refused, and nothing is left beside it.
    TempFolder linked;
    writeFile(linked.file("VERA01.CSV"), fixture("plot_stepped_beam.csv"));
    writeFile(linked.file("latest.svg"), "older picture");
    // The link target is relative and resolves from the link's own folder, so the link leads to
    // latest.svg beside it wherever the program is started.
    std::filesystem::create_symlink("latest.svg", linked.file("VERA01.SVG"));
    EXPECT_EQ(testing::runProgram(kPlot, linked.path(), "").exitStatus, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(linked.file("VERA01.SVG")));
    EXPECT_NE(readFile(linked.file("latest.svg")).find(">mode 1: 12.274 Hz</text>"), std::string::npos);

    TempFolder refused;
    writeFile(refused.file("VERA01.CSV"), fixture("plot_uniform_beam.csv"));
    std::filesystem::create_directory(refused.file("VERA01.SVG"));
    const ProgramRun folderOfThatName = testing::runProgram(kPlot, refused.path(), "");
    EXPECT_EQ(folderOfThatName.exitStatus, 16);
    EXPECT_EQ(folderOfThatName.err, "beamvib-plot: cannot write the picture VERA01.SVG: Is a directory\r\n");
    EXPECT_EQ(folderOfThatName.out, "");
    EXPECT_EQ(namesIn(refused.path()), (std::vector<std::string>{"VERA01.CSV", "VERA01.SVG"}));
    // The folder's listing alone would not show a picture or temporary file written inside the
    // folder that has the picture's name, so that folder is checked as well.
    EXPECT_TRUE(std::filesystem::is_empty(refused.file("VERA01.SVG")));
}

// -o names the picture's file, replaced whole as VERA01.SVG is, or "-" for
// standard output; the default stays VERA01.SVG beside the result file. A
// material given names the caption's; none given, none is claimed. A
// picture that would replace its own result file (its name, a link to it, a
// hard link, standard output redirected into it) is a usage error, and
// nothing is written.
TEST(PlotProgramTest, OutputFileAndMaterialOfThePicture)
{
    TempFolder folder;
    writeFile(folder.file("alu.csv"), fixture("plot_stepped_beam.csv"));
    writeFile(folder.file("VERA01.SVG"), "the example's picture");
    writeFile(folder.file("old.svg"), "older picture");
    ::chmod(folder.file("old.svg").c_str(), 0640);
    struct Case {
        std::string arguments;
        std::string written; // the picture's file; empty: standard output
        std::string caption;
    };
    const Case cases[] = {
        {"--material=aluminium -o old.svg alu.csv", "old.svg", ">aluminium, E = 68.9 GPa, \u03C1 = 2700 kg/m\u00B3</text>"},
        {"alu.csv --output=pictures/alu.svg --modulus=70 --density=2700", "pictures/alu.svg",
         ">E = 70 GPa, \u03C1 = 2700 kg/m\u00B3</text>"},
        {"--material=steel -o - alu.csv", "", ">steel, E = 206 GPa, \u03C1 = 7900 kg/m\u00B3</text>"},
        {"--modulus=206 --density=7900 alu.csv -o steel.svg", "steel.svg",
         ">steel, E = 206 GPa, \u03C1 = 7900 kg/m\u00B3</text>"},
    };
    std::filesystem::create_directory(folder.file("pictures"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = runPlotWith(folder.path(), c.arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string svg = c.written.empty() ? run.out : readFile(folder.file(c.written));
        EXPECT_EQ(run.out, c.written.empty() ? svg : "wrote " + c.written + "\r\n");
        EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<svg ")) << svg.substr(0, 80);
        EXPECT_EQ(countOf(svg, c.caption), 1u);
        EXPECT_EQ(countOf(svg, ">results from alu.csv</text>"), 1u);
    }
    EXPECT_EQ(readFile(folder.file("VERA01.SVG")), "the example's picture");
    struct stat replaced {};
    ASSERT_EQ(::stat(folder.file("old.svg").c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"VERA01.SVG", "alu.csv", "old.svg", "pictures", "steel.svg"}));

    std::filesystem::create_symlink("alu.csv", folder.file("link.csv"));
    ASSERT_EQ(::link(folder.file("alu.csv").c_str(), folder.file("hard.csv").c_str()), 0);
    const std::string refusal = "would replace the result file 'alu.csv' it is drawn from; name another file with -o\n"
                                "Try 'beamvib-plot --help'.\n";
    const struct {
        std::string arguments;
        std::string err;
    } refused[] = {
        {"-o alu.csv alu.csv", "beamvib-plot: the picture 'alu.csv' " + refusal},
        {"-o ./link.csv alu.csv", "beamvib-plot: the picture './link.csv' " + refusal},
        {"-o hard.csv alu.csv", "beamvib-plot: the picture 'hard.csv' " + refusal},
        {"-o - alu.csv >>alu.csv", "beamvib-plot: the picture on standard output " + refusal},
        {"--material=wood alu.csv",
         "beamvib-plot: --material needs one of steel, aluminium, titanium, brass, not 'wood'\n"
         "Try 'beamvib-plot --help'.\n"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.arguments);
        const ProgramRun run = runPlotWith(folder.path(), r.arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, r.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(folder.file("alu.csv")), fixture("plot_stepped_beam.csv"));
    }
    // A result file named VERA01.SVG is not replaced by its own picture either.
    writeFile(folder.file("VERA01.SVG"), fixture("plot_uniform_beam.csv"));
    const ProgramRun own = runPlotWith(folder.path(), "VERA01.SVG");
    EXPECT_EQ(own.exitStatus, 2);
    EXPECT_EQ(readFile(folder.file("VERA01.SVG")), fixture("plot_uniform_beam.csv"));
}

// A file name goes into a message with its control bytes shown as \xhh, so
// that none reaches the terminal.
TEST(PlotProgramTest, FileNamesInMessagesShowControlBytes)
{
    TempFolder folder;
    // The shell's printf turns the octal escape \033 into the byte 27, which the message must show
    // as \x1b. The double quotes around the substitution keep the shell from splitting the name or
    // treating its "[" as a pattern.
    const ProgramRun missing = runPlotWith(folder.path(), "\"$(printf 'a\\033[2Jb.csv')\"");
    EXPECT_EQ(missing.exitStatus, 16);
    EXPECT_EQ(missing.err, "beamvib-plot: cannot read a\\x1b[2Jb.csv: No such file or directory (run beamvib first "
                           "to write it, or give the result file's path)\r\n");

    std::filesystem::create_directory(folder.file("run\x01"));
    writeFile(folder.file("run\x01/VERA01.CSV"), fixture("plot_uniform_beam.csv"));
    const ProgramRun drawn = runPlotWith(folder.path(), "\"$(printf 'run\\001')/VERA01.CSV\"");
    EXPECT_EQ(drawn.exitStatus, 0) << drawn.err;
    EXPECT_EQ(drawn.out, "wrote run\\x01/VERA01.SVG\r\n");
    // Only the message is rewritten. The picture must lie in the folder whose real name ends in
    // the byte 1, not in one spelled with a backslash.
    EXPECT_TRUE(std::filesystem::exists(folder.file("run\x01/VERA01.SVG")));

    // The byte 0x7f, octal 177, lies above the printable ASCII range, unlike the control bytes
    // below the blank. The content starts without a blank, so this also covers the message for a
    // file that opens but does not parse.
    writeFile(folder.file("bad\x7f.csv"), "hello\n");
    const ProgramRun bad = runPlotWith(folder.path(), "\"$(printf 'bad\\177.csv')\"");
    EXPECT_EQ(bad.exitStatus, 16);
    EXPECT_EQ(bad.err, "beamvib-plot: bad\\x7f.csv line 1: no blank at the start, where every line of a result file "
                       "has one\r\n");
}

// ------------------------------------------------------------- the reader

TEST(ResultFileReaderTest, ReadsEveryValueAndKeepsTheTextsAsTheFileHoldsThem)
{
    const ResultReading reading = readResultText(fixture("plot_stepped_beam.csv"));
    ASSERT_TRUE(reading.ok) << reading.line << ": " << reading.problem;
    const report::ResultSummary& r = reading.summary;
    // Parsing gives the double nearest to the decimal text, so == is the test.
    EXPECT_EQ(r.beam.length, 1000.0);
    EXPECT_EQ(r.beam.width, 50.0);
    EXPECT_EQ(r.beam.thickness, (std::array<double, 8>{12.0, 12.0, 10.5, 10.0, 8.2, 8.0, 6.0, 5.0}));
    // The kept texts have the field's padding removed but their decimals unchanged: "1000.0" stays
    // so and does not become "1000". The labels in the picture are made from these texts, so they
    // repeat the file's own digits.
    EXPECT_EQ(r.beam.lengthText, "1000.0");
    EXPECT_EQ(r.beam.thicknessText[4], "8.2");
    EXPECT_EQ(r.modes[0].frequencyText, "12.274");
    EXPECT_EQ(r.modes[2].frequencyText, "128.376");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.modes[k].ordinal, k + 1);
        EXPECT_TRUE(r.modes[k].hasResult);
        EXPECT_EQ(r.modes[k].positions[0], 0.0);
        // The nodes are eight equal segments apart, so index 3 is 3/8 = 0.375, a value that binary
        // holds exactly.
        EXPECT_EQ(r.modes[k].positions[3], 0.375);
        EXPECT_EQ(r.modes[k].positions[8], 1.0);
    }
    EXPECT_EQ(r.modes[1].deflections, (std::array<double, 9>{0.0, 0.064, 0.206, 0.359, 0.448, 0.38, 0.11, -0.374, -1.0}));
}

// Field texts put into the frequency field of mode 1 (line 3, field 2, ten
// columns) or the last deflection of mode 1 (line 5, field 9, seven columns).
TEST(ResultFileReaderTest, FieldsAreNumbersOfTheirExactFormOrMarkAModeWithoutResult)
{
    // Number means the file is read and mode 1 has a result; NoResult means the file is still read
    // but mode 1 is marked as without one; Fault means the whole file is refused, with the line
    // and field named.
    enum class Outcome { Number, NoResult, Fault };
    struct Case {
        int line;
        std::string field;
        Outcome outcome;
    };
    // A number must be right-aligned, with exactly three decimals and no plus sign or exponent.
    // The words NaN and Inf must be left-aligned in exactly that spelling, and asterisks must fill
    // the field. So "     8.120" is a number while "8.120     " is a fault, and "NaN       " marks
    // a missing result while "       NaN" is a fault.
    const std::vector<Case> cases = {
        {3, "     8.120", Outcome::Number},   {3, "    -8.120", Outcome::Number},
        {3, "999999.999", Outcome::Number},   {3, "NaN       ", Outcome::NoResult},
        {3, "-NaN      ", Outcome::NoResult}, {3, "Inf       ", Outcome::NoResult},
        {3, "-Inf      ", Outcome::NoResult}, {3, "**********", Outcome::NoResult},
        {3, "8.120     ", Outcome::Fault},    {3, "    +8.120", Outcome::Fault},
        {3, "   8.120e0", Outcome::Fault},    {3, "      8.12", Outcome::Fault},
        {3, "    8.1200", Outcome::Fault},    {3, "   8 .120 ", Outcome::Fault},
        {3, "     8.1x0", Outcome::Fault},    {3, "       NaN", Outcome::Fault},
        {3, "nan       ", Outcome::Fault},    {3, "NaNx      ", Outcome::Fault},
        {3, "          ", Outcome::Fault},    {3, "    -.120 ", Outcome::Fault},
        {3, "   0x1.0p3", Outcome::Fault},    {3, "     8.12\t", Outcome::Fault},
        {3, "****  ****", Outcome::Fault},    {3, "    8.120", Outcome::Fault}, // nine columns
        {5, "  1.000", Outcome::Number},      {5, "NaN    ", Outcome::NoResult},
        {5, "*******", Outcome::NoResult},    {5, "   1.00", Outcome::Fault},
    };
    const std::vector<std::string> valid = linesOf(fixture("plot_uniform_beam.csv"));
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " '" + c.field + "'");
        std::vector<std::string> lines = valid;
        std::string& line = lines[static_cast<std::size_t>(c.line - 1)];
        const std::size_t width = c.line == 3 ? 10 : 7;
        // Both edited fields are the last on their lines, so cutting the width off the end hits
        // exactly that field and leaves the commas alone. A replacement of nine columns makes the
        // line shorter, which is how the wrong width is tested.
        line.replace(line.size() - width, width, c.field);
        const ResultReading reading = readResultText(joined(lines));
        switch (c.outcome) {
        case Outcome::Number:
            ASSERT_TRUE(reading.ok) << reading.problem;
            EXPECT_TRUE(reading.summary.modes[0].hasResult);
            break;
        case Outcome::NoResult:
            ASSERT_TRUE(reading.ok) << reading.problem;
            EXPECT_FALSE(reading.summary.modes[0].hasResult);
            // A missing result belongs to one mode only; the next mode in the same file must keep
            // its own.
            EXPECT_TRUE(reading.summary.modes[1].hasResult);
            break;
        case Outcome::Fault:
            EXPECT_FALSE(reading.ok);
            EXPECT_EQ(reading.line, c.line);
            // Only the start of the message is compared, since the rest depends on the kind of
            // fault. The field name proves that the fault was found in the edited field and not in
            // a neighbour.
            EXPECT_TRUE(reading.problem.starts_with(c.line == 3 ? "field 2 (frequency)" : "field 9 (deflection of node 9)"))
                << reading.problem;
            break;
        }
    }
}

// The frequency a mode's line stands for: the number of its field, or NaN
// and the infinities for the words and the asterisks of a mode without a result.
TEST(ResultFileReaderTest, FrequencyIsTheValueItsFieldStandsFor)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* field;
        double frequency;
    };
    // The sign counts for words as well: "-NaN" must give a NaN with its sign bit set, while
    // asterisks give the same positive NaN as the plain word.
    const Case cases[] = {
        {"     8.120", 8.12},  {"    -8.120", -8.12}, {"    -0.000", -0.0}, {"999999.999", 999999.999},
        {"NaN       ", kNaN},  {"-NaN      ", -kNaN}, {"Inf       ", kInf}, {"-Inf      ", -kInf},
        {"**********", kNaN},
    };
    const std::vector<std::string> valid = linesOf(fixture("plot_uniform_beam.csv"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::vector<std::string> lines = valid;
        std::string& line = lines[2];
        line.replace(line.size() - 10, 10, c.field);
        const ResultReading reading = readResultText(joined(lines));
        ASSERT_TRUE(reading.ok) << reading.problem;
        // The bit patterns are compared because == is false for NaN even against itself and true
        // for 0.0 against -0.0, so it could check neither the NaN rows nor the negative zero.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(reading.summary.modes[0].frequency),
                  std::bit_cast<std::uint64_t>(c.frequency));
    }
    // the other modes keep the file's numbers
    const ResultReading reading = readResultText(joined(valid));
    ASSERT_TRUE(reading.ok);
    EXPECT_EQ(reading.summary.modes[1].frequency, std::strtod(reading.summary.modes[1].frequencyText.c_str(), nullptr));
}

// A field's value is the double nearest to its decimal text, as an exact
// conversion of the text gives it (the C library's strtod here): every F7.3
// deflection from -9.999 to 9.999, negative zero included, and widths in
// F10.1 up to the widest the field holds.
TEST(ResultFileReaderTest, EveryValueIsTheDoubleNearestToItsText)
{
    const std::vector<std::string> valid = linesOf(fixture("plot_uniform_beam.csv"));
    const auto readAt = [&](std::size_t lineIndex, std::size_t width, const std::string& field) {
        std::vector<std::string> lines = valid;
        std::string& line = lines[lineIndex];
        line.replace(line.size() - width, width, field);
        return readResultText(joined(lines));
    };
    const auto sameBits = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };

    // Counting in whole thousandths avoids the error that repeatedly adding 0.001 would build up.
    // The format gives exactly seven columns at both ends of the range: -9999 becomes " -9.999"
    // and 9999 becomes "  9.999".
    for (int thousandths = -9999; thousandths <= 9999; ++thousandths) {
        char text[16];
        std::snprintf(text, sizeof text, "%7.3f", thousandths / 1000.0);
        const ResultReading reading = readAt(4, 7, text);
        // Assertions stop at the first bad value; with 19,999 values, expectations could bury the
        // report in repeated failures.
        ASSERT_TRUE(reading.ok) << text << ": " << reading.problem;
        ASSERT_TRUE(sameBits(reading.summary.modes[0].deflections[8], std::strtod(text, nullptr))) << text;
    }
    // The loop cannot produce this text, because the integer 0 divided by 1000.0 is positive zero
    // and prints without a sign.
    const ResultReading negativeZero = readAt(4, 7, " -0.000");
    ASSERT_TRUE(negativeZero.ok);
    EXPECT_TRUE(std::signbit(negativeZero.summary.modes[0].deflections[8]));

    // "99999999.9" and "-9999999.9" fill all ten columns, so they test a field with no padding
    // left. A negative width still reads as a number here, since the reader's result is judged
    // only by its form. The last text has blanks after its digits and must be refused.
    for (const std::string width : {"       0.1", "      50.0", "   12345.6", "99999999.9", "-9999999.9", "  -0.3    "}) {
        const ResultReading reading = readAt(0, 10, width);
        if (width == "  -0.3    ") {
            EXPECT_FALSE(reading.ok);
            continue;
        }
        ASSERT_TRUE(reading.ok) << width << ": " << reading.problem;
        EXPECT_TRUE(sameBits(reading.summary.beam.width, std::strtod(width.c_str(), nullptr))) << width;
    }
}

// A file whose CR LF became LF (an editor, a copy through git) holds the
// same records, and so does one with both line ends.
TEST(ResultFileReaderTest, LineFeedsAloneReadAsTheSameRecords)
{
    const std::string valid = fixture("plot_stepped_beam.csv");
    const std::vector<std::string> lines = linesOf(valid);
    std::string lineFeeds;
    std::string mixed;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        lineFeeds += lines[k] + "\n";
        // Lines alternate, starting with LF alone, so a reader that settled on one line end from
        // the first line would fail on the second.
        mixed += lines[k] + (k % 2 == 0 ? "\n" : "\r\n");
    }
    const ResultReading expected = readResultText(valid);
    ASSERT_TRUE(expected.ok);
    for (const std::string& bytes : {lineFeeds, mixed}) {
        const ResultReading reading = readResultText(bytes);
        ASSERT_TRUE(reading.ok) << reading.line << ": " << reading.problem;
        // The two summaries are compared through the pictures drawn from them, so any difference
        // in a value that the picture shows is found. The caption name is the same on both sides,
        // or the texts would differ for that reason alone.
        EXPECT_EQ(picture::drawModePicture(reading.summary, "VERA01.CSV"), picture::drawModePicture(expected.summary, "VERA01.CSV"));
    }
}

TEST(ResultFileReaderTest, FaultsOfTheFileAsAWholeNameTheirLine)
{
    struct Case {
        const char* name;
        std::string bytes;
        int line;
        std::string problem;
    };
    const std::string valid = fixture("plot_uniform_beam.csv");
    std::vector<std::string> lines = linesOf(valid);
    // Takes a line number counted from 1, as the messages do, and replaces the whole line in a
    // copy, so each case starts again from the valid lines.
    auto edited = [&lines](int line, std::string text) {
        std::vector<std::string> copy = lines;
        copy[static_cast<std::size_t>(line - 1)] = std::move(text);
        return joined(copy);
    };
    const std::vector<Case> cases = {
        {"empty file", "", 1, "missing: the file is empty; a result file has 11 lines"},
        {"last line unended", valid.substr(0, valid.size() - 2), 11,
         "no line end at the end: the file ends inside the line"},
        // The first line at fault is named, not the count of lines.
        {"one line of something else", "hello\n", 1,
         "no blank at the start, where every line of a result file has one"},
        {"a table of beamvib-batch", "line,L_mm,b_mm\n1,1000,50\n", 1,
         "no blank at the start, where every line of a result file has one"},
        {"a dimension line alone", lines[0] + "\r\n", 2, "missing: the file ends after line 1; a result file has 11 lines"},
        {"a bad line 3 of twelve", edited(3, " x") + "\r\n", 3, "1 fields; a frequency line has 2"},
        {"an empty twelfth line", valid + "\r\n", 12, "one line too many: a result file ends after line 11"},
        {"carriage return inside", edited(4, lines[3].substr(0, 20) + "\r" + lines[3].substr(21)), 4,
         "carriage return inside the line"},
        {"no leading blank", edited(3, "1,     8.249"), 3, "no blank at the start, where every line of a result file has one"},
        {"fields shifted", edited(2, "  10.0, 10.0, 10.0, 10.0, 10.0, 10.0,10.0,  10.0"), 2,
         "field 7 (thickness H7) is 4 characters wide, not 5: '10.0'"},
        {"ordinal of another mode", edited(6, "     3,    51.695"), 6,
         "field 1 (ordinal) is 3; the frequency line of mode 2 has ordinal 2"},
        {"asterisks for an ordinal", edited(9, " *****,   144.749"), 9, "field 1 (ordinal) is not a number: '*****'"},
        {"positions out of order", edited(7, "   0.000,  0.125,  0.250,  0.375,  0.500,  0.625,  0.875,  0.750,  1.000"), 7,
         "field 8 (position of node 8) is 0.750; positions rise from node to node up to at most 1.000"},
        {"position beyond the free end", edited(10, "   0.000,  0.125,  0.250,  0.375,  0.500,  0.625,  0.750,  0.875,  1.250"),
         10, "field 9 (position of node 9) is 1.250; positions rise from node to node up to at most 1.000"},
        {"NaN position", edited(4, "   0.000,  0.125,NaN    ,  0.375,  0.500,  0.625,  0.750,  0.875,  1.000"), 4,
         "field 3 (position of node 3) is not a number: 'NaN    '"},
        {"clamp deflected", edited(11, "   0.100,  0.325,  0.724,  0.618,  0.020, -0.558, -0.581,  0.050,  1.000"), 11,
         "field 1 (clamped node) is 0.100; the clamped node's deflection is always 0.000"},
        {"control byte", edited(1, "     1000.0,      5\x01.0"), 1, "field 2 (width b) is not a number: '      5\\x01.0'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ResultReading reading = readResultText(c.bytes);
        EXPECT_FALSE(reading.ok);
        EXPECT_EQ(reading.line, c.line);
        EXPECT_EQ(reading.problem, c.problem);
    }
}

// ------------------------------------------------------------ the picture

report::ResultSummary stepped()
{
    // The check below is an expectation because a fatal assertion returns without a value and
    // cannot stand in a function that returns a summary. Each caller gets its own copy and may
    // edit it freely.
    const ResultReading reading = readResultText(fixture("plot_stepped_beam.csv"));
    EXPECT_TRUE(reading.ok);
    return reading.summary;
}

TEST(ModePictureTest, EscapesEveryTextItWrites)
{
    // The five characters that XML reserves are covered here, and the next line checks that
    // ordinary text passes through unchanged. An ampersand must become one entity, not be escaped
    // a second time through the entities written for the others.
    EXPECT_EQ(picture::escapeXml("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
    EXPECT_EQ(picture::escapeXml("8.120"), "8.120");

    report::ResultSummary r = stepped();
    // Only the texts are replaced; the numbers beside them stay valid, so the drawing's geometry
    // is still that of the stepped beam. Each text holds characters that would break the markup if
    // it were written as it stands.
    r.beam.lengthText = "1<2";
    r.beam.widthText = "\"b\"";
    r.beam.thicknessText[0] = "x&y";
    r.modes[0].frequencyText = "<f>";
    const std::string svg = picture::drawModePicture(r, "VERA01.CSV");
    EXPECT_NE(svg.find(">L = 1&lt;2 mm</text>"), std::string::npos);
    EXPECT_NE(svg.find("width b = &quot;b&quot; mm"), std::string::npos);
    EXPECT_NE(svg.find(">H1 = x&amp;y</text>"), std::string::npos);
    EXPECT_NE(svg.find(">mode 1: &lt;f&gt; Hz</text>"), std::string::npos);
    EXPECT_EQ(svg.find("1<2"), std::string::npos);
    EXPECT_EQ(svg.find("x&y"), std::string::npos);
}

TEST(ModePictureTest, CurveRunsThroughTheNodeMarkersLevelAtTheClamp)
{
    const std::string svg = picture::drawModePicture(stepped(), "VERA01.CSV");
    // Mode 1: its curve, then its node group of nine circles.
    const std::size_t curve = svg.find("class=\"mode-curve\" d=\"");
    ASSERT_NE(curve, std::string::npos);
    const std::size_t pathStart = curve + std::string("class=\"mode-curve\" d=\"").size();
    const std::string path = svg.substr(pathStart, svg.find('"', pathStart) - pathStart);
    // One cubic command for each of the eight segments. With the count of 50 numbers below, this
    // fixes the layout on which the index arithmetic relies.
    ASSERT_EQ(countOf(path, "C"), 8u);
    const std::vector<double> p = numbersIn(path); // M x,y then 8 × (c1x,c1y c2x,c2y x,y)
    ASSERT_EQ(p.size(), 2u + 8u * 6u);

    const std::size_t group = svg.find("<g class=\"mode-nodes\">", curve);
    const std::size_t groupEnd = svg.find("</g>", group);
    std::vector<std::pair<double, double>> nodes;
    // The bound keeps the circles of later modes out. A search that finds nothing returns the
    // largest possible value, which also ends the loop.
    for (std::size_t at = svg.find("<circle cx=\"", group); at < groupEnd; at = svg.find("<circle cx=\"", at + 1)) {
        const std::vector<double> c = numbersIn(svg.substr(at, svg.find("/>", at) - at));
        // The first two numbers of the element are taken as the centre, which requires cx and then
        // the vertical coordinate to be written before any other number.
        nodes.emplace_back(c[0], c[1]);
    }
    ASSERT_EQ(nodes.size(), 9u);
    // Coordinates are written with two decimals: equal texts, equal numbers.
    EXPECT_EQ(p[0], nodes[0].first);
    EXPECT_EQ(p[1], nodes[0].second);
    for (std::size_t i = 1; i < 9; ++i) {
        // Each segment adds six numbers after the starting pair, and its end point is the last two
        // of them. For i = 1 that is p[6] and p[7]; for i = 8 it is p[48] and p[49], the end of
        // the list.
        EXPECT_EQ(p[2 + 6 * (i - 1) + 4], nodes[i].first) << "node " << i + 1;
        EXPECT_EQ(p[2 + 6 * (i - 1) + 5], nodes[i].second) << "node " << i + 1;
    }
    // The first control point lies level with the clamp: zero slope there.
    EXPECT_EQ(p[3], p[1]);
    // Node x positions follow x/L across the plot from 110 (x/L = 0) to 900 (x/L = 1).
    EXPECT_EQ(nodes[0].first, 110.0);
    // The middle node checks that the scale is linear: 110 + 0.5 x 790 = 505.
    EXPECT_EQ(nodes[4].first, 505.0);
    EXPECT_EQ(nodes[8].first, 900.0);
}

TEST(ModePictureTest, ThicknessAxisNoteSaysHowItIsScaled)
{
    // The thickest segment is drawn at most 70 units high on a 790-unit
    // length; the factor is the largest round number that keeps it so.
    struct Case {
        double length;
        double thickest;
        const char* note;
    };
    // The allowed factor is 70 x length / (790 x thickest). For 1000 and 12 that is 70000 / 9480 =
    // 7.38, which is rounded down to 6; for 100 and 50 it is 0.177, rounded down to 0.15. The last
    // two rows have no usable factor, since one would be zero and the other a division by zero,
    // and must say so in words.
    const std::vector<Case> cases = {
        {1000.0, 12.0, "thickness exaggerated \u00D76"},   // 7.38 allowed
        {1000.0, 10.0, "thickness exaggerated \u00D78"},   // 8.86
        {5000.0, 5.0, "thickness exaggerated \u00D780"},   // 88.6
        {790.0, 70.0, "thickness to scale"},               // exactly 1
        {100.0, 50.0, "thickness reduced \u00D70.15"},     // 0.177
        {0.0, 10.0, "thickness not to scale (length not positive)"},
        {1000.0, 0.0, "thickness not to scale (no positive thickness)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        report::ResultSummary r = stepped();
        r.beam.length = c.length;
        // The other segments get half the thickness and the largest value goes to the fourth, so a
        // scale taken from the first segment or from an average would give a different note.
        r.beam.thickness.fill(c.thickest / 2.0);
        r.beam.thickness[3] = c.thickest;
        const std::string svg = picture::drawModePicture(r, "VERA01.CSV");
        EXPECT_EQ(countOf(svg, std::string(">") + c.note + "</text>"), 1u);
    }
}

TEST(ModePictureTest, CaptionShowsAnyFileNameAsWellFormedText)
{
    struct Case {
        // The raw bytes passed as the name; the second member is the text expected in the SVG,
        // with its XML escapes already applied.
        std::string name;
        std::string shown;
    };
    // With "/VERA01.CSV" this makes 111 bytes. The last 60 are 49 letters and the 11 characters of
    // the file part, so the cut falls in the folder and the file name survives.
    const std::string longFolder(100, 'd');
    // Each byte that does not belong to valid UTF-8 gets its own replacement character: the three
    // bytes of an encoded surrogate give three. A lead byte without its continuation costs only
    // itself, so the "(" after it is kept. The literals are split after \x01 because a following
    // "b" would be read as part of the hexadecimal escape.
    const std::vector<Case> cases = {
        {"beam 2/VERA01.CSV", "beam 2/VERA01.CSV"},
        {"Stahl/\u00FCber.csv", "Stahl/\u00FCber.csv"},                  // UTF-8 as it is
        {"a\x01" "b\x1b.csv", "a\uFFFD" "b\uFFFD.csv"},                  // control bytes
        {"\xff\xc3(\xed\xa0\x80.csv", "\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFD.csv"}, // not UTF-8, a surrogate
        {"<&>.csv", "&lt;&amp;&gt;.csv"},
        {longFolder + "/VERA01.CSV", "\u2026" + longFolder.substr(0, 49) + "/VERA01.CSV"}, // its last 60 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string svg = picture::drawModePicture(stepped(), c.name);
        EXPECT_EQ(countOf(svg, ">results from " + c.shown + "</text>"), 1u);
    }
}

// Each drawn segment is a cubic Bezier curve from node to node; points along
// it must stay between the two node values and between the two positions,
// which the interpolating curve of the nodes' values did not do for a beam
// with a segment of zero thickness (0, 0, 0, 0 after the node at 1). That
// beam is broken and its modes are no longer drawn; its third shape is drawn
// here as if H5 read 0.1, to keep the flat stretch in the test.
TEST(ModePictureTest, CurveNeverLeavesTheRangeOfItsTwoNodes)
{
    for (const char* name : {"plot_zero_thickness_segment.csv", "plot_stepped_beam.csv", "plot_uniform_beam.csv"}) {
        SCOPED_TRACE(name);
        ResultReading reading = readResultText(fixture(name));
        ASSERT_TRUE(reading.ok) << reading.problem;
        // Index 4 is H5. Changing the text alone is enough for the third mode to be drawn, and the
        // count at the end of the loop depends on it.
        if (reading.summary.beam.thicknessText[4] == "0.0") reading.summary.beam.thicknessText[4] = "0.1";
        const std::string svg = picture::drawModePicture(reading.summary, name);
        const std::string start = "class=\"mode-curve\" d=\"";
        std::size_t curves = 0;
        for (std::size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
            ++curves;
            const std::size_t pathStart = at + start.size();
            const std::vector<double> p = numbersIn(svg.substr(pathStart, svg.find('"', pathStart) - pathStart));
            ASSERT_EQ(p.size(), 2u + 8u * 6u);
            for (std::size_t s = 0; s < 8; ++s) {
                // Start, two control points, end: x at even, y at odd places.
                const double* q = &p[6 * s];
                for (int step = 0; step <= 64; ++step) {
                    // Sixty-fourths are exact in binary, so t is exactly 0 and 1 at the ends and
                    // the samples include both nodes themselves.
                    const double t = step / 64.0;
                    const double u = 1.0 - t;
                    // Evaluates one coordinate of the cubic, with k = 0 for x and k = 1 for y; the
                    // step of two skips the other coordinate.
                    const auto bezier = [&](int k) {
                        return u * u * u * q[k] + 3.0 * u * u * t * q[k + 2] + 3.0 * u * t * t * q[k + 4]
                               + t * t * t * q[k + 6];
                    };
                    const double x = bezier(0);
                    const double y = bezier(1);
                    // The coordinates have two decimals; 1e-9 covers the arithmetic here.
                    EXPECT_GE(x, std::min(q[0], q[6]) - 1e-9) << "segment " << s + 1;
                    EXPECT_LE(x, std::max(q[0], q[6]) + 1e-9) << "segment " << s + 1;
                    // The smaller and the larger node value are taken by min and max because a
                    // curve may rise or fall between its nodes.
                    EXPECT_GE(y, std::min(q[1], q[7]) - 1e-9) << "segment " << s + 1 << " t " << t;
                    EXPECT_LE(y, std::max(q[1], q[7]) + 1e-9) << "segment " << s + 1 << " t " << t;
                }
            }
        }
        // Without this count the test would pass on a picture with no curves, as the loop above
        // would have nothing to check. The zero-thickness file has a result for its third mode
        // only.
        EXPECT_EQ(curves, std::string(name) == "plot_zero_thickness_segment.csv" ? 1u : 3u);
    }
}

} // namespace
} // namespace beam
