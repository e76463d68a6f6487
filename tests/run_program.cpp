/*
 * Runs programs as child processes and supplies the folder and file helpers the tests use around
 * them. The runProgram function forks, then feeds the input and drains both outputs in one poll
 * loop until the outputs end or the deadline passes, while startProgram returns after the fork and
 * leaves the waiting to waitForProgram. In both, the child puts its signals back to default before
 * the exec. A set-up failure the child detects shows up as an exit status from 123 to 127, since
 * it cannot throw into the test.
 */
#include "tests/run_program.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace beam::testing {

namespace {

// Setting the descriptor to -1 makes a second call harmless and tells the poll loop that this end
// is finished.
void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The executable may lie where an unprivileged user cannot reach it (a build
// folder inside a private temporary folder): such runs use a copy in a folder
// of its own that everyone may enter, made once per executable.
std::string reachableCopy(const std::string& executable)
{
    // Static, so the copies last until the test process ends and the folders' destructors remove
    // them. The pointers are needed because a TempFolder can be neither copied nor moved.
    static std::vector<std::pair<std::string, std::unique_ptr<TempFolder>>> copies;
    for (const auto& [original, folder] : copies) {
        if (original == executable) return folder->file(std::filesystem::path(executable).filename().string());
    }
    auto folder = std::make_unique<TempFolder>();
    namespace fs = std::filesystem;
    // A folder from mkdtemp is open to its owner alone; this makes it 0755 so that another user
    // can enter it.
    fs::permissions(folder->path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const std::string copy = folder->file(fs::path(executable).filename().string());
    fs::copy_file(executable, copy, fs::copy_options::overwrite_existing);
    copies.emplace_back(executable, std::move(folder));
    return copy;
}

// A child starts with the signal set-up the program would get from a shell:
// nothing ignored or blocked that the test process ignores or blocks.
void defaultSignals()
{
    // An ignored signal stays ignored across an exec, and so does the blocked mask. The SIGPIPE
    // that runProgram ignores in the test process would otherwise reach later children.
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace

int startProgram(const std::vector<std::string>& argv, const std::string& folder, int in, int out, int err,
                 const StartSettings& settings)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child leaves by _exit, so it does not flush output buffers copied from the test
        // process or run its exit handlers.
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        defaultSignals();
        // This has to follow defaultSignals, which would undo it for a signal such as SIGHUP.
        for (const int s : settings.ignoredSignals) std::signal(s, SIG_IGN);
        const rlimit noCore{0, 0};
        if (::setrlimit(RLIMIT_CORE, &noCore) != 0) ::_exit(124);
        if (settings.cpuSeconds >= 0) {
            // The current limits are read first so that the hard one stays as it is; at the soft
            // one the system sends SIGXCPU.
            rlimit cpu{};
            ::getrlimit(RLIMIT_CPU, &cpu);
            cpu.rlim_cur = static_cast<rlim_t>(settings.cpuSeconds);
            if (::setrlimit(RLIMIT_CPU, &cpu) != 0) ::_exit(124);
        }
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

int waitForProgram(int pid)
{
    int status = 0;
    // A signal handled by the test process can interrupt the wait, which is then taken up again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

ProgramRun runProgram(const std::string& executable, const std::string& folder, std::string_view input,
                      const RunSettings& settings, const std::vector<std::string>& arguments)
{
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe(inPipe) != 0 || ::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");

    const bool dropRights = settings.unprivileged && ::geteuid() == 0;
    const std::string program = dropRights ? reachableCopy(executable) : executable;

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        // If the child kept the write end of its own input pipe, it would never see the end of its
        // input.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        if (dropRights) {
            // The user id goes last, because after giving up root the process could no longer
            // change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
        }
        if (settings.fileSizeLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(settings.fileSizeLimit), static_cast<rlim_t>(settings.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
        }
        defaultSignals();
        // Comes before the two opens below, so relative names in the settings are looked up in the
        // folder.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        if (!settings.inputFile.empty()) {
            const int fd = ::open(settings.inputFile.c_str(), O_RDONLY);
            if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(123);
            ::close(fd);
        }
        if (!settings.appendedOutputFile.empty()) {
            // There is no O_CREAT, so the file must already exist; if it does not, the child exits
            // with 123.
            const int fd = ::open(settings.appendedOutputFile.c_str(), O_WRONLY | O_APPEND);
            if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(123);
            ::close(fd);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    int toChild = inPipe[1];
    int fromOut = outPipe[0];
    int fromErr = errPipe[0];
    ::fcntl(toChild, F_SETFL, O_NONBLOCK);
    // Writing to a program that has closed its input now fails with EPIPE instead of ending the
    // test process.
    std::signal(SIGPIPE, SIG_IGN);

    ProgramRun run;
    std::size_t sent = 0;
    if (input.empty()) closeIfOpen(toChild);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeoutSeconds);
    bool killed = false;
    while (fromOut >= 0 || fromErr >= 0) {
        pollfd fds[3];
        int count = 0;
        if (toChild >= 0) fds[count++] = {toChild, POLLOUT, 0};
        if (fromOut >= 0) fds[count++] = {fromOut, POLLIN, 0};
        if (fromErr >= 0) fds[count++] = {fromErr, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            // Any event counts, not just the requested ones: a hang-up must lead to the read that
            // returns 0 and closes the end.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == toChild) {
                // The pipe is non-blocking, so a write may take part of the input. If 65536 of
                // 100000 bytes go in, sent becomes 65536 and the next round offers the other
                // 34464. A blocking write could deadlock with a program that is itself waiting for
                // its output to be read.
                const ssize_t n = ::write(toChild, input.data() + sent, input.size() - sent);
                if (n > 0) sent += static_cast<std::size_t>(n);
                if (n < 0 && errno != EAGAIN) closeIfOpen(toChild); // the program stopped reading
                if (sent == input.size()) closeIfOpen(toChild);
            } else {
                char buffer[65536];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                std::string& sink = fds[i].fd == fromOut ? run.out : run.err;
                if (n > 0) {
                    sink.append(buffer, static_cast<std::size_t>(n));
                } else if (fds[i].fd == fromOut) {
                    closeIfOpen(fromOut);
                } else {
                    closeIfOpen(fromErr);
                }
            }
        }
    }
    // A timeout or a failed poll leaves the loop with ends still open.
    closeIfOpen(toChild);
    closeIfOpen(fromOut);
    closeIfOpen(fromErr);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitStatus = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return run;
}

TempFolder::TempFolder()
{
    // The call to mkdtemp overwrites the six X characters in this string, which then holds the
    // real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "beamvib-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // The overloads taking an error code keep the destructor from throwing.
    std::error_code ec;
    // A test may have taken the write permission away; give it back first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> folderNames(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // For "a,b," the cuts fall at 1 and 3, and the rest from 4 is the empty last part. An empty
    // text gives one empty part.
    for (std::size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1) {
        parts.emplace_back(text.substr(start, end - start));
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace beam::testing
