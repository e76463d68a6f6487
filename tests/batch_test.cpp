// beamvib-batch run as a user runs it, in a temporary folder with real
// standard input: the exact bytes of its output, its messages and its exit
// status, and for a thousand beams the same numbers as beamvib's own runs.

#include <algorithm>
#include <charconv>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/version.hpp"
#include "report/result_records.hpp"
#include "tests/console_bytes.hpp"
#include "tests/run_program.hpp"
#include "tests/shell_run.hpp"

namespace beam {
namespace {

using testing::onTerminal;
using testing::ProgramRun;
using testing::readFile;
using testing::RunSettings;
using testing::split;
using testing::TempFolder;
using testing::writeFile;

const std::string kBatch = BEAMVIB_BATCH_EXECUTABLE;
const std::string kProgram = BEAMVIB_EXECUTABLE;

const std::string kHeader =
    "line,L_mm,b_mm,H1_mm,H2_mm,H3_mm,H4_mm,H5_mm,H6_mm,H7_mm,H8_mm,f1_Hz,f2_Hz,f3_Hz,status\n";
// The uniform beam 1000 x 50 mm, 10 mm thick: beamvib shows 8.249, 51.700, 144.837.
const std::string kUniformValues =
    "1000,50,10,10,10,10,10,10,10,10,8.24899848241568,51.69961694204882,144.83689293017613,ok\n";
const std::string kUniformLine = "1000 50 10 10 10 10 10 10 10 10";

std::string badRow(int line, const std::string& what)
{
    return std::to_string(line) + ",,,,,,,,,,,,,,bad-input:" + what + "\n";
}

class BatchTest : public ::testing::Test {
protected:
    ProgramRun batch(std::string_view input, std::vector<std::string> arguments = {})
    {
        RunSettings settings;
        settings.timeoutSeconds = 120;
        return testing::runProgram(kBatch, folder.path(), input, settings, arguments);
    }

    TempFolder folder;
};

TEST_F(BatchTest, InputLinesAndTheirRows)
{
    const std::string tooLong = std::string(70'000, ' ') + kUniformLine;
    // The longest line held, 64 KiB, and one byte more; the line end is not
    // counted.
    const std::string longest = kUniformLine + std::string(64 * 1024 - kUniformLine.size(), ' ');
    struct Case {
        const char* name;
        std::string input;
        std::string rows; // after the header
        int exitStatus;
    };
    const Case cases[] = {
        {"empty input", "", "", 0},
        {"a header, a comment, blank lines, CR LF, commas and no line end after the last",
         "L,b,H1,H2,H3,H4,H5,H6,H7,H8\r\n# the uniform beam twice\r\n\r\n \t\r\n" + kUniformLine +
             "\r\n1000, 50,10 ,10\t,10,10,10,10,10,10",
         "5," + kUniformValues + "6," + kUniformValues, 0},
        {"a byte order mark before the header", "\xEF\xBB\xBFL b H1 H2 H3 H4 H5 H6 H7 H8\n" + kUniformLine + "\n",
         "2," + kUniformValues, 0},
        {"a first line with a number is no header", "L b 10 10 10 10 10 10 10 10\n" + kUniformLine + "\n",
         badRow(1, "L") + "2," + kUniformValues, 8},
        {"a header after the first line is a bad row", kUniformLine + "\nL b H1 H2 H3 H4 H5 H6 H7 H8\n",
         "1," + kUniformValues + badRow(2, "L"), 8},
        {"each kind of bad field, and the beam after them",
         "1000 50 10 10 10 10 10 10 10\n"      // nine fields: H8 missing
         "1000,,10,10,10,10,10,10,10,10\n"     // an empty field
         "1000 50 10 10 1O 10 10 10 10 10\n"   // a letter O for a zero
         "1000 50 8*10\n"                      // a repeat form of the dialogue
         "1e400 50 10 10 10 10 10 10 10 10\n"  // beyond the largest double
         "1000 1e-400 10 10 10 10 10 10 10 10\n" // below the smallest normal
         "1000 50 10 10 10 10 10 10 10 10 10\n"  // eleven fields
         "1000,50,10,10,10,10,10,10,10,10,\n"    // a trailing comma
         "1000 50 10 10 10 10 10 10 10 -\n"      // a sign without digits
         + std::string("\0 50 10 10 10 10 10 10 10 10\n", 29) // a NUL byte, not a blank
         + tooLong + "\n#" + tooLong + "\n" + kUniformLine,
         badRow(1, "H8") + badRow(2, "b") + badRow(3, "H3") + badRow(4, "H1") + badRow(5, "L") + badRow(6, "b") +
             badRow(7, "too-many-fields") + badRow(8, "too-many-fields") + badRow(9, "H8") + badRow(10, "L") +
             badRow(11, "too-long") + "13," + kUniformValues,
         8},
        {"a first line of quoted numbers is data, not a header",
         "\"1000\",\"50\",\"10\",\"10\",\"10\",\"10\",\"10\",\"10\",\"10\",\"10\"\n" + kUniformLine + "\n",
         badRow(1, "L") + "2," + kUniformValues, 8},
        {"a line of 64 KiB ended by CR LF is held, one byte more is too long",
         longest + "\r\n" + longest + " \r\n" + longest + "\n" + longest,
         "1," + kUniformValues + badRow(2, "too-long") + "3," + kUniformValues + "4," + kUniformValues, 8},
        {"lines of blanks and comments are skipped whatever their length",
         std::string(70'000, ' ') + "\r\n" + std::string(70'000, '\t') + "# a comment\n" + kUniformLine + "\n" +
             std::string(64 * 1024, ' ') + "#",
         "3," + kUniformValues, 0},
        {"a header's columns found by name, in any order and case, quoted or with _mm",
         "\"b_mm\",\"L_MM\",h1,H2,H3,H4,H5,H6,H7,\"H8\"\n50,1000,12,12,10.5,10,8.25,8,6,5\n",
         "2,1000,50,12,12,10.5,10,8.25,8,6,5,12.274149280980483,52.38199818883763,128.37644753392166,ok\n", 0},
        {"an output fed back: its other columns passed over, a row past them too long",
         kHeader + "1," + kUniformValues + "2,1000,50,10,10,10,10,10,10,10,10,1,2,3,ok,more\n" + "3,1000,50,10\n",
         "2," + kUniformValues + badRow(3, "too-many-fields") + badRow(4, "H2"), 8},
        {"failed analyses keep their values as computed",
         "1000 50 10 10 10 10 10 10 10 0\n1000 50 10 10 10 0 10 10 10 10\n0 50 10 10 10 10 10 10 10 10\n"
         "1000 50 10 10 10 10 10 10 10 1e-12\n",
         "1,1000,50,10,10,10,10,10,10,10,0,nan,nan,nan,broken-beam\n"
         "2,1000,50,10,10,10,0,10,10,10,10,-nan,-nan,58.66536720322146,broken-beam\n"
         "3,0,50,10,10,10,10,10,10,10,10,nan,nan,nan,broken-beam\n"
         "4,1000,50,10,10,10,10,10,10,10,1e-12,nan,nan,nan,singular-mass\n",
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = batch(c.input, {"-j", "2"});
        EXPECT_EQ(r.out, kHeader + c.rows);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitStatus, c.exitStatus);
    }
}

// A header that lacks the column of a field, or names one twice, leaves no
// way to read the lines: a usage error, before anything is written.
TEST_F(BatchTest, AHeaderThatCannotBeReadIsAUsageError)
{
    struct Case {
        std::string input;
        std::string err;
    };
    const Case cases[] = {
        {"# a study\nL b H1 H2 H3 H4 H5 H6 H7\n" + kUniformLine + "\n",
         "beamvib-batch: the header on line 2 of standard input has no column H8\n"},
        {"L,b,H1,H2,H3,h3,H5,H6,H7,H8\n" + kUniformLine + "\n",
         "beamvib-batch: the header on line 1 of standard input names the column H3 twice\n"},
        {"length width H1 H2 H3 H4 H5 H6 H7 H8\n", "beamvib-batch: the header on line 1 of standard input has no column L\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ProgramRun r = batch(c.input);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + "Try 'beamvib-batch --help'.\n");
    }
    // An output file keeps its older content.
    writeFile(folder.file("study.csv"), "an older study\n");
    writeFile(folder.file("beams.txt"), cases[0].input);
    const ProgramRun r = batch("", {"beams.txt", "-o", "study.csv"});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err, "beamvib-batch: the header on line 2 of 'beams.txt' has no column H8\n"
                     "Try 'beamvib-batch --help'.\n");
    EXPECT_EQ(readFile(folder.file("study.csv")), "an older study\n");
}

// A byte order mark whose bytes come in separate reads from a pipe is
// still one, before a header or before the first beam.
TEST_F(BatchTest, AByteOrderMarkInPiecesIsStillOne)
{
    for (const std::string& first : {std::string("L b H1 H2 H3 H4 H5 H6 H7 H8\n") + kUniformLine, kUniformLine}) {
        SCOPED_TRACE(first);
        int in[2], out[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const int pid = testing::startProgram({kBatch, "-j", "1"}, folder.path(), in[0], out[1], 2);
        ::close(in[0]);
        ::close(out[1]);
        // One byte, then the rest once the program has surely read it.
        const std::string input = "\xEF\xBB\xBF" + first + "\n";
        for (const std::string_view piece : {std::string_view(input).substr(0, 1), std::string_view(input).substr(1, 1),
                                             std::string_view(input).substr(2)}) {
            ASSERT_EQ(::write(in[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            ::usleep(200'000);
        }
        ::close(in[1]);
        std::string rows;
        char buffer[4096];
        for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) rows.append(buffer, static_cast<std::size_t>(got));
        ::close(out[0]);
        const int status = testing::waitForProgram(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const int line = first == kUniformLine ? 1 : 2;
        EXPECT_EQ(rows, kHeader + std::to_string(line) + "," + kUniformValues);
    }
}

TEST_F(BatchTest, ModesShapesAndShards)
{
    const std::string input = "# three beams\n" + kUniformLine + "\n1000 50 12 12 10.5 10 8.25 8 6 5\n" +
                              "500,20,9,8,7,6,5,4,3,3\n";
    const ProgramRun lowest = batch(input, {"--modes", "1"});
    EXPECT_EQ(lowest.out, "line,L_mm,b_mm,H1_mm,H2_mm,H3_mm,H4_mm,H5_mm,H6_mm,H7_mm,H8_mm,f1_Hz,status\n"
                          "2,1000,50,10,10,10,10,10,10,10,10,8.24899848241568,ok\n"
                          "3,1000,50,12,12,10.5,10,8.25,8,6,5,12.274149280980483,ok\n"
                          "4,500,20,9,8,7,6,5,4,3,3,35.54745115635601,ok\n");

    // Sixteen modes with shapes: 1 + 10 + 16 + 16 * 8 + 1 columns, the
    // frequencies ascending, the first one as above, shapes normalised.
    const ProgramRun all = batch(input, {"--modes=16", "--shapes", "-j1"});
    EXPECT_EQ(all.exitStatus, 0);
    const std::vector<std::string> rows = split(all.out, '\n');
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::string> header = split(rows[0], ',');
    ASSERT_EQ(header.size(), 156u);
    EXPECT_EQ(header[26], "f16_Hz");
    EXPECT_EQ(header[27], "m1_w1");
    EXPECT_EQ(header[154], "m16_w8");
    const std::vector<std::string> uniform = split(rows[1], ',');
    ASSERT_EQ(uniform.size(), 156u);
    EXPECT_EQ(uniform[11], "8.24899848241568");
    for (int k = 12; k <= 26; ++k) EXPECT_LT(std::stod(uniform[k - 1]), std::stod(uniform[k])) << header[k];
    EXPECT_EQ(uniform[34], "1"); // mode 1: the free end moves most
    EXPECT_EQ(rows[4], "");

    // Shards of the lines: together exactly the rows of the whole run, each
    // with its own line number.
    const ProgramRun whole = batch(input);
    std::string merged;
    for (const char* shard : {"1/2", "2/2"}) {
        const ProgramRun part = batch(input, {"--shard", shard});
        EXPECT_EQ(part.exitStatus, 0);
        ASSERT_EQ(part.out.substr(0, kHeader.size()), kHeader);
        merged += part.out.substr(kHeader.size());
    }
    std::vector<std::string> mergedRows = split(merged, '\n');
    mergedRows.pop_back();
    std::sort(mergedRows.begin(), mergedRows.end());
    std::string sorted;
    for (const std::string& row : mergedRows) sorted += row + "\n";
    EXPECT_EQ(kHeader + sorted, whole.out);
}

TEST_F(BatchTest, OutputFileReplacedOnlyWhenComplete)
{
    const std::string out = folder.file("study.csv");
    writeFile(out, "an older study\n");
    ::chmod(out.c_str(), 0640);

    const ProgramRun done = batch(kUniformLine + "\n", {"-o", "study.csv"});
    EXPECT_EQ(done.exitStatus, 0);
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(readFile(out), kHeader + "1," + kUniformValues);
    struct stat status {};
    ASSERT_EQ(::stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    // "-" names standard output for -o as it names standard input for the input.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-o", "-"}, {"-", "--output=-"}, {"-o-", "-j", "2"}}) {
        SCOPED_TRACE(arguments.back());
        const ProgramRun toStandardOutput = batch(kUniformLine + "\n", arguments);
        EXPECT_EQ(toStandardOutput.exitStatus, 0);
        EXPECT_EQ(toStandardOutput.out, kHeader + "1," + kUniformValues);
        EXPECT_EQ(toStandardOutput.err, "");
        EXPECT_FALSE(std::filesystem::exists(folder.file("-")));
    }

    // A symbolic link stays; the file it points to is replaced.
    std::filesystem::create_symlink("study.csv", folder.file("latest.csv"));
    const ProgramRun linked = batch(kUniformLine + "\n" + kUniformLine + "\n", {"-o", "latest.csv"});
    EXPECT_EQ(linked.exitStatus, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("latest.csv")));
    EXPECT_EQ(readFile(out), kHeader + "1," + kUniformValues + "2," + kUniformValues);
    std::filesystem::remove(folder.file("latest.csv"));

    // A refused read leaves the older file and nothing beside it.
    std::filesystem::create_directory(folder.file("beams"));
    writeFile(out, "an older study\n");
    const ProgramRun refused = batch("", {"beams", "--output=study.csv"});
    EXPECT_EQ(refused.exitStatus, 16);
    EXPECT_EQ(refused.err, "beamvib-batch: cannot read 'beams': Is a directory\n");
    EXPECT_EQ(readFile(out), "an older study\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 2u);

    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {{"missing.txt"}, "beamvib-batch: cannot open 'missing.txt': No such file or directory\n"},
        {{"-o", "no/such/folder.csv"}, "beamvib-batch: cannot create 'no/such/folder.csv': No such file or directory\n"},
        {{"-o", "/dev/full"}, "beamvib-batch: cannot write '/dev/full': No space left on device\n"},
        // A named pipe nobody reads is refused at once, not waited on.
        {{"-o", "pipe.csv"}, "beamvib-batch: cannot create 'pipe.csv': No such device or address\n"},
    };
    ASSERT_EQ(::mkfifo(folder.file("pipe.csv").c_str(), 0644), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ProgramRun r = batch(kUniformLine + "\n", c.arguments);
        EXPECT_EQ(r.exitStatus, 16);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// An output that is the input file itself (by its name, a link or a
// redirection) is refused before anything is written wherever it would be
// written in place: a folder that may not be written leaves no other way,
// and the batch would read back its own rows for ever. Where it is replaced
// whole, the older file is read to its end while the new one is written.
TEST_F(BatchTest, AnOutputThatIsTheInputIsNeverWrittenInPlace)
{
    // More than one read of the input, so that rows written in place would
    // be read back.
    std::string input = "L b H1 H2 H3 H4 H5 H6 H7 H8\n";
    std::string rows = kHeader;
    for (int line = 2; line <= 3001; ++line) {
        input += kUniformLine + "\n";
        rows += std::to_string(line) + "," + kUniformValues;
    }
    const std::string tryHelp = "\nTry 'beamvib-batch --help'.\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string inputFile;  // standard input from this file
        std::string outputFile; // standard output appended to this file
        std::string problem;
    };
    const Case cases[] = {
        {"the same name", {"in.txt", "-o", "in.txt", "-j", "1"}, "", "",
         "the output 'in.txt' is the input 'in.txt' itself and would be written in place while it is read; write "
         "to another file"},
        {"a symbolic link", {"in.txt", "-o", "symbolic.txt"}, "", "",
         "the output 'symbolic.txt' is the input 'in.txt' itself and would be written in place while it is read; "
         "write to another file"},
        {"a hard link", {"hard.txt", "--output=in.txt", "-j", "4"}, "", "",
         "the output 'in.txt' is the input 'hard.txt' itself and would be written in place while it is read; "
         "write to another file"},
        {"standard input from the file", {"-o", "in.txt", "-j1"}, "in.txt", "",
         "the output 'in.txt' is standard input itself and would be written in place while it is read; write to "
         "another file"},
        {"standard output appended to the file", {"in.txt"}, "", "in.txt",
         "standard output is the input 'in.txt' itself and would be written in place while it is read; write to "
         "another file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder own;
        writeFile(own.file("in.txt"), input);
        std::filesystem::create_symlink("in.txt", own.file("symbolic.txt"));
        ASSERT_EQ(::link(own.file("in.txt").c_str(), own.file("hard.txt").c_str()), 0);
        // Everyone may write the file, no one the folder: the output has no
        // other way than in place.
        ::chmod(own.file("in.txt").c_str(), 0666);
        ::chmod(own.path().c_str(), 0555);
        RunSettings settings;
        settings.timeoutSeconds = 20;
        settings.unprivileged = true;
        settings.fileSizeLimit = 1 << 20; // a batch that reads its own rows stops here
        settings.inputFile = c.inputFile;
        settings.appendedOutputFile = c.outputFile;
        const ProgramRun r = testing::runProgram(kBatch, own.path(), "", settings, c.arguments);
        if (r.exitStatus == 125) GTEST_SKIP() << "cannot run the program as an unprivileged user here";
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err, "beamvib-batch: " + c.problem + tryHelp);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(own.file("in.txt")), input);
        ::chmod(own.path().c_str(), 0755);
    }

    // A folder that may be written: the output replaces the input whole.
    writeFile(folder.file("in.txt"), input);
    std::filesystem::create_symlink("in.txt", folder.file("symbolic.txt"));
    for (const char* output : {"in.txt", "symbolic.txt"}) {
        SCOPED_TRACE(output);
        const ProgramRun r = batch("", {"in.txt", "-o", output, "-j", "2"});
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(folder.file("in.txt")), rows);
        writeFile(folder.file("in.txt"), input);
    }
}

// A named pipe that is both the input and the output would hand the run its
// own rows back (or hold it for ever, waiting for them): refused like a file
// written in place into itself. The test holds the pipe open for reading and
// writing on descriptor 3, so that no open of it waits.
TEST_F(BatchTest, ANamedPipeThatIsTheInputAndTheOutputIsRefused)
{
    ASSERT_EQ(::mkfifo(folder.file("beams.fifo").c_str(), 0600), 0);
    const std::string tryHelp = "\nTry 'beamvib-batch --help'.\n";
    struct Case {
        const char* name;
        std::string arguments; // with the redirections
        std::string problem;
    };
    const Case cases[] = {
        {"by its name", "-j 2 beams.fifo -o beams.fifo",
         "the output 'beams.fifo' is the input 'beams.fifo' itself"},
        {"standard input from it", "-j 1 - -o beams.fifo <&3", "the output 'beams.fifo' is standard input itself"},
        {"standard output into it", "-j 4 beams.fifo >&3", "standard output is the input 'beams.fifo' itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder capture;
        const std::string command = "cd '" + folder.path() + "' && exec 3<>beams.fifo && timeout -s KILL 20 '" +
                                    kBatch + "' " + c.arguments + " 2>'" + capture.file("err") + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "wait status " << status;
        EXPECT_EQ(readFile(capture.file("err")), "beamvib-batch: " + c.problem +
                                                     " and would be written in place while it is read; write to "
                                                     "another file" + tryHelp);
    }
}

// A run ended by a signal leaves the older output and no temporary file.
TEST_F(BatchTest, ASignalLeavesTheOlderOutputAndNoTemporaryFile)
{
    std::string input;
    for (int i = 0; i < 200'000; ++i) input += kUniformLine + "\n";
    writeFile(folder.file("beams.txt"), input);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        writeFile(folder.file("study.csv"), "an older study\n");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir(folder.path().c_str()) != 0) ::_exit(126);
            ::execl(kBatch.c_str(), kBatch.c_str(), "-j", "1", "beams.txt", "-o", "study.csv",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Well within the run, which takes seconds on one thread.
        ::usleep(300'000);
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(readFile(folder.file("study.csv")), "an older study\n");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"beams.txt", "study.csv"}));
    }
}

// A run through the shell, for the resource limits it sets: `command` in
// `folder`, with the batch as "$0".
ProgramRun shellRun(const std::string& folder, const std::string& command)
{
    return testing::runWithArguments("sh", folder, "-c " + testing::shellQuoted(command) + " " + testing::shellQuoted(kBatch));
}

// Threads the system will not start and memory it will not give: the batch
// goes on with the threads it could start, and says so; without the memory
// for its batches it stops with a line that says why, and the older output
// stays. Each thread's stack takes the stack limit (256 MiB here), so a limit
// of the address space leaves room for a few, or for one.
TEST_F(BatchTest, ThreadsOrMemoryThatCannotBeHad)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's runtime needs more address space than any limit here leaves";
#endif
    std::string input;
    for (int i = 0; i < 3000; ++i) input += kUniformLine + "\n";
    writeFile(folder.file("beams.txt"), input);
    const std::string rows = batch(input, {"-j", "1"}).out;
    struct Case {
        const char* name;
        std::string command;
        int exitStatus;
        std::string err; // a regular expression
        bool written;
    };
    const Case cases[] = {
        {"room for a few of 16 threads", "ulimit -s 262144; ulimit -v 1048576; \"$0\" -j 16 beams.txt -o out.csv", 0,
         "beamvib-batch: 16 analysis threads asked for, ([1-9]|1[0-5]) could be started \\(Resource temporarily "
         "unavailable\\); the run goes on with \\1\n",
         true},
        {"room for the writer's thread alone", "ulimit -s 262144; ulimit -v 400000; \"$0\" -j 16 beams.txt -o out.csv",
         0,
         "beamvib-batch: 16 analysis threads asked for, none could be started \\(Resource temporarily "
         "unavailable\\); the reading thread analyses and writes alone\n",
         true},
        {"no memory for the batches of 1024 threads", "ulimit -v 60000; \"$0\" -j 1024 beams.txt -o out.csv", 16,
         "beamvib-batch: the run could not go on: not enough memory\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder.file("out.csv"), "an older study\n");
        const ProgramRun r = shellRun(folder.path(), c.command);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(folder.file("out.csv")), c.written ? rows : "an older study\n");
        EXPECT_EQ(testing::folderNames(folder.path()), (std::vector<std::string>{"beams.txt", "out.csv"}));
    }
}

// The output refused while the reading waits for more input: the first
// refused write stops the run at once, not at the input's next line, nor
// at its end; for beamvib-batch and beamvib-design's table alike, at one
// thread and at many, on a full device and with a reader that leaves.
TEST_F(BatchTest, ARefusedWriteStopsTheReadingAtOnce)
{
    struct Program {
        const char* name;
        std::vector<std::string> argv;
        std::string header;
    };
    const Program programs[] = {
        {"beamvib-batch", {kBatch}, kHeader},
        {"beamvib-design",
         {BEAMVIB_DESIGN_EXECUTABLE, "--f1-min=5", "--bounds=2:30", "--table=-"},
         "line,L_mm,b_mm,H1_mm,H2_mm,H3_mm,H4_mm,H5_mm,H6_mm,H7_mm,H8_mm,mass_kg,start_mass_kg,f1_Hz,f2_Hz,"
         "f3_Hz,active,analyses,status,reason\n"},
    };
    // A run that has ended closes its input: the lines still sent then meet
    // a pipe without a reader, a refused write here too, not a signal.
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    struct sigaction before {};
    ::sigaction(SIGPIPE, &ignored, &before);
    for (const Program& program : programs) {
        for (const char* jobs : {"1", "2", "8"}) {
            for (const bool full : {true, false}) {
                SCOPED_TRACE(std::string(program.name) + " -j " + jobs + (full ? ", /dev/full" : ", a reader that leaves"));
                int in[2], out[2];
                ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
                ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
                const int device = full ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : out[1];
                const int err = ::open(folder.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                std::vector<std::string> argv = program.argv;
                argv.insert(argv.end(), {"-j", jobs});
                const int pid = testing::startProgram(argv, folder.path(), in[0], device, err);
                ::close(in[0]);
                ::close(out[1]);
                if (full) ::close(device);
                ::close(err);
                const auto send = [&in](int lines) {
                    for (int i = 0; i < lines; ++i) {
                        const std::string line = kUniformLine + "\n";
                        if (::write(in[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
                    }
                };
                // The first line, then the header it lets through; then the
                // reader of the output leaves, and a batch's worth of lines follows.
                send(1);
                if (!full) {
                    std::string header;
                    for (char c = 0; c != '\n' && ::read(out[0], &c, 1) == 1;) header += c;
                    EXPECT_EQ(header, program.header);
                }
                ::close(out[0]);
                send(99);

                // The input stays open: a run that waits for its next line never
                // ends by itself, so any generous wait tells the two apart.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                int status = 0;
                int ended = 0;
                while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
                    ::usleep(1000);
                }
                ::close(in[1]);
                if (ended == 0) status = testing::waitForProgram(pid);
                EXPECT_NE(ended, 0) << "the run went on reading after its output was refused";
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 16) << status;
                EXPECT_EQ(readFile(folder.file("err.txt")), std::string(program.name) + ": cannot write standard output: " +
                                                                (full ? "No space left on device" : "Broken pipe") + "\n");
            }
        }
    }
    ::sigaction(SIGPIPE, &before, nullptr);
}

// The help made from the table of inputs keeps up with it: --sensitivities
// names every slope column the batch writes with every optional input
// given (the thicknesses as dfK_dH1 .. dfK_dH8), and its lines, the table's
// option texts and the header's sentence included, fit an 80-column terminal.
TEST_F(BatchTest, HelpNamesEverySlopeColumnAndFitsTheTerminal)
{
    const ProgramRun help = batch("", {"--help"});
    ASSERT_EQ(help.exitStatus, 0);
    for (std::size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 79u) << help.out.substr(start, end - start);
    }
    const std::size_t entry = help.out.find("\n      --sensitivities ");
    ASSERT_NE(entry, std::string::npos);
    std::string words; // the entry's description as one line
    for (std::size_t at = entry + 1; at < help.out.size() && !help.out.substr(at).starts_with("  -j"); ++at) {
        words += help.out[at] == '\n' ? ' ' : help.out[at];
    }

    const ProgramRun all = batch(kUniformLine + "\n", {"--modes=1", "--sensitivities", "--material=steel", "--tip-mass=1"});
    ASSERT_EQ(all.exitStatus, 0) << all.err;
    const std::string header = all.out.substr(0, all.out.find('\n'));
    int slopes = 0;
    for (std::size_t at = header.find("df1_d"); at != std::string::npos; at = header.find("df1_d", at + 1)) {
        const std::string slope = header.substr(at + 5, header.find_first_of(",\n", at) - at - 5);
        ++slopes;
        if (slope.size() == 2 && slope[0] == 'H' && slope[1] > '1' && slope[1] < '8') continue;
        const std::regex named("[ (]dfK_d" + slope + "[ ,;)]");
        EXPECT_TRUE(std::regex_search(words, named)) << "dfK_d" << slope << " in: " << words;
    }
    EXPECT_GE(slopes, 13); // H1 .. H8, L, b, E, rho and the tip mass's
}

TEST_F(BatchTest, HelpVersionAndUsageErrors)
{
    const ProgramRun version = batch("", {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "beamvib-batch " + std::string(kProgramVersion) +
                               "\nCopyright (c) 2026 the beamvib developers. MIT License.\n");
    const ProgramRun help = batch("", {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.substr(0, 40), "Usage: beamvib-batch [OPTION]... [FILE]\n");
    EXPECT_EQ(help.out.find('\r'), std::string::npos);
    EXPECT_NE(help.out.find("\n  -h, --help "), std::string::npos);
    EXPECT_NE(help.out.find("\n  -V, --version "), std::string::npos);
    // Lines that fit an 80-column terminal, the header's columns of the
    // table of inputs and the theories among them.
    for (const std::string& line : split(help.out, '\n')) EXPECT_LE(line.size(), 79U) << line;

    // The short forms, and --help or --version wherever they stand: after a
    // bad option, a bad value or a second file, the answer wins and nothing
    // is read or written.
    const std::vector<std::vector<std::string>> answered = {
        {"-h"}, {"-o", "study.csv", "-x", "--help"}, {"-j", "0", "beams.txt", "-h"}, {"a.txt", "b.txt", "--he"},
        {"-V"}, {"--modes=17", "--version"}, {"--shapes=yes", "-V", "-o", "study.csv"}, {"-x", "-j", "4", "-V"},
    };
    for (const std::vector<std::string>& arguments : answered) {
        SCOPED_TRACE(arguments.front() + " ... " + arguments.back());
        const bool asksVersion = std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
                                     return a == "-V" || a == "--version";
                                 }) != arguments.end();
        const ProgramRun r = batch(kUniformLine + "\n", arguments);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out, asksVersion ? version.out : help.out);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(std::filesystem::exists(folder.file("study.csv")));
    }

    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    const Case cases[] = {
        {{"-x"}, "unknown option '-x'"},
        {{"--frequencies"}, "unknown option '--frequencies'"},
        {{"--shapes=yes"}, "option '--shapes' takes no argument"},
        {{"-j"}, "option '-j' needs an argument"},
        {{"--modes"}, "option '--modes' needs an argument"},
        {{"-j", "0"}, "-j needs a whole number of threads from 1 to 1024, not '0'"},
        {{"--jobs=4x"}, "-j needs a whole number of threads from 1 to 1024, not '4x'"},
        {{"--modes", "17"}, "--modes needs a whole number from 1 to 16, not '17'"},
        {{"--shard", "3/2"}, "--shard needs K/N with 1 <= K <= N, not '3/2'"},
        {{"--shard", "1"}, "--shard needs K/N with 1 <= K <= N, not '1'"},
        {{"a.txt", "b.txt"}, "one input file at most, not also 'b.txt'"},
        {{"-o", ""}, "the output file name is empty"},
        {{""}, "the input file name is empty"},
        {{"-o", "study.csv", "-x"}, "unknown option '-x'"},
        {{"-xj", "4"}, "unknown option '-x'"},
        {{"-j", "2", "--modes=0", "--shard=9"}, "--modes needs a whole number from 1 to 16, not '0'"},
        {{"--output"}, "option '--output' needs an argument"},
        {{"--s"}, "unknown option '--s'"}, // --shapes or --shard
        {{"--jobs=\x1b[2J"}, "-j needs a whole number of threads from 1 to 1024, not '\\x1b[2J'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const ProgramRun r = batch(kUniformLine + "\n", c.arguments);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "beamvib-batch: " + c.problem + "\nTry 'beamvib-batch --help'.\n");
        EXPECT_FALSE(std::filesystem::exists(folder.file("study.csv")));
    }
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(BatchTest, ProgressOnATerminalForARegularFileOnly)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    std::string input;
    for (int i = 0; i < 20'000; ++i) input += kUniformLine + "\n";
    writeFile(folder.file("beams.txt"), input);
    const std::string expected = batch(input).out;
    const std::string inFolder = "cd '" + folder.path() + "' && ";
    const std::string run = "'" + kBatch + "' -j 1 -o out.csv";

    const auto start = std::chrono::steady_clock::now();
    const std::string shown = onTerminal(inFolder + run + " beams.txt");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(readFile(folder.file("out.csv")), expected);
    const std::size_t updates = occurrences(shown, " % done, ");
    EXPECT_GE(updates, 1u) << shown;
    EXPECT_LE(static_cast<double>(updates), 10.0 * seconds + 1.0) << shown;
    EXPECT_NE(shown.find(" beams/s, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
    // The line is cleared at the end: blanks over it, the cursor back at its start.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\r');

    // The same input through a pipe: no size to measure against, no line.
    EXPECT_EQ(onTerminal(inFolder + "cat beams.txt | " + run), "");
    EXPECT_EQ(readFile(folder.file("out.csv")), expected);
}

// A message never lands on an uncleared progress line: here the output is
// refused by the file size limit after the first batch, at -j 4.
TEST_F(BatchTest, TheProgressLineIsClearedBeforeAMessage)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    std::string input;
    for (int i = 0; i < 20'000; ++i) input += kUniformLine + "\n";
    writeFile(folder.file("beams.txt"), input);
    const std::string shown =
        onTerminal("cd '" + folder.path() + "' && ulimit -f 20 && '" + kBatch + "' -j 4 beams.txt -o out.csv");
    const std::size_t message = shown.find("beamvib-batch: cannot write 'out.csv': File too large");
    ASSERT_NE(message, std::string::npos) << shown;
    const std::size_t left = shown.rfind(" left ", message);
    ASSERT_NE(left, std::string::npos) << "no progress line before the message: " << shown;
    // Between the last progress line and the message: blanks over it, and
    // the cursor back at its start.
    const std::string between = shown.substr(left + 6, message - left - 6);
    EXPECT_EQ(between.find_first_not_of(" \r"), std::string::npos) << between;
    EXPECT_NE(between.find(' '), std::string::npos) << between;
    EXPECT_TRUE(between.ends_with('\r')) << between;
    EXPECT_EQ(readFile(folder.file("out.csv")), "");
}

// The ten values of a beam as text, the same digits for both programs.
struct BeamText {
    std::string length, width;
    std::vector<std::string> thickness;
    std::string line() const
    {
        std::string text = length + " " + width;
        for (const std::string& h : thickness) text += " " + h;
        return text;
    }
    std::string dialogue() const
    {
        std::string text = length + " " + width + "\n";
        for (const std::string& h : thickness) text += h + " ";
        return text + "\n";
    }
};

std::string decimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", value);
    return text;
}

// Uniform, stepped and random beams, and ones that fail in each way.
std::vector<BeamText> thousandBeams()
{
    std::mt19937_64 random(20261220);
    const auto uniformIn = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    std::vector<BeamText> beams;
    for (int i = 0; i < 1000; ++i) {
        BeamText beam{decimal(uniformIn(100, 3000)), decimal(uniformIn(5, 200)), {}};
        const double h = uniformIn(1, 40);
        for (int j = 0; j < 8; ++j) {
            double value = h;
            if (i % 4 == 1) value = h * (1.0 - 0.1 * j);           // stepped, thinner to the free end
            if (i % 4 == 2 || i % 4 == 3) value = uniformIn(0.5, 60); // random
            beam.thickness.push_back(decimal(value));
        }
        if (i % 20 == 3) beam.thickness[static_cast<std::size_t>(i / 20 % 8)] = "0"; // a segment missing
        if (i % 50 == 7) beam.width = "0";
        if (i % 50 == 11) beam.length = "0";
        if (i % 50 == 13) beam.thickness[2] = "-" + beam.thickness[2];
        if (i % 100 == 17) beam.length = "1e400";
        if (i % 100 == 19) beam.thickness[5] = "nan";
        beams.push_back(beam);
    }
    return beams;
}

TEST_F(BatchTest, AThousandBeamsGiveTheNumbersOfBeamvibOnEveryThreadCount)
{
    const std::vector<BeamText> beams = thousandBeams();
    std::string input;
    for (const BeamText& beam : beams) input += beam.line() + "\n";
    writeFile(folder.file("beams.txt"), input);

    const ProgramRun one = batch("", {"-j", "1", "beams.txt"});
    const ProgramRun fifteen = batch("", {"beams.txt", "-j15"});
    EXPECT_EQ(one.exitStatus, 8);
    // Standard error holds the notices of the beams too thick for the
    // bending model alone, in input order on any thread count: five, then
    // the count of the others.
    EXPECT_EQ(one.err, fifteen.err);
    const std::vector<std::string> notices = split(one.err, '\n');
    ASSERT_EQ(notices.size(), 7U);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(notices[i].rfind("beamvib-batch: line ", 0), 0U) << notices[i];
    EXPECT_NE(notices[5].find(" more beams are like that ("), std::string::npos) << notices[5];
    ASSERT_EQ(one.out, fifteen.out);
    std::vector<std::string> rows = split(one.out, '\n');
    ASSERT_EQ(rows.size(), beams.size() + 2);
    ASSERT_EQ(rows[0] + "\n", kHeader);

    TempFolder runs;
    int failed = 0;
    for (std::size_t i = 0; i < beams.size(); ++i) {
        SCOPED_TRACE(beams[i].line());
        const std::vector<std::string> fields = split(rows[i + 1], ',');
        ASSERT_EQ(fields.size(), 15u);
        EXPECT_EQ(fields[0], std::to_string(i + 1));
        const ProgramRun run = testing::runProgram(kProgram, runs.path(), beams[i].dialogue());
        const std::string& status = fields[14];
        EXPECT_EQ(run.exitStatus, status == "ok" ? 0 : 8) << status;
        failed += status == "ok" ? 0 : 1;
        if (status.rfind("bad-input:", 0) == 0) continue; // no frequencies to compare

        std::string console;
        for (std::int32_t k = 1; k <= 3; ++k) {
            const std::string& text = fields[static_cast<std::size_t>(10 + k)];
            double frequency = 0.0;
            const auto parsed = std::from_chars(text.data(), text.data() + text.size(), frequency);
            ASSERT_EQ(parsed.ptr, text.data() + text.size()) << text;
            const report::RecordItem items[] = {k, frequency};
            console += std::string(report::editRecord(report::kConsoleFrequencyLayout, items).view()) + "\r\n";
        }
        EXPECT_EQ(run.out, testing::kDialogue + testing::kElementCount + console);
    }
    EXPECT_GT(failed, 100); // every kind of failure took part
}

// A beam that has no result for one input alone is named on standard error
// with that input, in input order on any thread count, five of each kind of
// notice and then their count; a thin segment is no input's fault. The
// rows are those of any broken beam.
TEST_F(BatchTest, ABeamWithoutAResultForOneInputNamesItOnStandardError)
{
    struct Case {
        const char* values; // after L b, then E rho m_tip
        const char* status;
        const char* notice; // after "beamvib-batch: line N: ", empty for none
    };
    const Case cases[] = {
        {"1000 50 12 12 10 10 8 8 6 5 206 7900 0", "ok", ""},
        {"1000 1e308 12 12 10 10 8 8 6 5 206 7900 0", "broken-beam",
         "b = 1e+308 mm puts the beam's mass or matrices beyond the range of a double"},
        {"1000 50 12 12 10 10 8 8 6 5 1e200 7900 0", "no-convergence",
         "E = 1e+200 GPa is out of range: the analysis finds no frequencies of the beam with it"},
        {"1000 50 12 12 10 10 8 8 6 5 206 7900 1e30", "broken-beam",
         "m_tip = 1e+30 kg is out of range: the analysis finds no frequencies of the beam with it"},
        {"1000 50 1e-5 12 10 10 8 8 6 5 206 7900 0", "broken-beam", ""},
        {"1000 50 12 12 10 10 8 8 6 5 206 1e-300 0", "singular-mass",
         "rho = 1e-300 kg/m^3 is out of range: the analysis finds no frequencies of the beam with it"},
        {"100 50 30 30 30 30 30 30 30 30 206 7900 0", "ok",
         "modes 1, 2 and 3 of the bending-beam model lie more than 1 % above their frequencies with shear "
         "deformation and rotary inertia (mode 3 by 74.9 %); --theory=timoshenko includes them"},
        {"1000 50 12 12 10 10 8 8 6 5 206 7900 1e300", "broken-beam",
         "m_tip = 1e+300 kg is out of range: the analysis finds no frequencies of the beam with it"},
        {"1000 50 12 12 10 10 8 8 6 5 1e300 7900 0", "broken-beam",
         "E = 1e+300 GPa puts the beam's mass or matrices beyond the range of a double"},
    };
    std::string input = "L b H1 H2 H3 H4 H5 H6 H7 H8 E_GPa rho_kg_m3 tip_mass_kg\n";
    std::string expected;
    int shown = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        input += std::string(cases[i].values) + "\n";
        if (*cases[i].notice == '\0') continue;
        const bool outOfRange = i + 1 != 7;
        if (outOfRange && ++shown > 5) continue;
        expected += "beamvib-batch: line " + std::to_string(i + 2) + ": " + cases[i].notice + "\n";
    }
    expected += "beamvib-batch: 1 more beam has an input out of range (6 in all)\n";
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const ProgramRun r = batch(input, {"-j", jobs});
        EXPECT_EQ(r.exitStatus, 8);
        EXPECT_EQ(r.err, expected);
        const std::vector<std::string> rows = split(r.out, '\n');
        ASSERT_EQ(rows.size(), std::size(cases) + 2);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(rows[i + 1].substr(rows[i + 1].rfind(',') + 1), cases[i].status) << cases[i].values;
        }
    }
}

// Beams that are no beams, against the console records and result files a
// run computes for them: a segment without thickness, in each place, on
// three beams; each dimension negative in turn; then sound beams at the
// corners of the working range (thickness ratio 120 : 1, L 100 and 3000 mm,
// b 5 and 200 mm). Each case of the fixture is its ten values on one line,
// then the three console frequency records and the 575 bytes of VERA01.CSV.
// Both programs say that a broken beam is no result; the bytes stay those
// computed, and the sound beams stay results.
TEST_F(BatchTest, ABeamThatIsNotABeamIsNoResultInEitherProgram)
{
    const std::string fixture = readFile(std::string(BEAMVIB_FIXTURES) + "/broken_and_extreme_beams_as_computed.txt");
    const std::string noBeam =
        "qrz0954i-e No valid result for modes 1, 2 and 3: the length, the width or a thickness is zero, negative "
        "or out of range, so the values shown are not results. A segment of zero or negative thickness, or a "
        "zero, negative or out-of-range length or width, leaves part of the beam without support. Check the "
        "dimensions and run again.\r\nerror summary\r\nerror number  error level  error count\r\n"
        "        0954            e            1\r\ntotal error count = 1\r\n";
    struct Case {
        std::string line;
        std::string console; // the three frequency records
        std::string file;
        bool broken;
    };
    std::vector<Case> cases;
    for (std::size_t at = 0; at < fixture.size();) {
        const std::size_t end = fixture.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        Case c{fixture.substr(at, end - at), fixture.substr(end + 1, 3 * 18), fixture.substr(end + 1 + 3 * 18, 575),
               false};
        ASSERT_EQ(c.file.size(), 575u);
        for (const std::string& value : split(c.line, ' ')) c.broken = c.broken || std::stod(value) <= 0.0;
        cases.push_back(c);
        at = end + 1 + 3 * 18 + 575;
    }
    ASSERT_EQ(cases.size(), 40u);

    std::string input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        input += c.line + "\n";
        const std::size_t split = c.line.find(' ', c.line.find(' ') + 1);
        const ProgramRun r =
            testing::runProgram(kProgram, folder.path(), c.line.substr(0, split) + "\n" + c.line.substr(split + 1) + "\n");
        EXPECT_EQ(r.exitStatus, c.broken ? 8 : 0);
        EXPECT_EQ(r.err, c.broken ? noBeam : "");
        EXPECT_EQ(r.out, testing::kDialogue + testing::kElementCount + c.console);
        EXPECT_EQ(readFile(folder.file("VERA01.CSV")), c.file);
    }

    const ProgramRun rows = batch(input, {"-j", "3"});
    EXPECT_EQ(rows.exitStatus, 8);
    const std::vector<std::string> lines = split(rows.out, '\n');
    ASSERT_EQ(lines.size(), cases.size() + 2);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        const std::vector<std::string> fields = split(lines[i + 1], ',');
        ASSERT_EQ(fields.size(), 15u);
        EXPECT_EQ(fields[14], cases[i].broken ? "broken-beam" : "ok");
    }
}

} // namespace
} // namespace beam
