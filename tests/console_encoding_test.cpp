// The title and prompts reach a UTF-8 terminal in UTF-8 and every other
// console (a pipe, a file, a terminal of another character set) as the stored
// code page 932 bytes.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/run_program.hpp"

namespace beam {
namespace {

const std::string kProgram = BEAMVIB_EXECUTABLE;
const std::string kTitleUtf8 = "ＦＥＭによる片持ちはりの振動解析";
const std::string kPromptUtf8 = "長さ[mm]，幅[mm]＝？";
const std::string kTitleCp932 =
    "\x82\x65\x82\x64\x82\x6C\x82\xC9\x82\xE6\x82\xE9\x95\xD0\x8E\x9D\x82\xBF\x82\xCD\x82\xE8\x82\xCC"
    "\x90\x55\x93\xAE\x89\xF0\x90\xCD";

// Output of the program run on a pseudo-terminal (through script(1)) under
// the given locale, with its standard input at end of file.
std::string onTerminal(const std::string& locale, const std::string& folder)
{
    const std::string command = "cd '" + folder + "' && LANG=" + locale + " LC_ALL=" + locale +
                                " script -qec \"'" + kProgram + "' </dev/null\" /dev/null 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

bool haveScript() { return std::system("command -v script >/dev/null 2>&1") == 0; }

TEST(ConsoleEncodingTest, UTF8TerminalShowsTheTitleInUTF8)
{
    if (!haveScript()) GTEST_SKIP() << "script(1) is not installed: no pseudo-terminal to test with";
    testing::TempFolder folder;
    const std::string shown = onTerminal("C.UTF-8", folder.path());
    EXPECT_NE(shown.find(" " + kTitleUtf8), std::string::npos) << shown;
    EXPECT_NE(shown.find(" " + kPromptUtf8), std::string::npos) << shown;
    EXPECT_EQ(shown.find(kTitleCp932), std::string::npos);
}

TEST(ConsoleEncodingTest, OtherTerminalsAndPipesGetTheStoredBytes)
{
    testing::TempFolder folder;
    if (haveScript()) {
        const std::string shown = onTerminal("C", folder.path());
        EXPECT_NE(shown.find(" " + kTitleCp932), std::string::npos) << shown;
        EXPECT_EQ(shown.find(kTitleUtf8), std::string::npos);
    }
    // A pipe under a UTF-8 locale: the bytes as stored.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const testing::ProgramRun run = testing::runProgram(kProgram, folder.path(), "");
    ::unsetenv("LC_ALL");
    EXPECT_EQ(run.out.substr(0, 1 + kTitleCp932.size() + 2), " " + kTitleCp932 + "\r\n");
}

} // namespace
} // namespace beam
