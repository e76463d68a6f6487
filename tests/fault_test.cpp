// Hostile input and a hostile system, end to end: the built program in a
// temporary folder, fed bytes that no user means to type, cut off at every
// byte, and refused its result file in each way the system can refuse it.
// Every case checks the exact diagnostics, the exit status, and that no data
// is lost: an older result file stays as it was when the run ends in the
// dialogue, and the file is never left half-written without a diagnostic.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/console_bytes.hpp"
#include "tests/run_program.hpp"

namespace beam {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::readFile;
using testing::RunSettings;
using testing::TempFolder;
using testing::writeFile;

const std::string kProgram = BEAMVIB_EXECUTABLE;
const std::string kFixtures = BEAMVIB_FIXTURES;

using testing::kDialogue;
using testing::kElementCount;
using testing::kTitleAndFirstPrompt;

// The uniform 1000 x 50 x 10 mm beam: its console lines and its result file.
const std::string kUniformInput = "1000 50\n8*10\n";
const std::string kUniformConsole =
    kDialogue + kElementCount + "     1     8.249\r\n     2    51.700\r\n     3   144.837\r\n";
const std::string kUniformFile = readFile(kFixtures + "/uniform_1000x50x10.csv");

// What lies in the folder before a run: it must come through every run that
// ends before the result file is opened.
const std::string kOlderFile = "an older result file, longer than the lines of a run\r\n";

struct Count {
    const char* number;
    char level;
    int count;
};

// The error summary for the diagnostics met, in ascending number.
std::string summary(const std::vector<Count>& counts)
{
    std::string text = "error summary\r\nerror number  error level  error count\r\n";
    int total = 0;
    for (const Count& c : counts) {
        const std::string count = std::to_string(c.count);
        text += std::string(8, ' ') + c.number + std::string(12, ' ') + c.level +
                std::string(13 - count.size(), ' ') + count + "\r\n";
        total += c.count;
    }
    return text + "total error count = " + std::to_string(total) + "\r\n";
}

std::string repeated(const std::string& line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

std::string invalidCharacter(const std::string& shown)
{
    return "qrz0173i-w Invalid decimal character " + shown + " was detected (unit=5).\r\n";
}

const std::string kEndOfInput = "qrz0021i-s An endfile record was detected in a READ statement (unit=5).\r\n"
                                "qrz0903i-u Error number 0021 was detected. maximum error count exceeded.\r\n";
const std::string kInvalidRepeatCount =
    "qrz0185i-e The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data (unit=5).\r\n";

// A beam with a dimension that is no dimension: every mode is said to be no
// result.
const std::string kBrokenDimensions =
    "qrz0954i-e No valid result for modes 1, 2 and 3: the length, the width or a thickness is zero, negative or "
    "out of range, so the values shown are not results. A segment of zero or negative thickness, or a zero, "
    "negative or out-of-range length or width, leaves part of the beam without support. Check the dimensions "
    "and run again.\r\n";

std::string refusedResultFile(const std::string& reason)
{
    return "qrz0950i-u Result file VERA01.CSV could not be " + reason +
           ". Nothing more was written; check the folder and the file, then run again.\r\n" +
           summary({{"0950", 'u', 1}});
}

// The result file of a run that computed nothing: the echo lines as given,
// then NaN for every frequency and deflection.
std::string unsolvedFile(const std::string& dimensions, const std::string& thicknesses)
{
    const std::string positions =
        "   0.000,  0.125,  0.250,  0.375,  0.500,  0.625,  0.750,  0.875,  1.000\r\n";
    const std::string shape = "   0.000" + repeated(",NaN    ", 8) + "\r\n";
    std::string file = dimensions + "\r\n" + thicknesses + "\r\n";
    for (const char* ordinal : {"1", "2", "3"}) {
        file += std::string("     ") + ordinal + ",NaN       \r\n" + positions + shape;
    }
    return file;
}

// Every byte belongs to a CR LF line: no lone CR or LF, nothing after the last.
void expectCrLfLines(const std::string& text, const char* stream)
{
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << stream << " line: " << line;
    }
    EXPECT_EQ(start, text.size()) << stream << " is not CR LF lines from: " << text.substr(start, 80);
}

class FaultTest : public ::testing::Test {
protected:
    ProgramRun run(std::string_view input, const RunSettings& settings = {})
    {
        ProgramRun r = testing::runProgram(kProgram, folder.path(), input, settings);
        expectCrLfLines(r.out, "standard output");
        expectCrLfLines(r.err, "standard error");
        return r;
    }
    std::string resultFile() const { return readFile(folder.file("VERA01.CSV")); }

    TempFolder folder;
};

// Bytes no user means to type: the run either completes with the values the
// reading rules give, or ends in the dialogue and leaves the older file.
TEST_F(FaultTest, HostileInput)
{
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    std::string tenThousandValues = "1000 50";
    for (int i = 0; i < 9'998; ++i) tenThousandValues += " 7";
    tenThousandValues += "\n8*10";
    for (int i = 0; i < 9'999; ++i) tenThousandValues += " 3";
    tenThousandValues += "\n";
    const std::string outOfRange = "qrz0176i-e Real number (1e999)is out of range (unit=5).\r\n";

    struct Case {
        const char* name;
        std::string input;
        int exitStatus;
        std::string err;
        std::string file; // empty: the run ends in the dialogue and leaves the older file
    };
    const Case cases[] = {
        // Bytes 0 .. 9 then LF: nine bad characters (the tab separates) give
        // L = 0; 11, 12 then CR give b = 0. The second read meets "!\"#$%&'()"
        // as the repeat count before "*" and is abandoned: no thickness either.
        {"every byte value once, in order", everyByte, 8,
         invalidCharacter("X'00'") + invalidCharacter("X'01'") + invalidCharacter("X'02'") +
             invalidCharacter("X'03'") + invalidCharacter("X'04'") + kInvalidRepeatCount + kBrokenDimensions +
             summary({{"0173", 'w', 29}, {"0185", 'e', 1}, {"0954", 'e', 1}}),
         unsolvedFile("        0.0,       0.0", "   0.0" + repeated(",  0.0", 7))},
        // Lines "\x89PNG", "\x1a", three NULs, "IHDR" (D is an exponent
        // letter): four values of bad characters, then the input ends.
        {"a picture file", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 16,
         invalidCharacter("X'89'") + invalidCharacter("P") + invalidCharacter("N") + invalidCharacter("G") +
             invalidCharacter("X'1A'") + kEndOfInput +
             summary({{"0021", 's', 1}, {"0173", 'w', 11}, {"0903", 'u', 1}}),
         ""},
        {"NUL bytes read as zero digits", std::string("1\0\0" "0 50\n8*1\0\n", 13), 4,
         repeated(invalidCharacter("X'00'"), 3) + summary({{"0173", 'w', 3}}), kUniformFile},
        {"no line end after the last value", "1000 50\n8*10", 0, "", kUniformFile},
        {"lone CR line ends, the first read over two lines", "1000\r50\r8*10\r", 0, "", kUniformFile},
        {"a 10 MB line of blanks before the first value", std::string(10'000'000, ' ') + kUniformInput, 0, "",
         kUniformFile},
        {"ten thousand values on a line, those beyond the read ignored", tenThousandValues, 0, "", kUniformFile},
        {"a thousand bad characters in one value: five shown, all counted", std::string(1000, 'x') + kUniformInput,
         4, repeated(invalidCharacter("x"), 5) + summary({{"0173", 'w', 1000}}), kUniformFile},
        {"character constants: 182 shown once, counted for each",
         "'1000' \"50\"\n8*'10'\n", 4,
         "qrz0182i-w A LIST-DIRECTED input data item for a non-character list item is a character constant "
         "(unit=5).\r\n" + summary({{"0182", 'w', 3}}),
         kUniformFile},
        // One below the stop limit: the run goes on with the largest double
        // everywhere, which stands for no dimension.
        {"nine values out of range stay below the stop limit",
         "1e999 50\n1e999 1e999 1e999 1e999 1e999 1e999 1e999 1e999\n", 8,
         repeated(outOfRange, 5) + kBrokenDimensions + summary({{"0176", 'e', 9}, {"0954", 'e', 1}}),
         unsolvedFile(" **********,      50.0", repeated(",*****", 8).replace(0, 1, " "))},
        // Each read is abandoned at its first invalid count, so the count of
        // 185 in one run never passes two.
        {"an invalid repeat count in each read", "0*5 100\n-2*5 7*5\n", 8,
         kInvalidRepeatCount + kInvalidRepeatCount + kBrokenDimensions +
             summary({{"0185", 'e', 2}, {"0954", 'e', 1}}),
         unsolvedFile("        0.0,       0.0", "   0.0" + repeated(",  0.0", 7))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder.file("VERA01.CSV"), kOlderFile);
        const ProgramRun r = run(c.input);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.err, c.err);
        if (c.file.empty()) {
            EXPECT_EQ(resultFile(), kOlderFile);
            EXPECT_EQ(r.out.find("NL="), std::string::npos);
        } else {
            EXPECT_EQ(resultFile(), c.file);
            EXPECT_EQ(r.out.substr(0, kDialogue.size() + kElementCount.size()), kDialogue + kElementCount);
        }
        if (c.file == kUniformFile) {
            EXPECT_EQ(r.out, kUniformConsole);
        }
    }
}

// A valid input cut after every byte: each run either completes with the
// whole result, or ends with 21 and 903 at a prompt and leaves the older file.
TEST_F(FaultTest, EndOfInputAtEveryByte)
{
    const std::string input = "1000,50\r\n12 12 10.5 10 8.25 8 6 5\r\n";
    const std::string completeFile = readFile(kFixtures + "/example_1000x50_stepped.csv");
    int completed = 0;
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        SCOPED_TRACE("input cut after " + std::to_string(cut) + " bytes");
        writeFile(folder.file("VERA01.CSV"), kOlderFile);
        const ProgramRun r = run(input.substr(0, cut));
        if (r.exitStatus == 0) {
            ++completed;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(resultFile(), completeFile);
            EXPECT_EQ(r.out.substr(0, kDialogue.size()), kDialogue);
            continue;
        }
        EXPECT_EQ(r.exitStatus, 16);
        EXPECT_EQ(r.err, kEndOfInput + summary({{"0021", 's', 1}, {"0903", 'u', 1}}));
        EXPECT_EQ(resultFile(), kOlderFile);
        // The first read is complete once its line holds both values.
        EXPECT_TRUE(r.out == kTitleAndFirstPrompt || r.out == kDialogue) << r.out;
    }
    // Only the last line's "5", "5\r" and "5\r\n" complete the second read.
    EXPECT_EQ(completed, 3);
}

// The result file refused or out of reach. Runs as an unprivileged user when
// the tests run as root, since root passes every permission.
TEST_F(FaultTest, ResultFileOutOfReach)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> prepare;
        int exitStatus;
        std::string err;
        std::string fileAfter; // what VERA01.CSV holds after the run; empty: it does not exist
    };
    const auto everyoneMayEnter = [](const std::string& f, fs::perms write) {
        fs::permissions(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec | write);
    };
    const Case cases[] = {
        {"a read-only result file keeps its bytes",
         [&](const std::string& f) {
             writeFile(f + "/VERA01.CSV", kOlderFile);
             fs::permissions(f + "/VERA01.CSV", fs::perms::owner_read | fs::perms::group_read |
                                                    fs::perms::others_read);
             everyoneMayEnter(f, fs::perms::all);
         },
         16, refusedResultFile("opened: Permission denied"), kOlderFile},
        {"a folder without write permission",
         [&](const std::string& f) {
             everyoneMayEnter(f, fs::perms::none);
             fs::permissions(f, fs::perms::owner_write, fs::perm_options::remove);
         },
         16, refusedResultFile("opened: Permission denied"), ""},
        // The file is written in place, so the folder's permission is not needed.
        {"a writable result file in a folder without write permission",
         [&](const std::string& f) {
             writeFile(f + "/VERA01.CSV", kOlderFile);
             fs::permissions(f + "/VERA01.CSV", fs::perms::all);
             everyoneMayEnter(f, fs::perms::none);
             fs::permissions(f, fs::perms::owner_write, fs::perm_options::remove);
         },
         0, "", kUniformFile},
        {"a link into a folder that does not exist",
         [&](const std::string& f) {
             fs::create_symlink(f + "/missing/VERA01.CSV", f + "/VERA01.CSV");
             everyoneMayEnter(f, fs::perms::all);
         },
         16, refusedResultFile("opened: No such file or directory"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder own;
        c.prepare(own.path());
        const ProgramRun r = testing::runProgram(kProgram, own.path(), kUniformInput, {30, true});
        if (r.exitStatus == 125) GTEST_SKIP() << "cannot run the program as an unprivileged user here";
        if (::geteuid() != 0 && c.exitStatus != 0 && r.exitStatus == 0) {
            GTEST_SKIP() << "this user passes every permission, so none can be refused";
        }
        expectCrLfLines(r.out, "standard output");
        expectCrLfLines(r.err, "standard error");
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.exitStatus == 0 ? kUniformConsole : kDialogue);
        const std::string path = own.file("VERA01.CSV");
        if (c.fileAfter.empty()) {
            EXPECT_FALSE(fs::exists(path));
        } else {
            EXPECT_EQ(readFile(path), c.fileAfter);
        }
        fs::permissions(own.path(), fs::perms::owner_all, fs::perm_options::add);
    }
}

// Runs the program through the shell, for what runProgram cannot arrange:
// arguments, redirected or closed standard streams, resource limits.
// `command` is run in `folder` with the program as "$0"; the exit status is
// written to status.txt there.
int shellRun(const TempFolder& folder, const std::string& command)
{
    const std::string line = "cd '" + folder.path() + "' && timeout 30 sh -c '" + command + "' '" + kProgram +
                             "'; echo $? >status.txt";
    if (std::system(line.c_str()) != 0) return -1;
    return std::atoi(readFile(folder.file("status.txt")).c_str());
}

// Help and version are command-line texts, not console records: LF lines.
TEST_F(FaultTest, HelpAndVersionAreLfLines)
{
    EXPECT_EQ(shellRun(folder, "\"$0\" --help >help.txt && \"$0\" --version >version.txt"), 0);
    for (const char* name : {"help.txt", "version.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = readFile(folder.file(name));
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_TRUE(text.ends_with("\n"));
    }
    EXPECT_EQ(readFile(folder.file("help.txt")).substr(0, 24), "Usage: beamvib [OPTION]\n");
}

// A closed standard stream leaves its descriptor free; the result file must
// not take it, or the lines meant for that stream land in the file.
TEST_F(FaultTest, ClosedStandardErrorNeverReachesTheResultFile)
{
    // The singular mass matrix is reported while the result file is open.
    writeFile(folder.file("input.txt"), "1000 50\n10 10 10 10 10 10 10 0\n");
    EXPECT_EQ(shellRun(folder, "\"$0\" <input.txt >out.txt 2>&-"), 8);
    EXPECT_EQ(resultFile(), unsolvedFile("     1000.0,      50.0", "  10.0" + repeated(", 10.0", 6) + ",  0.0"));
    EXPECT_EQ(readFile(folder.file("out.txt")),
              kDialogue + kElementCount + "     1NaN       \r\n     2NaN       \r\n     3NaN       \r\n");
}

// A file size limit below the 575 bytes: the write that passes it is
// refused and reported like any other refused write, not left to end the
// process without a word halfway through the file.
TEST_F(FaultTest, FileSizeLimitIsARefusedWrite)
{
    writeFile(folder.file("input.txt"), kUniformInput);
    // 512-byte blocks in a POSIX shell: the eleventh line crosses byte 512.
    EXPECT_EQ(shellRun(folder, "ulimit -f 1 && \"$0\" <input.txt >out.txt 2>err.txt"), 16);
    EXPECT_EQ(readFile(folder.file("err.txt")), refusedResultFile("written: File too large"));
    EXPECT_EQ(readFile(folder.file("out.txt")), kUniformConsole);
    // The half-written file is removed: no part of it takes the name.
    EXPECT_FALSE(fs::exists(folder.file("VERA01.CSV")));
}

// Standard output that refuses the console lines: the run still writes the
// result file, and then says on standard error that the console failed.
TEST_F(FaultTest, StandardOutputThatCannotBeWritten)
{
    const std::string consoleRefused =
        "qrz0953i-u Standard output could not be written, so the console lines of this run are missing; the "
        "results are in VERA01.CSV. Check where standard output goes, then run again.\r\n";
    struct Case {
        const char* name;
        std::string input;
        const char* redirection;
        std::string err;
    };
    const Case cases[] = {
        {"a full device", kUniformInput, ">/dev/full", consoleRefused + summary({{"0953", 'u', 1}})},
        {"a closed descriptor", kUniformInput, ">&-", consoleRefused + summary({{"0953", 'u', 1}})},
        {"a closed descriptor after a warning", "1000 5x\n8*10\n", ">&-",
         invalidCharacter("x") + consoleRefused + summary({{"0173", 'w', 1}, {"0953", 'u', 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder.file("VERA01.CSV"));
        writeFile(folder.file("input.txt"), c.input);
        EXPECT_EQ(shellRun(folder, std::string("\"$0\" <input.txt 2>err.txt ") + c.redirection), 16);
        EXPECT_EQ(readFile(folder.file("err.txt")), c.err);
        EXPECT_EQ(resultFile(), kUniformFile);
    }
}

} // namespace
} // namespace beam
