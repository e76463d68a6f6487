// Peak resident memory of whole runs of beamvib on inputs without end or of
// great length: the reader works in the same memory whatever the input.
//
//   peak_memory PROGRAM [LINE_BYTES [SECONDS]]
//
// Each case starts PROGRAM in the current folder with its output sent to
// /dev/null and reports, from wait4, its peak resident set (ru_maxrss), how
// it ended, its wall time and the bytes it read (/proc/<pid>/io, rchar):
//   - the README's example, for comparison;
//   - a line of LINE_BYTES zero digits (1 GB by default) followed by
//     "1000 50" and "8*10": the length typed with that many leading zeros,
//     then the uniform beam; the run must end normally;
//   - /dev/zero as standard input, a line of NUL bytes without end, stopped
//     with SIGTERM after SECONDS (10 by default).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Outcome {
    long maxRssKb = -1;
    std::string ended;
    double seconds = 0.0;
    long long bytesRead = -1;
};

// Bytes the process `pid` has read so far, from /proc; -1 when unknown.
long long bytesRead(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/io";
    FILE* io = std::fopen(path.c_str(), "r");
    if (io == nullptr) return -1;
    long long rchar = -1;
    char key[64];
    long long value = 0;
    while (std::fscanf(io, "%63s %lld", key, &value) == 2) {
        if (std::strcmp(key, "rchar:") == 0) rchar = value;
    }
    std::fclose(io);
    return rchar;
}

std::string howItEnded(int status)
{
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "?";
}

// Starts `program` with standard input from `inputFd`; `feed` runs while it
// runs (it may write the input, or wait and stop the program).
template <typename Feed>
Outcome runWith(const char* program, int inputFd, int closeInChild, Feed feed)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    if (closeInChild >= 0) posix_spawn_file_actions_addclose(&actions, closeInChild);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};

    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
        outcome.ended = "could not be started";
        return outcome;
    }
    posix_spawn_file_actions_destroy(&actions);
    feed(pid);
    outcome.bytesRead = bytesRead(pid); // still readable: the child is not yet reaped
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.maxRssKb = usage.ru_maxrss;
    outcome.ended = howItEnded(status);
    return outcome;
}

bool writeAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Standard input from a pipe that receives `head` bytes of `fill`, then `tail`.
Outcome runOnPipe(const char* program, long long head, char fill, const std::string& tail)
{
    int ends[2];
    if (::pipe(ends) != 0) return {};
    long long readBeforeEnd = -1;
    Outcome outcome = runWith(program, ends[0], ends[1], [&](pid_t pid) {
        ::close(ends[0]);
        const std::vector<char> block(1 << 20, fill);
        bool open = true;
        for (long long left = head; left > 0 && open;) {
            const auto part = static_cast<std::size_t>(std::min<long long>(left, static_cast<long long>(block.size())));
            open = writeAll(ends[1], block.data(), part);
            left -= static_cast<long long>(part);
        }
        if (open) writeAll(ends[1], tail.data(), tail.size());
        ::close(ends[1]);
        readBeforeEnd = bytesRead(pid);
    });
    if (outcome.bytesRead < readBeforeEnd) outcome.bytesRead = readBeforeEnd;
    return outcome;
}

void print(const char* name, const Outcome& o)
{
    std::printf("%-44s peak RSS %7.2f MB   %-24s %8.2f s   read %14lld bytes\n", name,
                static_cast<double>(o.maxRssKb) / 1024.0, o.ended.c_str(), o.seconds, o.bytesRead);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: peak_memory PROGRAM [LINE_BYTES [SECONDS]]\n");
        return 2;
    }
    const char* program = argv[1];
    const long long lineBytes = argc > 2 ? std::atoll(argv[2]) : 1LL << 30;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
    std::signal(SIGPIPE, SIG_IGN);

    print("README example", runOnPipe(program, 0, '0', "1000 50\n12 12 10.5 10 8.25 8 6 5\n"));

    const std::string lineName = "a line of " + std::to_string(lineBytes) + " zero digits, then the beam";
    print(lineName.c_str(), runOnPipe(program, lineBytes, '0', "1000 50\n8*10\n"));

    const int zero = ::open("/dev/zero", O_RDONLY);
    if (zero < 0) {
        std::perror("/dev/zero");
        return 1;
    }
    const std::string zeroName = "/dev/zero, stopped after " + std::to_string(seconds) + " s";
    long long readBeforeStop = -1;
    Outcome endless = runWith(program, zero, -1, [&](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        readBeforeStop = bytesRead(pid);
        ::kill(pid, SIGTERM);
    });
    endless.bytesRead = std::max(endless.bytesRead, readBeforeStop);
    print(zeroName.c_str(), endless);
    ::close(zero);
    return 0;
}
