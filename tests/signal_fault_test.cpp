// Every signal that ends a run, for each program that replaces a file whole
// (beamvib-design with a table, and during the search of one design):
// the run is held at a point where its new file exists (or, for the
// picture, where it reads its result file), the signal comes, and the
// process must end by that very signal, with the older file as it was and
// nothing new beside it. A signal that was ignored when the program started
// stays ignored: the run goes on to its end once it is let go.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/descriptor.hpp"
#include "tests/run_program.hpp"

namespace beam {
namespace {

namespace fs = std::filesystem;
using testing::Descriptor;
using testing::folderNames;
using testing::Pipe;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;
using Names = std::vector<std::string>;

const std::string kFixtures = BEAMVIB_FIXTURES;
const std::string kOlderFile = "an older file\r\n";
const std::string kUniformLine = "1000 50 10 10 10 10 10 10 10 10\n";

// A program started and held mid-run: `release` lets it go on to its end.
struct HeldRun {
    int pid = -1;
    std::function<void()> release;
    std::vector<std::shared_ptr<void>> kept; // what holds it, until the run is over
};

// What one program needs to be held, and what it leaves.
struct Program {
    const char* name;
    std::string olderName;          // the file it replaces
    Names namesBesides;             // what else the folder holds
    std::function<void(const std::string& folder)> prepare;
    std::function<HeldRun(const std::string& folder, const testing::StartSettings&)> start;
    std::function<bool(const std::string& folder, int pid)> held; // the point to signal at is reached
    int completedStatus;            // the exit status of a run let go to its end
};

bool hasHiddenNewFile(const std::string& folder)
{
    for (const std::string& name : folderNames(folder)) {
        if (name.starts_with(".")) return true;
    }
    return false;
}

// beamvib writes its diagnostic of a singular mass matrix while its new
// file is open, into a standard error pipe that is full and that nobody reads.
HeldRun startBeamvib(const std::string& folder, const testing::StartSettings& settings)
{
    auto input = std::make_shared<Descriptor>(folder + "/input.txt", O_RDONLY);
    auto nowhere = std::make_shared<Descriptor>("/dev/null", O_WRONLY);
    auto errors = std::make_shared<Pipe>();
    testing::fillPipe(errors->write->get());
    HeldRun run;
    run.pid = testing::startProgram({BEAMVIB_EXECUTABLE}, folder, input->get(), nowhere->get(),
                                    errors->write->get(), settings);
    errors->write->reset();
    run.release = [errors] {
        char buffer[4096];
        while (::read(errors->read->get(), buffer, sizeof buffer) > 0) {
        }
    };
    run.kept = {input, nowhere, errors};
    return run;
}

// beamvib-batch on two threads, its input a pipe that stays open after the
// first 200 lines.
HeldRun startBatch(const std::string& folder, const testing::StartSettings& settings)
{
    auto input = std::make_shared<Pipe>();
    auto nowhere = std::make_shared<Descriptor>("/dev/null", O_WRONLY);
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += kUniformLine;
    HeldRun run;
    run.pid = testing::startProgram({BEAMVIB_BATCH_EXECUTABLE, "-j", "2", "-o", "study.csv"}, folder,
                                    input->read->get(), nowhere->get(), nowhere->get(), settings);
    input->read->reset();
    if (::write(input->write->get(), lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) {
        ADD_FAILURE() << "the batch's input could not be written";
    }
    run.release = [input] { input->write->reset(); };
    run.kept = {input, nowhere};
    return run;
}

// beamvib-design's table on two threads, its input a pipe that stays open
// after the first 20 lines, as the batch's.
HeldRun startDesignTable(const std::string& folder, const testing::StartSettings& settings)
{
    auto input = std::make_shared<Pipe>();
    auto nowhere = std::make_shared<Descriptor>("/dev/null", O_WRONLY);
    std::string lines;
    for (int i = 0; i < 20; ++i) lines += kUniformLine;
    HeldRun run;
    run.pid = testing::startProgram({BEAMVIB_DESIGN_EXECUTABLE, "--f1-min=5", "--bounds=2:30", "--table=-", "-j",
                                     "2", "-o", "study.csv"},
                                    folder, input->read->get(), nowhere->get(), nowhere->get(), settings);
    input->read->reset();
    if (::write(input->write->get(), lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) {
        ADD_FAILURE() << "the design's input could not be written";
    }
    run.release = [input] { input->write->reset(); };
    run.kept = {input, nowhere};
    return run;
}

// One design whose search runs until its time limit, two seconds: the
// signal comes during the search, before either of its files is written.
HeldRun startDesign(const std::string& folder, const testing::StartSettings& settings)
{
    auto nowhere = std::make_shared<Descriptor>("/dev/null", O_WRONLY);
    HeldRun run;
    run.pid = testing::startProgram({BEAMVIB_DESIGN_EXECUTABLE, "--time-limit=2", "--starts=1000", "--f1-min=10",
                                     "--band=20:25", "--band=45:60", "--band=100:120", "--band=200:230",
                                     "--bounds=2:30", "-o", "study.csv", "--result-file=VERA01.CSV", "1000", "50"},
                                    folder, nowhere->get(), nowhere->get(), nowhere->get(), settings);
    run.release = [] {};
    run.kept = {nowhere};
    return run;
}

// A design runs once its executable has replaced the test's child.
bool designs(const std::string&, int pid)
{
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::canonical(BEAMVIB_DESIGN_EXECUTABLE, ec);
}

// beamvib-plot reads its result file from a named pipe that holds no bytes
// yet; the test keeps it open for writing.
HeldRun startPlot(const std::string& folder, const testing::StartSettings& settings)
{
    const std::string fifo = folder + "/VERA01.CSV";
    auto writer = std::make_shared<Descriptor>(fifo, O_RDWR);
    auto nowhere = std::make_shared<Descriptor>("/dev/null", O_WRONLY);
    HeldRun run;
    run.pid = testing::startProgram({BEAMVIB_PLOT_EXECUTABLE}, folder, nowhere->get(), nowhere->get(),
                                    nowhere->get(), settings);
    run.release = [writer] {
        const std::string file = readFile(kFixtures + "/plot_uniform_beam.csv");
        if (::write(writer->get(), file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
            ADD_FAILURE() << "the result file could not be written into the pipe";
        }
        writer->reset();
    };
    run.kept = {writer, nowhere};
    return run;
}

// The picture's run has its result file open once the signals are set up.
// Before the program replaced the test's child, that child held the test's
// own descriptor of the pipe.
bool readsItsResultFile(const std::string& folder, int pid)
{
    const std::string process = "/proc/" + std::to_string(pid);
    std::error_code ec;
    if (fs::read_symlink(process + "/exe", ec) != fs::canonical(BEAMVIB_PLOT_EXECUTABLE, ec)) return false;
    for (const auto& entry : fs::directory_iterator(process + "/fd", ec)) {
        if (fs::read_symlink(entry.path(), ec) == fs::path(folder + "/VERA01.CSV")) return true;
    }
    return false;
}

const std::vector<Program>& programs()
{
    static const std::vector<Program> all = {
        {"beamvib", "VERA01.CSV", {"input.txt"},
         [](const std::string& f) { writeFile(f + "/input.txt", "1000 50\n10 10 10 10 10 10 10 0\n"); },
         startBeamvib, [](const std::string& f, int) { return hasHiddenNewFile(f); }, 8},
        {"beamvib-batch", "study.csv", {}, [](const std::string&) {}, startBatch,
         [](const std::string& f, int) { return hasHiddenNewFile(f); }, 0},
        {"beamvib-design --table", "study.csv", {}, [](const std::string&) {}, startDesignTable,
         [](const std::string& f, int) { return hasHiddenNewFile(f); }, 0},
        // Its result file is not written: the design stopped at its time limit.
        {"beamvib-design", "study.csv", {"VERA01.CSV"},
         [](const std::string& f) { writeFile(f + "/VERA01.CSV", kOlderFile); }, startDesign, designs, 8},
        {"beamvib-plot", "VERA01.SVG", {"VERA01.CSV"},
         [](const std::string& f) { ASSERT_EQ(::mkfifo((f + "/VERA01.CSV").c_str(), 0644), 0); }, startPlot,
         readsItsResultFile, 0},
    };
    return all;
}

// Waits for the held point; false after 30 s.
bool waitUntilHeld(const Program& program, const std::string& folder, int pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (program.held(folder, pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The wait status of a run that is to end by itself; one that has not ended
// after 30 s is killed (SIGKILL), which no case expects.
int waitForEnd(int pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            return testing::waitForProgram(pid);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status;
}

Names expectedNames(const Program& program)
{
    Names names = program.namesBesides;
    names.push_back(program.olderName);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SignalFaultTest, EveryEndingSignalLeavesTheOlderFileAndNoNewOne)
{
    struct Signal {
        const char* name;
        int number;
    };
    const Signal signals[] = {
        {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},   {"SIGTERM", SIGTERM},
        {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},   {"SIGXCPU", SIGXCPU},
        {"SIGXFSZ", SIGXFSZ},     {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},   {"SIGABRT", SIGABRT},
        {"SIGSEGV", SIGSEGV},     {"SIGSYS", SIGSYS},       {"SIGPWR", SIGPWR},     {"SIGIO", SIGIO},
        {"SIGRTMIN", SIGRTMIN},   {"SIGRTMAX", SIGRTMAX},
    };
    for (const Program& program : programs()) {
        for (const Signal& signal : signals) {
#if defined(__SANITIZE_ADDRESS__)
            // The address sanitizer's runtime keeps SIGSEGV to report it.
            if (signal.number == SIGSEGV) continue;
#endif
            SCOPED_TRACE(std::string(program.name) + ", " + signal.name);
            TempFolder folder;
            writeFile(folder.file(program.olderName), kOlderFile);
            program.prepare(folder.path());
            HeldRun run = program.start(folder.path(), {});
            const bool held = waitUntilHeld(program, folder.path(), run.pid);
            // A run that never got there may be held with the signal blocked.
            ::kill(run.pid, held ? signal.number : SIGKILL);
            const int status = waitForEnd(run.pid);
            ASSERT_TRUE(held) << "the run was never held where it should be";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal.number) << "wait status " << status;
            EXPECT_EQ(readFile(folder.file(program.olderName)), kOlderFile);
            EXPECT_EQ(folderNames(folder.path()), expectedNames(program));
        }
    }
}

// As under nohup: a signal ignored at the start is not taken over, so the
// run goes on through it to its end.
TEST(SignalFaultTest, ASignalIgnoredAtTheStartStaysIgnored)
{
    for (const Program& program : programs()) {
        for (const int signal : {SIGHUP, SIGUSR1}) {
            SCOPED_TRACE(std::string(program.name) + ", signal " + std::to_string(signal));
            TempFolder folder;
            writeFile(folder.file(program.olderName), kOlderFile);
            program.prepare(folder.path());
            HeldRun run = program.start(folder.path(), {{signal}});
            const bool held = waitUntilHeld(program, folder.path(), run.pid);
            ::kill(run.pid, held ? signal : SIGKILL);
            // Time for a signal that is not ignored to end the run.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            run.release();
            const int status = waitForEnd(run.pid);
            ASSERT_TRUE(held) << "the run was never held where it should be";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == program.completedStatus) << "wait status "
                                                                                                << status;
            EXPECT_NE(readFile(folder.file(program.olderName)), kOlderFile);
            EXPECT_EQ(folderNames(folder.path()), expectedNames(program));
        }
    }
}

// A CPU-time limit, as clusters set one: at the limit the system sends
// SIGXCPU, which ends a long batch like any other ending signal. Where the
// soft limit is the hard one (`ulimit -t` sets both), the system's SIGKILL
// at that limit would come first: the run sends itself SIGXCPU before it.
TEST(SignalFaultTest, ACpuTimeLimitLeavesTheOlderOutputAndNoNewFile)
{
    struct Case {
        const char* name;
        std::vector<std::string> command;
        int cpuSeconds; // the soft limit alone, -1: none
    };
    const std::string batch = BEAMVIB_BATCH_EXECUTABLE;
    const Case cases[] = {
        {"a soft limit below the hard one", {batch, "-j", "1", "beams.txt", "-o", "study.csv"}, 1},
        {"ulimit -t 1, one thread", {"/bin/sh", "-c", "ulimit -t 1 && exec \"$0\" -j 1 beams.txt -o study.csv", batch},
         -1},
        {"ulimit -t 1, four threads",
         {"/bin/sh", "-c", "ulimit -t 1 && exec \"$0\" -j 4 beams.txt -o study.csv", batch}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string lines;
        for (int i = 0; i < 400'000; ++i) lines += kUniformLine;
        writeFile(folder.file("beams.txt"), lines);
        writeFile(folder.file("study.csv"), kOlderFile);
        const Descriptor nowhere("/dev/null", O_WRONLY);
        testing::StartSettings settings;
        settings.cpuSeconds = c.cpuSeconds;
        const int pid =
            testing::startProgram(c.command, folder.path(), nowhere.get(), nowhere.get(), nowhere.get(), settings);
        const int status = waitForEnd(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) << "wait status " << status;
        EXPECT_EQ(readFile(folder.file("study.csv")), kOlderFile);
        EXPECT_EQ(folderNames(folder.path()), (Names{"beams.txt", "study.csv"}));
    }
}

} // namespace
} // namespace beam
