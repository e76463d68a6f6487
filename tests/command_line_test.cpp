// The command line of beamvib and beamvib-plot (and, where it reads the same,
// beamvib-batch, whose options batch_test covers), end to end: each executable
// in a temporary folder with real arguments and, for beamvib, a beam on
// standard input that a dialogue would compute. An answer or a usage error
// leaves the folder as it was.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/command_line.hpp"
#include "io/version.hpp"
#include "tests/run_program.hpp"
#include "tests/shell_run.hpp"

namespace beam {
namespace {

using testing::ProgramRun;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

struct Executable {
    std::string name;
    std::string path;
    std::string taken; // the arguments it takes, before a stray one
};

const std::vector<Executable> kExecutables = {
    {"beamvib", BEAMVIB_EXECUTABLE, ""},
    {"beamvib-plot", BEAMVIB_PLOT_EXECUTABLE, "VERA01.CSV"},
};

// A beam the dialogue would compute, and a result file the picture would be
// drawn from: any of them acted on changes the folder.
const std::string kBeam = "1000 50\n8*10\n";
const std::string kOlderFile = readFile(std::string(BEAMVIB_FIXTURES) + "/plot_uniform_beam.csv");

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

enum class Answer { Help, Version, UsageError };

struct Case {
    std::string arguments; // {taken} stands for the arguments the executable takes
    Answer answer;
    std::string problem; // the usage error's first line after "name: "
};

std::string withTaken(std::string text, const Executable& e)
{
    const std::string mark = "{taken}";
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), e.taken);
    return text;
}

TEST(CommandLineTest, HelpVersionAndUsageErrorsAnswerAndTouchNothing)
{
    const std::vector<Case> cases = {
        {"-h", Answer::Help, ""},
        {"--help", Answer::Help, ""},
        {"--he", Answer::Help, ""}, // a long option may be shortened while it stays unique
        {"-V", Answer::Version, ""},
        {"--version", Answer::Version, ""},
        {"{taken} beam.txt --help", Answer::Help, ""},
        {"--frobnicate -V", Answer::Version, ""},
        {"-V --help", Answer::Version, ""}, // the first of the two
        {"--frobnicate", Answer::UsageError, "unknown option '--frobnicate'"},
        {"-x", Answer::UsageError, "unknown option '-x'"},
        {"--help=yes", Answer::UsageError, "option '--help' takes no argument"},
        {"{taken} beam.txt", Answer::UsageError, "unexpected argument 'beam.txt'"},
        {"-- {taken} -h", Answer::UsageError, "unexpected argument '-h'"},
        {"{taken} \"$(printf '\\033[2J\\177')\"", Answer::UsageError, "unexpected argument '\\x1b[2J\\x7f'"},
    };
    for (const Executable& e : kExecutables) {
        const ProgramRun help = testing::runWithArguments(e.path, TempFolder().path(), "--help");
        for (const Case& c : cases) {
            const std::string arguments = withTaken(c.arguments, e);
            SCOPED_TRACE(e.name + " " + arguments);
            // beamvib in an empty folder and in one with an older result
            // file; beamvib-plot beside a result file it could draw.
            for (const bool older : {false, true}) {
                if (e.name == "beamvib-plot" && !older) continue;
                TempFolder folder;
                if (older) writeFile(folder.file("VERA01.CSV"), kOlderFile);
                const ProgramRun run = testing::runWithArguments(e.path, folder.path(), arguments, kBeam);
                switch (c.answer) {
                case Answer::Help:
                    EXPECT_EQ(run.exitStatus, 0);
                    EXPECT_EQ(run.out, help.out);
                    EXPECT_EQ(run.err, "");
                    break;
                case Answer::Version:
                    EXPECT_EQ(run.exitStatus, 0);
                    EXPECT_EQ(run.out, e.name + " " + std::string(kProgramVersion)
                                           + "\nCopyright (c) 2026 the beamvib developers. MIT License.\n");
                    EXPECT_EQ(run.err, "");
                    break;
                case Answer::UsageError:
                    EXPECT_EQ(run.exitStatus, 2);
                    EXPECT_EQ(run.out, "");
                    EXPECT_EQ(run.err, e.name + ": " + c.problem + "\nTry '" + e.name + " --help'.\n");
                    break;
                }
                EXPECT_EQ(namesIn(folder.path()), older ? std::vector<std::string>{"VERA01.CSV"}
                                                        : std::vector<std::string>{});
                if (older) {
                    EXPECT_EQ(readFile(folder.file("VERA01.CSV")), kOlderFile);
                }
            }
        }
    }
}

TEST(CommandLineTest, HelpSaysWhatIsReadAndWrittenTheOptionsAndTheExitStatuses)
{
    struct Expected {
        const Executable& executable;
        std::vector<std::string> texts;
    };
    const std::vector<Expected> expected = {
        {kExecutables[0],
         {"Usage: beamvib [OPTION]\n", "standard input", "standard output", "VERA01.CSV", "\n  0   ", "\n  4   ",
          "\n  8   ", "\n  16  ", "\n  2   usage error"}},
        {kExecutables[1],
         {"Usage: beamvib-plot [OPTION]... [RESULT-FILE]\n", "VERA01.CSV", "VERA01.SVG", "material not recorded",
          "  -o, --output=FILE ", "--material=NAME", "\n  0   ", "\n  2   usage error",
          "\n  16  the result file could not be read"}},
    };
    for (const Expected& x : expected) {
        SCOPED_TRACE(x.executable.name);
        const ProgramRun run = testing::runWithArguments(x.executable.path, TempFolder().path(), "--help");
        ASSERT_EQ(run.exitStatus, 0);
        EXPECT_TRUE(run.out.starts_with(x.texts[0]));
        for (const std::string& text : x.texts) EXPECT_NE(run.out.find(text), std::string::npos) << text;
        EXPECT_NE(run.out.find("  -h, --help "), std::string::npos);
        EXPECT_NE(run.out.find("  -V, --version "), std::string::npos);
        // Command-line text: LF ended lines that fit an 80-column terminal.
        EXPECT_EQ(run.out.find('\r'), std::string::npos);
        ASSERT_TRUE(run.out.ends_with("\n"));
        for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 79u) << run.out.substr(start, end - start);
    }
}

// A description made from a table is broken at blanks into lines of at
// most the width: a line of exactly the width stays whole, a word longer
// than it stands alone, and a line end of the text is a blank.
TEST(CommandLineTest, WrappedTextBreaksAtBlanksWithinTheWidth)
{
    struct Case {
        std::string text;
        std::size_t width;
        std::string wrapped;
    };
    const Case cases[] = {
        {"", 10, ""},
        {"aaaa bbbbb", 10, "aaaa bbbbb"},
        {"aaaa bbbbbb", 10, "aaaa\nbbbbbb"},
        {"a bbbbbbbbbbbb c", 10, "a\nbbbbbbbbbbbb\nc"},
        {"  one\ntwo  three ", 9, "one two\nthree"},
    };
    for (const Case& c : cases) EXPECT_EQ(wrappedText(c.text, c.width), c.wrapped) << c.text;
}

// What a name or an argument may bring to the terminal: printable ASCII and
// well-formed UTF-8 pass; C0 and C1 controls, in either form, and every
// byte outside well-formed UTF-8 are shown as \xhh.
TEST(CommandLineTest, ShownTextEscapesEveryControlAndEveryByteOutsideUtf8)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"beam.txt", "beam.txt"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {"tab\tand\nline", "tab\\x09and\\x0aline"},
        {"no\xc2\x9b" "31mfile", "no\\xc2\\x9b31mfile"},  // CSI as UTF-8
        {"x\x9b" "2J.csv", "x\\x9b2J.csv"},                  // CSI as one raw byte
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"}, // first and last C1, then U+00A0
        {"Stra\xc3\x9f" "e \xe2\x86\x92 \xf0\x9f\x93\x90", "Stra\xc3\x9f" "e \xe2\x86\x92 \xf0\x9f\x93\x90"},
        {"\xe6\x8c\xaf\xe5\x8b\x95.csv", "\xe6\x8c\xaf\xe5\x8b\x95.csv"}, // CJK
        {"\xc0\xaf", "\\xc0\\xaf"},                // an overlong '/'
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},        // an overlong '/' in three bytes
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},        // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // past U+10FFFF
        {"\xf5\xff\xfe", "\\xf5\\xff\\xfe"},        // bytes that never begin a character
        {"cut \xe2\x86", "cut \\xe2\\x86"},            // a character cut short at the end
        {"\xe2\x86" "a", "\\xe2\\x86a"},               // ... or by an ASCII byte
        {std::string("nul\0byte", 8), "nul\\x00byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shownText(c.text), c.shown);
    }
}

// The same end to end: a name with a C1 control in each program's message.
TEST(CommandLineTest, NoControlOfANameReachesTheTerminal)
{
    struct Case {
        std::string program;
        std::string arguments;
        int exitStatus;
        std::string err;
    };
    const Case cases[] = {
        {BEAMVIB_EXECUTABLE, "\"$(printf 'no\\302\\23331mfile')\"", 2,
         "beamvib: unexpected argument 'no\\xc2\\x9b31mfile'\nTry 'beamvib --help'.\n"},
        {BEAMVIB_BATCH_EXECUTABLE, "\"$(printf 'no\\302\\23331mfile')\"", 16,
         "beamvib-batch: cannot open 'no\\xc2\\x9b31mfile': No such file or directory\n"},
        {BEAMVIB_PLOT_EXECUTABLE, "\"$(printf 'x\\2332J.csv')\"", 16,
         "beamvib-plot: cannot read x\\x9b2J.csv: No such file or directory (run beamvib first to write it, or "
         "give the result file's path)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const ProgramRun run = testing::runWithArguments(c.program, TempFolder().path(), c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.err, c.err);
    }
}

// A text that cannot be written is not an answer: said on standard error,
// with the status of a run that was ended.
TEST(CommandLineTest, AnswerThatCannotBeWrittenEndsWithStatus16)
{
    std::vector<Executable> executables = kExecutables;
    executables.push_back({"beamvib-batch", BEAMVIB_BATCH_EXECUTABLE, ""});
    for (const Executable& e : executables) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(e.name + " " + option);
            TempFolder folder;
            const ProgramRun run = testing::runWithArguments(e.path, folder.path(), std::string(option) + " >/dev/full");
            EXPECT_EQ(run.exitStatus, 16);
            EXPECT_EQ(run.err, e.name + ": standard output could not be written: No space left on device\n");
            EXPECT_TRUE(namesIn(folder.path()).empty());
        }
    }
}

} // namespace
} // namespace beam
