// The design with the shop's thicknesses against exhaustive enumeration: on
// random problems with a list of six thicknesses, every one of the 6^8 =
// 1 679 616 profiles is a candidate, and the best that meets the limits
// (analysed by analyseBeam, its limits checked exactly) is the reference.
//
//   shop_bench [problems] [threads]
//
// Random beams (a fixed seed): L 300-3000 mm, b 10-200 mm, and a list of six
// thicknesses, a geometric row from a thinnest of 1-5 mm with a ratio of
// 1.2-1.6 between neighbours; the bounds are the list's range. A target is
// the f1 (or the mass) of a random profile of the list times 0.6-1.2, so that
// it can lie anywhere in reach:
//
//   f1         the lightest profile with f1 >= target (`problems` of them)
//   monotone   the same, H1 >= H2 >= .. >= H8 (a quarter as many)
//   steps      the same, neighbours within a ratio of 1.5 (a quarter)
//   mass       the highest f1 of at most a mass (a quarter)
//
// The reference of a lightest profile analyses the profiles in the order of
// their mass until the first that meets the limits (none lighter does; the
// rest are heavier); that of a highest f1 analyses every profile within the
// mass. Each design is timed at one thread; the enumeration runs on
// `threads` threads (every core by default).

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "optimise/design_search.hpp"
#include "optimise/local_search.hpp"

namespace {

using beam::DesignAnswer;
using beam::DesignObjective;
using beam::DesignProblem;
using beam::DesignStatus;
using beam::kElementCount;

using Clock = std::chrono::steady_clock;

constexpr int kLevels = 6;
constexpr std::uint32_t kProfiles = 6 * 6 * 6 * 6 * 6 * 6 * 6 * 6;

enum class Kind { f1, monotone, steps, mass };

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::f1: return "f1";
    case Kind::monotone: return "monotone";
    case Kind::steps: return "steps";
    case Kind::mass: return "mass";
    }
    return "";
}

std::array<double, kElementCount> profileOf(const DesignProblem& p, std::uint32_t code)
{
    std::array<double, kElementCount> h{};
    for (std::size_t s = 0; s < h.size(); ++s) {
        h[s] = p.shopThickness[code % kLevels];
        code /= kLevels;
    }
    return h;
}

bool inSpace(const DesignProblem& p, const std::array<double, kElementCount>& h)
{
    for (std::size_t s = 1; s < h.size(); ++s) {
        if (p.monotone && h[s] > h[s - 1]) return false;
        if (p.stepRatio > 0 && !beam::keepsStepRatio(p.stepRatio, h[s - 1], h[s])) return false;
    }
    return true;
}

// Whether the profile meets the problem's limits exactly; its mass and f1.
bool meets(const DesignProblem& p, const std::array<double, kElementCount>& h, beam::AnalysisWorkspace& workspace,
           double& mass, double& f1)
{
    beam::BeamAnalysis analysis;
    beam::AnalysisSettings settings;
    settings.modeCount = 1;
    settings.material = p.analysis.material;
    beam::analyseBeam(beam::BeamMillimetres{p.beam.length, p.beam.width, h}, settings, workspace, analysis);
    mass = analysis.mass;
    f1 = analysis.modes[0].frequency;
    if (analysis.status != beam::AnalysisStatus::ok) return false;
    if (p.objective == DesignObjective::maximumFirstFrequency) return mass <= p.massLimit;
    return f1 >= p.limits[0].hertz;
}

struct Reference {
    bool found = false;
    double objective = 0.0; // mass or f1
    std::uint64_t analysed = 0;
};

// The lightest profile that meets the limits: the profiles in order of their
// thickness sum, a block at a time over the threads, until a block holds one.
Reference lightest(const DesignProblem& p, const std::vector<std::uint32_t>& order, const std::vector<double>& sum,
                   int threads)
{
    Reference ref;
    constexpr std::size_t kBlock = 1 << 14;
    for (std::size_t begin = 0; begin < order.size() && !ref.found; begin += kBlock) {
        const std::size_t end = std::min(order.size(), begin + kBlock);
        std::vector<double> best(static_cast<std::size_t>(threads), std::numeric_limits<double>::infinity());
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                beam::AnalysisWorkspace workspace;
                for (std::size_t i = begin + static_cast<std::size_t>(t); i < end; i += static_cast<std::size_t>(threads)) {
                    const auto h = profileOf(p, order[i]);
                    if (!inSpace(p, h)) continue;
                    double mass = 0, f1 = 0;
                    if (meets(p, h, workspace, mass, f1)) best[static_cast<std::size_t>(t)] = std::min(best[static_cast<std::size_t>(t)], mass);
                }
            });
        }
        for (std::thread& t : pool) t.join();
        ref.analysed += end - begin;
        const double least = *std::min_element(best.begin(), best.end());
        if (least < std::numeric_limits<double>::infinity()) {
            ref.found = true;
            ref.objective = least;
        }
        (void)sum;
    }
    return ref;
}

// The highest f1 of a profile within the mass: every profile analysed.
Reference highest(const DesignProblem& p, int threads)
{
    Reference ref;
    std::vector<double> best(static_cast<std::size_t>(threads), -1.0);
    std::vector<std::thread> pool;
    std::atomic<std::uint64_t> analysed{0};
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            beam::AnalysisWorkspace workspace;
            std::uint64_t count = 0;
            for (std::uint32_t code = static_cast<std::uint32_t>(t); code < kProfiles; code += static_cast<std::uint32_t>(threads)) {
                const auto h = profileOf(p, code);
                if (!inSpace(p, h)) continue;
                double mass = 0, f1 = 0;
                ++count;
                if (meets(p, h, workspace, mass, f1)) best[static_cast<std::size_t>(t)] = std::max(best[static_cast<std::size_t>(t)], f1);
            }
            analysed += count;
        });
    }
    for (std::thread& t : pool) t.join();
    const double most = *std::max_element(best.begin(), best.end());
    ref.found = most > 0.0;
    ref.objective = most;
    ref.analysed = analysed;
    return ref;
}

struct Tally {
    std::vector<double> milliseconds, profiles, searches, gaps;
    int equal = 0, within1 = 0, count = 0, bothInfeasible = 0, missed = 0;
    double worst = 0.0;

    void print(const char* name) const
    {
        auto sorted = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        const auto t = sorted(milliseconds);
        const auto n = sorted(profiles);
        const auto l = sorted(searches);
        const auto g = sorted(gaps);
        if (t.empty()) return;
        std::printf("%-9s %4d problems: %3d equal to the enumeration's optimum, %3d within 1 %% (worst %.3g %%), "
                    "%d infeasible as the enumeration says, %d missed; ms median %.2f, p90 %.2f, max %.2f; profiles "
                    "median %.0f, local searches median %.0f; gap to the continuous optimum median %.2f %%, max %.2f %%\n",
                    name, count, equal, within1, worst * 100, bothInfeasible, missed, t[t.size() / 2],
                    t[t.size() * 9 / 10], t.back(), n[n.size() / 2], l[l.size() / 2], g.empty() ? 0.0 : g[g.size() / 2],
                    g.empty() ? 0.0 : g.back());
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int problems = argc > 1 ? std::atoi(argv[1]) : 100;
    const int threads = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::mt19937_64 random(20270104);
    const auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };

    std::array<Tally, 4> tallies;
    const std::array<std::pair<Kind, int>, 4> plan = {{{Kind::f1, problems},
                                                       {Kind::monotone, std::max(1, problems / 4)},
                                                       {Kind::steps, std::max(1, problems / 4)},
                                                       {Kind::mass, std::max(1, problems / 4)}}};
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const Kind kind = plan[k].first;
        Tally& tally = tallies[k];
        for (int i = 0; i < plan[k].second; ++i) {
            DesignProblem p;
            p.beam.length = uniform(300, 3000);
            p.beam.width = uniform(10, 200);
            const double thinnest = uniform(1, 5);
            const double ratio = uniform(1.2, 1.6);
            p.shopThicknessCount = kLevels;
            for (int v = 0; v < kLevels; ++v) {
                p.shopThickness[static_cast<std::size_t>(v)] = std::round(thinnest * std::pow(ratio, v) * 100) / 100;
            }
            p.lower.fill(p.shopThickness[0]);
            p.upper.fill(p.shopThickness[kLevels - 1]);
            p.monotone = kind == Kind::monotone;
            p.stepRatio = kind == Kind::steps ? 1.5 : 0.0;
            std::array<double, kElementCount> random6{};
            for (double& h : random6) h = p.shopThickness[static_cast<std::size_t>(random() % kLevels)];
            if (p.monotone) std::sort(random6.begin(), random6.end(), [](double a, double b) { return a > b; });
            beam::AnalysisWorkspace workspace;
            double mass = 0, f1 = 0;
            DesignProblem probe = p;
            probe.limitCount = 1;
            probe.limits[0] = beam::FrequencyLimit{1, true, 0.0};
            meets(probe, random6, workspace, mass, f1);
            if (kind == Kind::mass) {
                p.objective = DesignObjective::maximumFirstFrequency;
                p.massLimit = mass * uniform(0.8, 1.2);
            } else {
                p.limitCount = 1;
                p.limits[0] = beam::FrequencyLimit{1, true, f1 * uniform(0.6, 1.2)};
            }

            beam::SearchWork work;
            DesignAnswer answer;
            const auto start = Clock::now();
            beam::designBeam(p, work, answer);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

            Reference ref;
            if (kind == Kind::mass) {
                ref = highest(p, threads);
            } else {
                std::vector<double> sum(kProfiles);
                std::vector<std::uint32_t> order(kProfiles);
                for (std::uint32_t code = 0; code < kProfiles; ++code) {
                    const auto h = profileOf(p, code);
                    double total = 0;
                    for (const double v : h) total += v;
                    sum[code] = total;
                    order[code] = code;
                }
                std::stable_sort(order.begin(), order.end(), [&sum](std::uint32_t a, std::uint32_t b) { return sum[a] < sum[b]; });
                ref = lightest(p, order, sum, threads);
            }

            ++tally.count;
            const bool ours = answer.status == DesignStatus::optimal;
            if (!ref.found && !ours) {
                ++tally.bothInfeasible;
                ++tally.equal;
                ++tally.within1;
                continue;
            }
            tally.milliseconds.push_back(ms);
            tally.profiles.push_back(answer.shopProfiles);
            tally.searches.push_back(answer.localSearches);
            if (!ours) {
                ++tally.missed;
                std::printf("  %s %d: %s, the enumeration found %.6g\n", kindName(kind), i,
                            beam::designStatusWord(answer.status), ref.objective);
                continue;
            }
            const double value = kind == Kind::mass ? answer.analysis.modes[0].frequency : answer.mass;
            const double worse = kind == Kind::mass ? (ref.objective - value) / ref.objective
                                                    : (value - ref.objective) / ref.objective;
            tally.gaps.push_back(answer.shopGap);
            if (worse <= 1e-12) ++tally.equal;
            if (worse <= 0.01) ++tally.within1;
            tally.worst = std::max(tally.worst, worse);
            if (worse > 1e-12) {
                std::printf("  %s %d: %.6g against the enumeration's %.6g (%.3g %% worse), %d profiles, %.1f ms\n",
                            kindName(kind), i, value, ref.objective, worse * 100, answer.shopProfiles, ms);
            }
            std::fflush(stdout);
        }
        tally.print(kindName(kind));
        std::fflush(stdout);
    }
    return 0;
}
