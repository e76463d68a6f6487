// Times whole runs of programs: each run is started with its standard input
// read from a file and its output sent to /dev/null, in the current folder,
// and waited for. The programs take turns, so that a change in the machine's
// load falls on both alike.
//
//   whole_run_timer RUNS INPUT PROGRAM...
//
// Prints, per program, the mean and the median wall time of one run in
// microseconds, then the ratio of the first program's median to each other's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// One run of `program`; its wall time in seconds, or a negative value when it
// could not be started.
double timeOneRun(const char* program, const char* input)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    return std::chrono::duration<double>(end - start).count();
}

// The file name of a program, without its folder.
const char* shortName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: whole_run_timer RUNS INPUT PROGRAM...\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const char* input = argv[2];
    const int programs = argc - 3;

    std::vector<std::vector<double>> times(static_cast<std::size_t>(programs));
    const int warmup = std::min(runs, 20);
    for (int r = -warmup; r < runs; ++r) {
        for (int p = 0; p < programs; ++p) {
            const double t = timeOneRun(argv[3 + p], input);
            if (t < 0.0) {
                std::fprintf(stderr, "whole_run_timer: cannot start %s\n", argv[3 + p]);
                return 1;
            }
            if (r >= 0) times[static_cast<std::size_t>(p)].push_back(t);
        }
    }

    std::vector<double> medians;
    for (int p = 0; p < programs; ++p) {
        std::vector<double>& t = times[static_cast<std::size_t>(p)];
        std::sort(t.begin(), t.end());
        double sum = 0.0;
        for (const double x : t) sum += x;
        const double median = t[t.size() / 2];
        medians.push_back(median);
        std::printf("%-18s mean %9.1f us   median %9.1f us   (%d runs)\n", shortName(argv[3 + p]),
                    sum / static_cast<double>(t.size()) * 1e6, median * 1e6, runs);
    }
    for (int p = 1; p < programs; ++p) {
        std::printf("ratio of medians, %s / %s: %.2f\n", shortName(argv[3]), shortName(argv[3 + p]),
                    medians.front() / medians[static_cast<std::size_t>(p)]);
    }
    return 0;
}
