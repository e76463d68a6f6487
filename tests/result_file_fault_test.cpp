// The result file replaced whole, end to end: whatever stops a run after the
// result file was opened (a refused write, a full disk, a second run in the
// same folder, an ending signal, a console reader that leaves), VERA01.CSV
// afterwards holds either this run's eleven lines or exactly what it held
// before, and no unfinished new file is left beside it. What VERA01.CSV may
// be (a folder, a pipe, a device, links) is met as the open meets it.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/console_bytes.hpp"
#include "tests/descriptor.hpp"
#include "tests/run_program.hpp"

namespace beam {
namespace {

namespace fs = std::filesystem;
using testing::Descriptor;
using testing::folderNames;
using testing::Pipe;
using testing::ProgramRun;
using testing::readFile;
using testing::RunSettings;
using testing::TempFolder;
using testing::writeFile;
using Names = std::vector<std::string>;

const std::string kProgram = BEAMVIB_EXECUTABLE;
const std::string kFixtures = BEAMVIB_FIXTURES;

const std::string kUniformInput = "1000 50\n8*10\n";
const std::string kUniformFile = readFile(kFixtures + "/uniform_1000x50x10.csv");
const std::string kUniformConsole = testing::kDialogue + testing::kElementCount +
                                    "     1     8.249\r\n     2    51.700\r\n     3   144.837\r\n";
const std::string kSteppedInput = "1000,50\r\n12 12 10.5 10 8.25 8 6 5\r\n";
const std::string kSteppedFile = readFile(kFixtures + "/example_1000x50_stepped.csv");

// Shorter than a result, so that any mixture with new lines shows.
const std::string kOlderFile = "an older result file\r\n";

// The error summary of a run with one diagnostic.
std::string summaryOfOne(const char* number, char level)
{
    return std::string("error summary\r\nerror number  error level  error count\r\n        ") + number +
           "            " + level + "            1\r\ntotal error count = 1\r\n";
}

std::string refusedResultFile(const std::string& reason)
{
    return "qrz0950i-u Result file VERA01.CSV could not be " + reason +
           ". Nothing more was written; check the folder and the file, then run again.\r\n" +
           summaryOfOne("0950", 'u');
}

const std::string kConsoleRefused =
    "qrz0953i-u Standard output could not be written, so the console lines of this run are missing; the "
    "results are in VERA01.CSV. Check where standard output goes, then run again.\r\n" +
    summaryOfOne("0953", 'u');

// The file size limit refuses the fourth record after its first 7 bytes.
TEST(ResultFileFaultTest, AWriteRefusedHalfwayLeavesTheOlderResult)
{
    TempFolder folder;
    writeFile(folder.file("VERA01.CSV"), kOlderFile);
    RunSettings settings;
    settings.fileSizeLimit = 100;
    const ProgramRun r = testing::runProgram(kProgram, folder.path(), kUniformInput, settings);
    EXPECT_EQ(r.exitStatus, 16);
    EXPECT_EQ(r.err, refusedResultFile("written: File too large"));
    EXPECT_EQ(r.out, testing::kDialogue + testing::kElementCount + "     1     8.249\r\n");
    EXPECT_EQ(readFile(folder.file("VERA01.CSV")), kOlderFile);
    EXPECT_EQ(folderNames(folder.path()), Names{"VERA01.CSV"});
}

// A tmpfs of four pages in a mount namespace of its own, filled up beside
// an older result: the new file gets no page for its first record.
TEST(ResultFileFaultTest, AFullDiskLeavesTheOlderResult)
{
    TempFolder folder;
    fs::create_directory(folder.file("disk"));
    writeFile(folder.file("older.csv"), kOlderFile);
    writeFile(folder.file("input.txt"), kUniformInput);
    const std::string script =
        "mount -t tmpfs -o size=16k tmpfs disk 2>/dev/null || exit 99; "
        "cp older.csv disk/VERA01.CSV && { head -c 1048576 /dev/zero >disk/filler 2>/dev/null; "
        "cd disk && \"$0\" <../input.txt >../out.txt 2>../err.txt; echo $? >../status.txt; "
        "ls -A >../names.txt; cp VERA01.CSV ../after.csv; }";
    const std::string command =
        "cd '" + folder.path() + "' && unshare -m sh -c '" + script + "' '" + kProgram + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted in a mount namespace of this test's own here";
    }
    EXPECT_EQ(readFile(folder.file("status.txt")), "16\n");
    EXPECT_EQ(readFile(folder.file("err.txt")), refusedResultFile("written: No space left on device"));
    EXPECT_EQ(readFile(folder.file("after.csv")), kOlderFile);
    EXPECT_EQ(readFile(folder.file("names.txt")), "VERA01.CSV\nfiller\n");
}

// Two runs of different beams started together in one folder: the last
// rename wins, and the file is always one of them whole.
TEST(ResultFileFaultTest, ConcurrentRunsNeverLeaveAMixture)
{
    TempFolder folder;
    writeFile(folder.file("uniform.txt"), kUniformInput);
    writeFile(folder.file("stepped.txt"), kSteppedInput);
    const Descriptor nowhere("/dev/null", O_WRONLY);
    for (int pair = 0; pair < 200; ++pair) {
        SCOPED_TRACE("pair " + std::to_string(pair));
        writeFile(folder.file("VERA01.CSV"), kOlderFile);
        const Descriptor uniform(folder.file("uniform.txt"), O_RDONLY);
        const Descriptor stepped(folder.file("stepped.txt"), O_RDONLY);
        const int first = testing::startProgram({kProgram}, folder.path(), uniform.get(), nowhere.get(), nowhere.get());
        const int second = testing::startProgram({kProgram}, folder.path(), stepped.get(), nowhere.get(), nowhere.get());
        EXPECT_EQ(testing::waitForProgram(first), 0);
        EXPECT_EQ(testing::waitForProgram(second), 0);
        const std::string file = readFile(folder.file("VERA01.CSV"));
        ASSERT_TRUE(file == kUniformFile || file == kSteppedFile) << file;
        ASSERT_EQ(folderNames(folder.path()), (Names{"VERA01.CSV", "stepped.txt", "uniform.txt"}));
    }
}

// The run is held mid-run by its diagnostic of a singular mass matrix, which
// it writes while the result file is open, into a standard error pipe that
// is full and that nobody reads. Once the new file holds the two echo lines
// the signal comes.
TEST(ResultFileFaultTest, AnEndingSignalLeavesTheOlderResultAndNoNewFile)
{
    const std::string singularInput = "1000 50\n10 10 10 10 10 10 10 0\n";
    constexpr std::size_t kEchoBytes = 24 + 50;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        TempFolder folder;
        writeFile(folder.file("VERA01.CSV"), kOlderFile);
        writeFile(folder.file("input.txt"), singularInput);
        const Descriptor input(folder.file("input.txt"), O_RDONLY);
        const Descriptor nowhere("/dev/null", O_WRONLY);
        Pipe errors;
        testing::fillPipe(errors.write->get());

        const int pid = testing::startProgram({kProgram}, folder.path(), input.get(), nowhere.get(),
                                              errors.write->get());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool held = false;
        while (!held && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& name : folderNames(folder.path())) {
                std::error_code ec;
                if (name != "VERA01.CSV" && name != "input.txt" &&
                    fs::file_size(folder.file(name), ec) == kEchoBytes) {
                    held = true;
                }
            }
            if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A run that never got there may be held with the signal blocked.
        ::kill(pid, held ? signal : SIGKILL);
        const int status = testing::waitForProgram(pid);
        ASSERT_TRUE(held) << "the run never wrote its echo lines into a new file";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
        EXPECT_EQ(readFile(folder.file("VERA01.CSV")), kOlderFile);
        EXPECT_EQ(folderNames(folder.path()), (Names{"VERA01.CSV", "input.txt"}));
    }
}

// `head -c 10` takes the first ten bytes of the title and leaves before the
// run reads its first line: every later console write meets a pipe without
// a reader. The run completes its file and says so with 953.
TEST(ResultFileFaultTest, AConsoleReaderThatLeavesIsARefusedConsole)
{
    TempFolder folder;
    TempFolder elsewhere;
    writeFile(folder.file("VERA01.CSV"), kOlderFile);
    Pipe input;
    Pipe console;
    const Descriptor headOut(elsewhere.file("head.txt"), O_WRONLY | O_CREAT);
    const Descriptor err(elsewhere.file("err.txt"), O_WRONLY | O_CREAT);
    const int head = testing::startProgram({"head", "-c", "10"}, elsewhere.path(), console.read->get(),
                                           headOut.get(), err.get());
    const int run = testing::startProgram({kProgram}, folder.path(), input.read->get(), console.write->get(),
                                          err.get());
    console.read->reset();
    console.write->reset();
    input.read->reset();
    EXPECT_EQ(testing::waitForProgram(head), 0);
    ASSERT_EQ(::write(input.write->get(), kUniformInput.data(), kUniformInput.size()),
              static_cast<ssize_t>(kUniformInput.size()));
    input.write->reset();
    const int status = testing::waitForProgram(run);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 16);
    EXPECT_EQ(readFile(elsewhere.file("err.txt")), kConsoleRefused);
    EXPECT_EQ(readFile(elsewhere.file("head.txt")), testing::kDialogue.substr(0, 10));
    EXPECT_EQ(readFile(folder.file("VERA01.CSV")), kUniformFile);
    EXPECT_EQ(folderNames(folder.path()), Names{"VERA01.CSV"});
}

// In a shared folder with the sticky bit no rename can replace another
// user's file, but that user may let everyone write it: it is written in
// place, as before.
TEST(ResultFileFaultTest, AnotherUsersFileInAStickyFolderIsWrittenInPlace)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    TempFolder folder;
    writeFile(folder.file("VERA01.CSV"), kOlderFile);
    fs::permissions(folder.file("VERA01.CSV"), fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::group_write |
                                                   fs::perms::others_read | fs::perms::others_write);
    fs::permissions(folder.path(), fs::perms::all | fs::perms::sticky_bit);
    RunSettings settings;
    settings.unprivileged = true;
    const ProgramRun r = testing::runProgram(kProgram, folder.path(), kUniformInput, settings);
    if (r.exitStatus == 125) GTEST_SKIP() << "cannot run the program as an unprivileged user here";
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kUniformConsole);
    EXPECT_EQ(readFile(folder.file("VERA01.CSV")), kUniformFile);
    EXPECT_EQ(folderNames(folder.path()), Names{"VERA01.CSV"});
}

// What VERA01.CSV may be besides a plain file. The program runs in the
// folder; "other" beside it holds what links point to.
TEST(ResultFileFaultTest, WhatTheNameHoldsIsMetAsTheOpenMeetsIt)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> prepare;
        int exitStatus;
        std::string err;
        std::function<void(const std::string& folder)> expectAfter;
    };
    const auto linkStays = [](const std::string& f, const std::string& to) {
        EXPECT_TRUE(fs::is_symlink(f + "/VERA01.CSV"));
        EXPECT_EQ(fs::read_symlink(f + "/VERA01.CSV"), to);
    };
    const Case cases[] = {
        {"a folder of that name", [](const std::string& f) { fs::create_directory(f + "/VERA01.CSV"); }, 16,
         refusedResultFile("opened: Is a directory"),
         [](const std::string& f) {
             EXPECT_TRUE(fs::is_directory(f + "/VERA01.CSV"));
             EXPECT_EQ(folderNames(f), (Names{"VERA01.CSV", "other"}));
         }},
        // Refused at once, where waiting for a reader would hold the run forever.
        {"a pipe without a reader", [](const std::string& f) { ::mkfifo((f + "/VERA01.CSV").c_str(), 0644); }, 16,
         refusedResultFile("opened: No such device or address"),
         [](const std::string& f) {
             EXPECT_TRUE(fs::is_fifo(f + "/VERA01.CSV"));
             EXPECT_EQ(folderNames(f), (Names{"VERA01.CSV", "other"}));
         }},
        // Written in place: no new file in /dev, and the link stays.
        {"a link to /dev/null", [](const std::string& f) { fs::create_symlink("/dev/null", f + "/VERA01.CSV"); },
         0, "",
         [&](const std::string& f) {
             linkStays(f, "/dev/null");
             EXPECT_EQ(folderNames(f), (Names{"VERA01.CSV", "other"}));
         }},
        {"a link to an older file in another folder",
         [](const std::string& f) {
             writeFile(f + "/other/older.csv", kOlderFile);
             fs::permissions(f + "/other/older.csv", fs::perms::owner_read | fs::perms::owner_write |
                                                         fs::perms::others_read);
             fs::create_symlink(f + "/other/older.csv", f + "/VERA01.CSV");
         },
         0, "",
         [&](const std::string& f) {
             linkStays(f, f + "/other/older.csv");
             EXPECT_EQ(readFile(f + "/other/older.csv"), kUniformFile);
             EXPECT_EQ(fs::status(f + "/other/older.csv").permissions(),
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
             EXPECT_EQ(folderNames(f), (Names{"VERA01.CSV", "other"}));
             EXPECT_EQ(folderNames(f + "/other"), Names{"older.csv"});
         }},
        // Each relative link is read from the folder that holds it.
        {"a relative link to a relative link",
         [](const std::string& f) {
             writeFile(f + "/other/older.csv", kOlderFile);
             fs::create_directory(f + "/other/inner");
             fs::create_symlink("../older.csv", f + "/other/inner/link.csv");
             fs::create_symlink("other/inner/link.csv", f + "/VERA01.CSV");
         },
         0, "",
         [&](const std::string& f) {
             linkStays(f, "other/inner/link.csv");
             EXPECT_TRUE(fs::is_symlink(f + "/other/inner/link.csv"));
             EXPECT_EQ(readFile(f + "/other/older.csv"), kUniformFile);
             EXPECT_EQ(folderNames(f + "/other"), (Names{"inner", "older.csv"}));
         }},
        {"a dangling link into a folder that exists",
         [](const std::string& f) { fs::create_symlink(f + "/other/new.csv", f + "/VERA01.CSV"); }, 0, "",
         [&](const std::string& f) {
             linkStays(f, f + "/other/new.csv");
             EXPECT_EQ(readFile(f + "/other/new.csv"), kUniformFile);
             EXPECT_EQ(folderNames(f + "/other"), Names{"new.csv"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        fs::create_directory(folder.file("other"));
        c.prepare(folder.path());
        RunSettings settings;
        settings.timeoutSeconds = 10;
        const ProgramRun r = testing::runProgram(kProgram, folder.path(), kUniformInput, settings);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.exitStatus == 0 ? kUniformConsole : testing::kDialogue);
        c.expectAfter(folder.path());
    }
}

} // namespace
} // namespace beam
