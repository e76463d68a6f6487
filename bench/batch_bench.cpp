// Beams per second of beamvib-batch's pipeline, on one thread and on every
// core, beside a loop that reads the same lines, builds the same reduced
// matrices, solves each generalised problem K x = lambda M x with LAPACK's
// dsygv and writes the three lowest frequencies; then the peak
// resident memory of the beamvib-batch executable fed ten million beams
// through a pipe.
//
//   batch_bench [BEAMS] [MEMORY_BEAMS] [BEAMVIB_BATCH] [MOST_JOBS]
//
// BEAMS (1000000) are timed at -j 1, 2, 4, 8 and every core, and in the
// two dsygv loops, in five rounds of a fifth each; MEMORY_BEAMS (10000000) go through the executable, when given, with
// its default thread count; MEMORY_BEAMS 0 skips that part. MOST_JOBS
// (every core) bounds the thread counts timed: 1 times -j 1 and the dsygv
// loops alone. The beams are uniform, stepped and random, from a
// fixed seed; each value is written in its shortest form, so that the batch
// reads back exactly the doubles the dsygv loop uses.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch/batch_run.hpp"
#include "model/assembly.hpp"

#if BEAMVIB_BENCH_LAPACK
extern "C" void dsygv_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* b, const int* ldb, double* w, double* work, const int* lwork, int* info,
                       std::size_t jobzLength, std::size_t uploLength);
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The beams of the study, the same sequence every time.
class BeamSource {
public:
    beam::BeamMillimetres next()
    {
        beam::BeamMillimetres beam;
        beam.length = in(200, 2000);
        beam.width = in(10, 100);
        const double h = in(2, 30);
        const int kind = count_++ % 3;
        for (int j = 0; j < beam::kElementCount; ++j) {
            beam.thickness[static_cast<std::size_t>(j)] =
                kind == 0 ? h : kind == 1 ? h * (1.0 - 0.08 * j) : in(2, 30);
        }
        return beam;
    }

    // The beam as a line of the batch's input.
    static std::size_t line(const beam::BeamMillimetres& beam, char* out)
    {
        char* at = out;
        const auto put = [&at](double value) {
            at = std::to_chars(at, at + 32, value).ptr;
            *at++ = ' ';
        };
        put(beam.length);
        put(beam.width);
        for (const double h : beam.thickness) put(h);
        at[-1] = '\n';
        return static_cast<std::size_t>(at - out);
    }

private:
    double in(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
    std::mt19937_64 random_{20261220};
    long count_ = 0;
};

bool writeAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes `beams` lines to `fd`, a buffer at a time.
bool writeBeams(int fd, long beams)
{
    BeamSource source;
    std::string buffer;
    buffer.reserve(1 << 20);
    std::array<char, 512> line{};
    for (long i = 0; i < beams; ++i) {
        buffer.append(line.data(), BeamSource::line(source.next(), line.data()));
        if (buffer.size() > (1 << 20) - 512) {
            if (!writeAll(fd, buffer.data(), buffer.size())) return false;
            buffer.clear();
        }
    }
    return writeAll(fd, buffer.data(), buffer.size());
}

double batchRate(const std::string& input, long beams, int jobs)
{
    beam::BatchOptions options;
    options.jobs = jobs;
    beam::BatchStreams streams;
    streams.input = ::open(input.c_str(), O_RDONLY);
    streams.output = ::open("/dev/null", O_WRONLY);
    const auto start = Clock::now();
    const beam::BatchOutcome outcome = beam::runBatch(options, streams);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(streams.input);
    ::close(streams.output);
    if (outcome.rows != static_cast<std::uint64_t>(beams) || outcome.readError != 0 || outcome.writeError != 0) {
        std::fprintf(stderr, "batch_bench: the batch gave %llu rows of %ld\n",
                     static_cast<unsigned long long>(outcome.rows), beams);
        std::exit(1);
    }
    return static_cast<double>(beams) / seconds;
}

#if BEAMVIB_BENCH_LAPACK
// The reduced matrices of a beam as beamvib builds them, and every eigenpair
// of K x = lambda M x from dsygv.
class DsygvSolver {
public:
    DsygvSolver()
    {
        int query = -1;
        double optimal = 0.0;
        dsygv_(&kType, &kJobz, &kUplo, &kN, kr_.data(), &kN, mr_.data(), &kN, w_.data(), &optimal, &query, &info_,
               1, 1);
        lwork_ = static_cast<int>(optimal);
        work_.resize(static_cast<std::size_t>(lwork_));
    }

    // The eigenvalues, ascending.
    const std::array<double, beam::kReducedOrder>& solve(const beam::BeamMillimetres& b)
    {
        beam::Thicknesses h{};
        for (int j = 0; j < beam::kElementCount; ++j) h[static_cast<std::size_t>(j)] = b.thickness[j] / 1000.0;
        beam::fillElementTables(stiffnessTable_, massTable_);
        const beam::SectionConstants section = beam::sectionConstants(b.width / 1000.0, b.length / 1000.0 / 8.0, beam::kSteel);
        beam::assembleGlobal(stiffnessTable_, massTable_, h, section, k_, m_);
        beam::reduceClampedEnd(k_, m_, kr_, mr_);
        dsygv_(&kType, &kJobz, &kUplo, &kN, kr_.data(), &kN, mr_.data(), &kN, w_.data(), work_.data(), &lwork_,
               &info_, 1, 1);
        return w_;
    }

private:
    static constexpr int kN = beam::kReducedOrder;
    static constexpr int kType = 1;
    static constexpr char kJobz = 'V';
    static constexpr char kUplo = 'U';
    beam::ElementTable stiffnessTable_{}, massTable_{};
    beam::GlobalMatrix k_{}, m_{};
    beam::ReducedMatrix kr_{}, mr_{};
    std::array<double, kN> w_{};
    std::vector<double> work_;
    int lwork_ = 0;
    int info_ = 0;
};

// The solver alone on the beams of the study, made in memory.
double dsygvRate(long beams)
{
    DsygvSolver solver;
    BeamSource source;
    double checksum = 0.0;
    const auto start = Clock::now();
    for (long i = 0; i < beams; ++i) checksum += std::sqrt(solver.solve(source.next())[0]);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!(checksum > 0.0)) std::fprintf(stderr, "batch_bench: dsygv gave no positive eigenvalue\n");
    return static_cast<double>(beams) / seconds;
}

// What a script on a numerical library does per beam: read its line, solve
// as above, write the three lowest frequencies.
double dsygvScriptRate(const std::string& input, long beams)
{
    DsygvSolver solver;
    std::FILE* in = std::fopen(input.c_str(), "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    if (in == nullptr || out == nullptr) std::exit(1);
    const double twoPi = 8.0 * std::atan(1.0);
    std::array<char, 512> line{};
    long solved = 0;
    const auto start = Clock::now();
    while (std::fgets(line.data(), static_cast<int>(line.size()), in) != nullptr) {
        beam::BeamMillimetres b;
        char* at = line.data();
        b.length = std::strtod(at, &at);
        b.width = std::strtod(at, &at);
        for (double& h : b.thickness) h = std::strtod(at, &at);
        const auto& w = solver.solve(b);
        std::array<char, 96> row{};
        char* end = row.data();
        for (int mode = 0; mode < 3; ++mode) {
            end = std::to_chars(end, row.data() + row.size(), std::sqrt(w[static_cast<std::size_t>(mode)]) / twoPi).ptr;
            *end++ = mode < 2 ? ',' : '\n';
        }
        std::fwrite(row.data(), 1, static_cast<std::size_t>(end - row.data()), out);
        ++solved;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::fclose(in);
    std::fclose(out);
    if (solved != beams) std::fprintf(stderr, "batch_bench: the dsygv loop read %ld beams of %ld\n", solved, beams);
    return static_cast<double>(solved) / seconds;
}
#endif

// Runs the executable with `beams` lines through a pipe; the line that says
// its peak resident memory in KiB and its wall time. Run while this process
// is still small: posix_spawn's child shares this process's memory until its
// exec, and the system counts the peak of that memory in the child's too.
std::string peakMemory(const char* executable, long beams)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(executable), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, executable, &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "batch_bench: %s could not be started\n", executable);
        return {};
    }
    ::close(pipeFds[0]);
    ::signal(SIGPIPE, SIG_IGN);
    const bool fed = writeBeams(pipeFds[1], beams);
    ::close(pipeFds[1]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    char line[256];
    std::snprintf(line, sizeof line,
                  "%-44s %12ld beams %8.1f s %9.0f beams/s   peak RSS %ld KiB (%.1f MB)%s, exit %d\n",
                  "beamvib-batch, default -j, through a pipe", beams, seconds, static_cast<double>(beams) / seconds,
                  usage.ru_maxrss, static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6, fed ? "" : " (input cut)",
                  WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return line;
}

// The median of the rates of the rounds.
double median(std::vector<double> rates)
{
    std::sort(rates.begin(), rates.end());
    const std::size_t n = rates.size();
    return n % 2 == 1 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2.0;
}

void printRate(const std::string& what, double rate, const std::string& note)
{
    std::printf("%-46s %10.0f beams/s   %s\n", what.c_str(), rate, note.c_str());
    std::fflush(stdout);
}

std::string ratio(const char* text, double value)
{
    char shown[96];
    std::snprintf(shown, sizeof shown, text, value);
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    const long beams = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const long memoryBeams = argc > 2 ? std::atol(argv[2]) : 10'000'000;
    const char* executable = argc > 3 ? argv[3] : nullptr;
    const unsigned hardware = std::thread::hardware_concurrency() == 0 ? 1 : std::thread::hardware_concurrency();
    const long mostJobs = argc > 4 ? std::atol(argv[4]) : 0;
    const unsigned cores = mostJobs > 0 && static_cast<unsigned long>(mostJobs) < hardware
                               ? static_cast<unsigned>(mostJobs)
                               : hardware;

    // The executable first, before the timings below make this process large.
    const std::string memory = executable != nullptr && memoryBeams > 0 ? peakMemory(executable, memoryBeams) : "";

    // The beams go in rounds of the same lines; within a round every way of
    // solving them takes its turn, so a change in the load of a shared
    // machine falls on all of them alike, and the median round counts.
    constexpr int kRounds = 5;
    const long perRound = beams / kRounds;
    char folder[] = "/tmp/batch-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 1;
    const std::string input = std::string(folder) + "/beams.txt";
    const int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || !writeBeams(fd, perRound)) return 1;
    ::close(fd);

    std::vector<int> threadCounts{1};
    for (unsigned jobs = 2; jobs < cores; jobs *= 2) threadCounts.push_back(static_cast<int>(jobs));
    if (cores > 1) threadCounts.push_back(static_cast<int>(cores));

    std::printf("cores (hardware_concurrency): %u; %d rounds of %ld beams, median round shown\n\n", hardware, kRounds,
                perRound);
    std::vector<std::vector<double>> batchRates(threadCounts.size());
    std::vector<double> bareRates, scriptRates;
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t t = 0; t < threadCounts.size(); ++t) {
            batchRates[t].push_back(batchRate(input, perRound, threadCounts[t]));
        }
#if BEAMVIB_BENCH_LAPACK
        bareRates.push_back(dsygvRate(perRound));
        scriptRates.push_back(dsygvScriptRate(input, perRound));
#endif
    }

    const double one = median(batchRates[0]);
    printRate("beamvib-batch pipeline, -j 1", one, "");
#if BEAMVIB_BENCH_LAPACK
    const double bare = median(bareRates);
    const double script = median(scriptRates);
    printRate("matrices + dsygv, in memory; 1 thread", bare, ratio("(-j 1 / this = %.2f)", one / bare));
    printRate("read, matrices + dsygv, write; 1 thread", script, ratio("(-j 1 / this = %.2f)", one / script));
#else
    std::printf("matrices + dsygv: LAPACK not linked\n");
#endif
    for (std::size_t t = 1; t < threadCounts.size(); ++t) {
        const double rate = median(batchRates[t]);
        const int jobs = threadCounts[t];
        printRate("beamvib-batch pipeline, -j " + std::to_string(jobs), rate,
                  ratio("(%.2f x -j 1, ", rate / one) + ratio("%.0f %% of linear scaling)", 100.0 * rate / (one * jobs)));
    }
    ::unlink(input.c_str());
    ::rmdir(folder);

    if (!memory.empty()) std::printf("\n%s", memory.c_str());
    return 0;
}
