#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace beam::testing {

// What one run of the program left behind.
struct ProgramRun {
    std::string out;
    std::string err;
    int exitStatus = -1; // -1 when it did not exit normally
};

struct RunSettings {
    int timeoutSeconds = 30; // killed after this
    bool unprivileged = false; // when the tests run as root: run as user and group nobody
    long fileSizeLimit = -1; // bytes, the program's RLIMIT_FSIZE; -1: unchanged
    // Standard input read from this file of the folder instead of the bytes
    // given, and standard output appended to this one instead of returned.
    std::string inputFile = {};
    std::string appendedOutputFile = {};
};

// Runs `executable` in `folder` with `input` as its standard input and waits
// for it; `arguments` follow the program's name.
ProgramRun runProgram(const std::string& executable, const std::string& folder,
                      std::string_view input, const RunSettings& settings = {},
                      const std::vector<std::string>& arguments = {});

// How startProgram starts a program besides its descriptors.
struct StartSettings {
    std::vector<int> ignoredSignals = {}; // ignored when it starts, as nohup leaves SIGHUP
    long cpuSeconds = -1;            // its RLIMIT_CPU; -1: unchanged
};

// Starts `argv` (the program, found on PATH when it has no slash, and its
// arguments) in `folder` with the three descriptors as its standard input,
// output and error; not waited for. Returns the process id. Like runProgram,
// it starts the program with SIGPIPE, SIGINT, SIGTERM and SIGHUP at their
// default actions (but those `settings` ignores) and no signal blocked,
// whatever the test process set, and without core files: a program a test
// ends by a signal leaves nothing in its folder.
int startProgram(const std::vector<std::string>& argv, const std::string& folder, int in, int out, int err,
                 const StartSettings& settings = {});

// Waits for a started program; returns its wait status.
int waitForProgram(int pid);

// User id the program runs under with `unprivileged` set.
inline constexpr int kNobody = 65534;

// A fresh empty folder under the system's temporary folder, removed by the
// destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> folderNames(const std::string& path);
void writeFile(const std::string& path, std::string_view bytes);
// The parts of `text` between each `separator`: "a,b," gives "a", "b", "".
std::vector<std::string> split(std::string_view text, char separator);

} // namespace beam::testing
