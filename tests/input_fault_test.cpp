// Standard input that is not a stream of lines, end to end: a folder, a line
// far longer than the memory the program may use; and the console's lines
// against the diagnostics when both go to one pipe.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/console_bytes.hpp"
#include "tests/run_program.hpp"

namespace beam {
namespace {

using testing::kDialogue;
using testing::kTitleAndFirstPrompt;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

const std::string kProgram = BEAMVIB_EXECUTABLE;
const std::string kFixtures = BEAMVIB_FIXTURES;

// Runs `command` with sh in `folder`, the program as "$0"; its exit status.
int inFolder(const TempFolder& folder, const std::string& command)
{
    const std::string line =
        "cd '" + folder.path() + "' && timeout 60 sh -c '" + command + "' '" + kProgram + "'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InputFaultTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(InputFaultTest, AFolderAsStandardInputIsAReadErrorWithItsReason)
{
    std::filesystem::create_directory(folder.file("input"));
    writeFile(folder.file("VERA01.CSV"), "older\r\n");
    EXPECT_EQ(inFolder(folder, "\"$0\" <input >out.txt 2>err.txt"), 16);
    EXPECT_EQ(readFile(folder.file("err.txt")),
              "qrz0955i-u Standard input could not be read: Is a directory. The run was ended before anything "
              "was computed; check where standard input comes from, then run again.\r\n"
              "error summary\r\n"
              "error number  error level  error count\r\n"
              "        0955            u            1\r\n"
              "total error count = 1\r\n");
    EXPECT_EQ(readFile(folder.file("out.txt")), kTitleAndFirstPrompt);
    EXPECT_EQ(readFile(folder.file("VERA01.CSV")), "older\r\n");
}

TEST_F(InputFaultTest, AValueLongerThanTheMemoryAllowedIsReadWhole)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // A length typed with 64 MB of leading zeros, to a program allowed 32 MB
    // of address space: the uniform beam all the same.
    const int status = inFolder(folder, "(head -c 67108864 /dev/zero | tr \"\\0\" 0; printf \"1000 50\\n8*10\\n\") | "
                                        "(ulimit -v 32768 && \"$0\" >out.txt 2>err.txt)");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(folder.file("err.txt")), "");
    EXPECT_EQ(readFile(folder.file("out.txt")),
              kDialogue + " NL=8\r\n     1     8.249\r\n     2    51.700\r\n     3   144.837\r\n");
    EXPECT_EQ(readFile(folder.file("VERA01.CSV")), readFile(kFixtures + "/uniform_1000x50x10.csv"));
#endif
}

TEST_F(InputFaultTest, ConsoleAndDiagnosticsOnOnePipeStandWhereTheRunWroteThem)
{
    // A warning in the first read, then the uniform beam; the summary after
    // the frequencies.
    writeFile(folder.file("input.txt"), "1000 5x\n8*10\n");
    EXPECT_EQ(inFolder(folder, "\"$0\" <input.txt >both.txt 2>&1"), 4);
    const std::string secondPrompt = kDialogue.substr(kTitleAndFirstPrompt.size());
    EXPECT_EQ(readFile(folder.file("both.txt")),
              kTitleAndFirstPrompt + "qrz0173i-w Invalid decimal character x was detected (unit=5).\r\n" +
                  secondPrompt + " NL=8\r\n     1     8.249\r\n     2    51.700\r\n     3   144.837\r\n" +
                  "error summary\r\n"
                  "error number  error level  error count\r\n"
                  "        0173            w            1\r\n"
                  "total error count = 1\r\n");
}

} // namespace
} // namespace beam
