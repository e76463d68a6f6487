// Timings of leqlud and eigrg: on the beam's own 16 x 16 matrices as a run
// forms them, and on random matrices of order 16 .. 512 beside LAPACK's dgesv
// and dgeev (eigenvectors wanted). Each iteration first copies its input into
// the working arrays, because both routines destroy it; the copy is the same
// for our routine and LAPACK's. After the timings the run prints the ratio
// ours / LAPACK for each size and the exponent of a least-squares fit of
// log time on log n.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "model/assembly.hpp"
#include "solve/eigrg.hpp"
#include "solve/leqlud.hpp"

#if BEAMVIB_BENCH_LAPACK
// The two LAPACK routines, by their Fortran names; the trailing lengths are
// those of the character arguments.
extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
                       const int* ldb, int* info);
extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr,
                       double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
                       const int* lwork, int* info, std::size_t jobvlLength, std::size_t jobvrLength);
#endif

namespace {

using beam::kReducedOrder;

// These sizes serve twice: they become the arguments of the registered benchmarks and the names by
// which the summary looks the times up, so the rows printed follow this list. The heading of the
// fitted exponents spells out 16 .. 512 as text and has to be changed along with the ends of the
// list.
constexpr int kSizes[] = {16, 32, 64, 128, 256, 512};

// Entries in [-1, 1) from a fixed seed: every run times the same matrices.
std::vector<double> randomMatrix(int rows, int cols, std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::vector<double> v(static_cast<std::size_t>(rows) * cols);
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor 2^-53
    // brings them into [0, 1); doubling and subtracting 1 gives [-1, 1). A shifted value of 2^52
    // becomes 0.5 and then 0. The standard fixes the output of mt19937_64 but not that of its
    // distributions, so this arithmetic yields the same entries with any standard library.
    for (double& x : v) x = 2.0 * (static_cast<double>(engine() >> 11) * 0x1p-53) - 1.0;
    return v;
}

// The reduced mass and stiffness matrices of the stepped 500 x 20 mm beam
// (thicknesses 9 .. 3 mm), and its dynamic matrix, as the run forms them.
struct BeamSystem {
    // Mass and stiffness stay as assembled, since they are the input of the LU timing; dynamic is
    // the input of the eigenvalue timing.
    beam::ReducedMatrix mass{};
    beam::ReducedMatrix stiffness{};
    beam::ReducedMatrix dynamic{};

    BeamSystem()
    {
        // In metres, one thickness for each of the eight elements, which are 0.500 / 8 = 0.0625 m
        // long.
        const beam::Thicknesses h = {0.009, 0.008, 0.007, 0.006, 0.005, 0.004, 0.003, 0.003};
        beam::ElementTable st{}, mt{};
        beam::fillElementTables(st, mt);
        beam::GlobalMatrix k{}, m{};
        beam::assembleGlobal(st, mt, h, beam::sectionConstants(0.020, 0.500 / 8.0, beam::kSteel), k, m);
        beam::reduceClampedEnd(k, m, stiffness, mass);
        // leqlud destroys the matrix it factors, so it is given a copy and mass remains usable by
        // beamLu.
        beam::ReducedMatrix factors = mass;
        // The stiffness goes in as the right-hand sides and is overwritten by the solution, so
        // dynamic ends as the inverse of mass times stiffness without an inverse being formed.
        dynamic = stiffness;
        std::array<int, kReducedOrder> piv{};
        double det = 1.0;
        int status = 0;
        beam::leqlud(factors.data(), kReducedOrder, kReducedOrder, dynamic.data(), kReducedOrder, kReducedOrder,
                     det, piv.data(), 1.0e-12, status);
    }
};

const BeamSystem& beamSystem()
{
    // Built on the first call and shared from then on by the LU and the eigenvalue benchmarks.
    // That call comes while a benchmark prepares its data, before its timed loop.
    static const BeamSystem system;
    return system;
}

// ---------------------------------------------------------------- LU

struct LuData {
    // a0 and b0 keep the input untouched, while a and b are the working arrays that a solve
    // overwrites. All of them get their full size in the constructor, so no allocation falls
    // inside the timed loop.
    int n;
    std::vector<double> a0, b0, a, b;
    std::vector<int> piv;
    LuData(int order, const std::vector<double>& a_, const std::vector<double>& b_)
        : n(order), a0(a_), b0(b_), a(a_), b(b_), piv(static_cast<std::size_t>(order))
    {
    }
    // Has to run before every solve: without it the second iteration would factor what the first
    // one left behind.
    void copyIn()
    {
        std::copy(a0.begin(), a0.end(), a.begin());
        std::copy(b0.begin(), b0.end(), b.begin());
    }
};

// The seeds depend on the order and differ between matrix and right-hand sides: n = 16 uses 1016
// and 2016. leqlud and dgesv therefore get identical numbers at each size, which their ratio
// relies on.
LuData randomLu(int n) { return LuData(n, randomMatrix(n, n, 1000u + n), randomMatrix(n, n, 2000u + n)); }

LuData beamLu()
{
    const BeamSystem& s = beamSystem();
    return LuData(kReducedOrder, {s.mass.begin(), s.mass.end()}, {s.stiffness.begin(), s.stiffness.end()});
}

void runLeqlud(benchmark::State& state, LuData d)
{
    for (auto _ : state) {
        d.copyIn();
        // Reset in each iteration, so that every call starts from the same values.
        double det = 1.0;
        int status = 0;
        beam::leqlud(d.a.data(), d.n, d.n, d.b.data(), d.n, d.n, det, d.piv.data(), 1.0e-12, status);
        // These two calls make the compiler treat the solution as used and memory as changed, so
        // it cannot drop the solve as dead work.
        benchmark::DoNotOptimize(d.b.data());
        benchmark::ClobberMemory();
    }
}

void leqludRandom(benchmark::State& state) { runLeqlud(state, randomLu(static_cast<int>(state.range(0)))); }
void leqludBeam(benchmark::State& state) { runLeqlud(state, beamLu()); }

#if BEAMVIB_BENCH_LAPACK
void runDgesv(benchmark::State& state, LuData d)
{
    for (auto _ : state) {
        d.copyIn();
        int info = 0;
        // The order n is passed four times: as the size of the matrix, the number of right-hand
        // sides and both leading dimensions.
        dgesv_(&d.n, &d.n, d.a.data(), &d.n, d.piv.data(), d.b.data(), &d.n, &info);
        benchmark::DoNotOptimize(d.b.data());
        benchmark::ClobberMemory();
    }
}

void dgesvRandom(benchmark::State& state) { runDgesv(state, randomLu(static_cast<int>(state.range(0)))); }
void dgesvBeam(benchmark::State& state) { runDgesv(state, beamLu()); }
#endif

// ---------------------------------------------------------------- eigen

struct EigenData {
    // a0 is the untouched input and a the copy that each call destroys; re, im and vectors receive
    // the result, and their contents from the previous iteration are simply overwritten.
    int n;
    std::vector<double> a0, a, re, im, vectors, work;
    EigenData(int order, const std::vector<double>& a_)
        : n(order), a0(a_), a(a_), re(static_cast<std::size_t>(order)), im(static_cast<std::size_t>(order)),
          vectors(static_cast<std::size_t>(order) * order), work(static_cast<std::size_t>(order))
    {
    }
    void copyIn() { std::copy(a0.begin(), a0.end(), a.begin()); }
};

EigenData randomEigen(int n) { return EigenData(n, randomMatrix(n, n, 3000u + n)); }

EigenData beamEigen()
{
    const BeamSystem& s = beamSystem();
    return EigenData(kReducedOrder, {s.dynamic.begin(), s.dynamic.end()});
}

void runEigrg(benchmark::State& state, EigenData d)
{
    for (auto _ : state) {
        d.copyIn();
        int code = 0;
        beam::eigrg(d.a.data(), d.n, d.n, 1, d.re.data(), d.im.data(), d.vectors.data(), d.work.data(), code);
        benchmark::DoNotOptimize(d.vectors.data());
        benchmark::ClobberMemory();
    }
}

void eigrgRandom(benchmark::State& state) { runEigrg(state, randomEigen(static_cast<int>(state.range(0)))); }
void eigrgBeam(benchmark::State& state) { runEigrg(state, beamEigen()); }

#if BEAMVIB_BENCH_LAPACK
void runDgeev(benchmark::State& state, EigenData d)
{
    // Right eigenvectors only; the work size LAPACK asks for, found once.
    const char jobvl = 'N';
    const char jobvr = 'V';
    // With left vectors switched off LAPACK does not touch their array, but it still demands a
    // leading dimension of at least 1.
    const int one = 1;
    double query = 0.0;
    // A work length of -1 asks dgeev only for its preferred size, which it returns in the first
    // work element, here query, without computing eigenvalues.
    int lwork = -1;
    int info = 0;
    double unusedLeft = 0.0;
    dgeev_(&jobvl, &jobvr, &d.n, d.a.data(), &d.n, d.re.data(), d.im.data(), &unusedLeft, &one, d.vectors.data(),
           &d.n, &query, &lwork, &info, 1, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
    for (auto _ : state) {
        d.copyIn();
        dgeev_(&jobvl, &jobvr, &d.n, d.a.data(), &d.n, d.re.data(), d.im.data(), &unusedLeft, &one,
               d.vectors.data(), &d.n, work.data(), &lwork, &info, 1, 1);
        benchmark::DoNotOptimize(d.vectors.data());
        benchmark::ClobberMemory();
    }
}

void dgeevRandom(benchmark::State& state) { runDgeev(state, randomEigen(static_cast<int>(state.range(0)))); }
void dgeevBeam(benchmark::State& state) { runDgeev(state, beamEigen()); }
#endif

void registerAll()
{
    // Each Arg(n) adds a run whose name ends in the size, such as "leqlud/64"; printSummary builds
    // the same strings to find the times.
    const auto sized = [](benchmark::internal::Benchmark* b) {
        for (const int n : kSizes) b->Arg(n);
        b->Unit(benchmark::kMicrosecond);
    };
    benchmark::RegisterBenchmark("leqlud/beam", leqludBeam)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("eigrg/beam", eigrgBeam)->Unit(benchmark::kMicrosecond);
#if BEAMVIB_BENCH_LAPACK
    benchmark::RegisterBenchmark("dgesv/beam", dgesvBeam)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("dgeev/beam", dgeevBeam)->Unit(benchmark::kMicrosecond);
#endif
    sized(benchmark::RegisterBenchmark("leqlud", leqludRandom));
    sized(benchmark::RegisterBenchmark("eigrg", eigrgRandom));
#if BEAMVIB_BENCH_LAPACK
    sized(benchmark::RegisterBenchmark("dgesv", dgesvRandom));
    sized(benchmark::RegisterBenchmark("dgeev", dgeevRandom));
#endif
}

// Keeps the time per iteration of every run, by name, beside the usual
// console table.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Repetitions also yield aggregate rows such as mean and median, which are passed over
            // here. Repetitions that share a name overwrite each other, so the last one is kept.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // seconds per iteration
                seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        // Forwarding to the base class is what prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// Slope of the least-squares line of log t on log n.
double fittedExponent(const std::vector<std::pair<double, double>>& points)
{
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const auto& [n, t] : points) {
        const double x = std::log(n);
        const double y = std::log(t);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double count = static_cast<double>(points.size());
    // Needs two different sizes at least, or the denominator is zero, and positive times for the
    // logarithm. Points (16, t) and (32, 8t) give log 8 / log 2 = 3, cubic growth.
    return (count * sxy - sx * sy) / (count * sxx - sx * sx);
}

void printSummary(const std::map<std::string, double>& seconds)
{
    // Gives -1 for a benchmark that did not run, for instance because a filter left it out; the
    // tests below against zero rely on this.
    const auto find = [&](const std::string& name) {
        const auto it = seconds.find(name);
        return it == seconds.end() ? -1.0 : it->second;
    };
    const struct {
        const char* ours;
        const char* lapack;
    } pairs[] = {{"leqlud", "dgesv"}, {"eigrg", "dgeev"}};

    std::printf("\nRatio ours / LAPACK (time per call; LU with n right-hand sides, eigen with vectors)\n");
    std::printf("%-8s %14s %14s %8s %14s %14s %8s\n", "n", "leqlud us", "dgesv us", "ratio", "eigrg us",
                "dgeev us", "ratio");
    std::vector<std::string> rows = {"beam"};
    for (const int n : kSizes) rows.push_back(std::to_string(n));
    for (const std::string& row : rows) {
        // A size is left out when neither of our two routines was timed at it.
        if (find(std::string("leqlud/") + row) < 0.0 && find(std::string("eigrg/") + row) < 0.0) continue;
        std::printf("%-8s", row == "beam" ? "beam 16" : row.c_str());
        for (const auto& pair : pairs) {
            const double ours = find(std::string(pair.ours) + "/" + row);
            const double theirs = find(std::string(pair.lapack) + "/" + row);
            if (ours < 0.0) {
                std::printf(" %14s %14s %8s", "-", theirs > 0.0 ? "" : "-", "-");
            } else if (theirs > 0.0) {
                std::printf(" %14.2f %14.2f %8.3f", ours * 1e6, theirs * 1e6, ours / theirs);
            } else {
                std::printf(" %14.2f %14s %8s", ours * 1e6, "-", "-");
            }
        }
        std::printf("\n");
    }

    std::printf("\nFitted exponent of time vs n (least squares of log t on log n, n = 16 .. 512)\n");
    for (const char* name : {"leqlud", "dgesv", "eigrg", "dgeev"}) {
        std::vector<std::pair<double, double>> points;
        for (const int n : kSizes) {
            const double t = find(std::string(name) + "/" + std::to_string(n));
            // Drops missing sizes, whose -1 has no logarithm. The beam runs never enter the fit,
            // as only the names with a size are looked up.
            if (t > 0.0) points.emplace_back(n, t);
        }
        if (points.size() >= 2) std::printf("%-8s %6.3f\n", name, fittedExponent(points));
    }
#if !BEAMVIB_BENCH_LAPACK
    std::printf("\nLAPACK was not found when this benchmark was built: no ratios.\n");
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Initialize removes the flags it knows from argv, so whatever is left afterwards counts as an
    // error. Registration has to precede the run, and the summary has to follow it, because the
    // reporter's map is filled only while the benchmarks run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    // colours only for a terminal
    CollectingReporter reporter(::isatty(STDOUT_FILENO) == 1 ? benchmark::ConsoleReporter::OO_Defaults
                                                             : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter.seconds);
    return 0;
}
