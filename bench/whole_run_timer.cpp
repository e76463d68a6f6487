// Times whole runs of programs: each run is started with its standard input
// read from a file and its output sent to /dev/null, in the current folder,
// and waited for. The programs take turns within each round, and the order
// of the turn is reversed every other round, so that a change in the
// machine's load, and any cost of coming first or last, falls on all alike.
//
//   whole_run_timer RUNS INPUT PROGRAM...
//
// Prints, per program, the median and the quartiles of the wall time of one
// run in microseconds; then, for the first program against each other one,
// the ratio of the two runs of the same round: its median over all rounds,
// its quartiles and its 10th and 90th percentiles, and the ratio of the
// medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The value below which a fraction `q` of the sorted values lie.
double quantile(const std::vector<double>& sorted, double q)
{
    const auto at = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[at];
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
        for (int turn = 0; turn < programs; ++turn) {
            const int p = (r % 2 == 0) ? turn : programs - 1 - turn;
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
        std::vector<double> t = times[static_cast<std::size_t>(p)];
        std::sort(t.begin(), t.end());
        medians.push_back(quantile(t, 0.5));
        std::printf("%-18s median %7.1f us   quartiles %7.1f .. %7.1f us   (%d runs)\n", shortName(argv[3 + p]),
                    quantile(t, 0.5) * 1e6, quantile(t, 0.25) * 1e6, quantile(t, 0.75) * 1e6, runs);
    }
    for (int p = 1; p < programs; ++p) {
        std::vector<double> ratios;
        for (int r = 0; r < runs; ++r) {
            const auto round = static_cast<std::size_t>(r);
            ratios.push_back(times.front()[round] / times[static_cast<std::size_t>(p)][round]);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("ratio %s / %s, same round: median %.3f, quartiles %.3f .. %.3f, 10%% .. 90%% %.3f .. %.3f; "
                    "ratio of medians %.3f\n",
                    shortName(argv[3]), shortName(argv[3 + p]), quantile(ratios, 0.5), quantile(ratios, 0.25),
                    quantile(ratios, 0.75), quantile(ratios, 0.1), quantile(ratios, 0.9),
                    medians.front() / medians[static_cast<std::size_t>(p)]);
    }
    return 0;
}
