// The design search against a multi-start reference: quality, time at one
// core, infeasible targets, and every design's limits on the program's own
// frequencies.
//
//   design_bench [problems] [band problems] [threads]
//
// Random beams (a fixed seed): L 300-3000 mm, b 10-200 mm, every thickness
// between a lower bound of 1-5 mm and an upper bound of 3 to 8 times it (at
// most 40 mm). A target is the frequency (or the mass) of a random profile
// within the bounds times 0.6-1.2, so that it can lie anywhere in reach.
//
//   f1         the lightest profile with f1 >= target
//   monotone   the same, H1 >= H2 >= .. >= H8
//   segments   the same, monotone, with bounds of each segment's own (a
//              lower bound of 1-5 mm, an upper of 3 to 8 times it) and the
//              random profile within them as the start
//   mass       the highest f1 of at most a mass
//   band       f1 >= target and no mode in a band of 10-40 % width around
//              0.5-1.5 times the random profile's f2
//   infeasible f1 >= 1.01 times the highest f1 within the bounds (sought
//              from ten starts), and 3 times it
//
// Each problem is designed with the default starts, timed at one thread, and
// against a reference: the best of ten starts for the first three kinds;
// for a band every gap m = 0 .. 15 (f_m <= low, f_m+1 >= high) as a problem
// of limits of its own, from ten starts each, the best of all. Every optimal
// design is analysed again by analyseBeam and its limits checked exactly.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "optimise/design_search.hpp"

namespace {

using beam::DesignAnswer;
using beam::DesignObjective;
using beam::DesignProblem;
using beam::DesignStatus;

using Clock = std::chrono::steady_clock;

struct Sample {
    DesignProblem problem;
    double target = 0.0;
};

class Problems {
public:
    explicit Problems(unsigned seed) : random_(seed) {}

    // A beam, its bounds and a random profile within them, analysed.
    DesignProblem beamWithBounds(beam::BeamAnalysis& profile)
    {
        DesignProblem p;
        p.beam.length = uniform(300, 3000);
        p.beam.width = uniform(10, 200);
        const double lower = uniform(1, 5);
        p.lower.fill(lower);
        p.upper.fill(std::min(40.0, lower * uniform(3, 8)));
        beam::BeamMillimetres b{p.beam.length, p.beam.width, {}};
        for (double& h : b.thickness) h = uniform(p.lower[0], p.upper[0]);
        beam::AnalysisWorkspace workspace;
        beam::analyseBeam(b, beam::AnalysisSettings{}, workspace, profile);
        return p;
    }

    // A beam with bounds of its own for each segment (a lower bound of 1-5 mm,
    // an upper of 3 to 8 times it, at most 40 mm) and a random profile within
    // them, analysed: the profile is the start.
    DesignProblem beamWithSegmentBounds(beam::BeamAnalysis& profile)
    {
        DesignProblem p;
        p.beam.length = uniform(300, 3000);
        p.beam.width = uniform(10, 200);
        beam::BeamMillimetres b{p.beam.length, p.beam.width, {}};
        for (std::size_t s = 0; s < b.thickness.size(); ++s) {
            p.lower[s] = uniform(1, 5);
            p.upper[s] = std::min(40.0, p.lower[s] * uniform(3, 8));
            b.thickness[s] = uniform(p.lower[s], p.upper[s]);
        }
        p.hasStart = true;
        p.beam.thickness = b.thickness;
        beam::AnalysisWorkspace workspace;
        beam::analyseBeam(b, beam::AnalysisSettings{}, workspace, profile);
        return p;
    }

    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }

private:
    std::mt19937_64 random_;
};

DesignProblem limit(DesignProblem p, int mode, bool atLeast, double hertz)
{
    p.limits[static_cast<std::size_t>(p.limitCount++)] = beam::FrequencyLimit{mode, atLeast, hertz};
    return p;
}

DesignAnswer design(const DesignProblem& p)
{
    beam::SearchWork work;
    DesignAnswer answer;
    beam::designBeam(p, work, answer);
    return answer;
}

double objective(const DesignProblem& p, const DesignAnswer& a)
{
    return p.objective == DesignObjective::minimumMass ? a.mass : a.analysis.modes[0].frequency;
}

// How much worse than the reference, as a share (0 when as good or better).
double shortfall(const DesignProblem& p, const DesignAnswer& a, const DesignAnswer& reference)
{
    const double ours = objective(p, a);
    const double best = objective(p, reference);
    const double worse = p.objective == DesignObjective::minimumMass ? (ours - best) / best : (best - ours) / best;
    return std::max(0.0, worse);
}

// Whether every limit, band and bound holds at the design, exactly, on
// analyseBeam's own frequencies of it; and the least relative slack of an
// active frequency limit (negative would be a violation).
bool meetsEverything(const DesignProblem& p, const DesignAnswer& a, double& slack)
{
    beam::AnalysisWorkspace workspace;
    beam::BeamAnalysis again;
    beam::AnalysisSettings settings = p.analysis;
    settings.modeCount = beam::kMaxModeCount;
    beam::analyseBeam(a.beam, settings, workspace, again);
    bool ok = again.status == beam::AnalysisStatus::ok;
    const auto f = [&again](int mode) { return again.modes[static_cast<std::size_t>(mode - 1)].frequency; };
    for (int k = 0; k < p.limitCount; ++k) {
        const beam::FrequencyLimit& l = p.limits[static_cast<std::size_t>(k)];
        const double margin = (l.atLeast ? f(l.mode) - l.hertz : l.hertz - f(l.mode)) / l.hertz;
        slack = std::min(slack, margin);
        ok = ok && margin >= 0.0;
    }
    for (int b = 0; b < p.bandCount; ++b) {
        for (int k = 1; k <= beam::kMaxModeCount; ++k) {
            ok = ok && !(f(k) >= p.bands[static_cast<std::size_t>(b)].low && f(k) <= p.bands[static_cast<std::size_t>(b)].high);
        }
    }
    if (p.objective == DesignObjective::maximumFirstFrequency) ok = ok && again.mass <= p.massLimit;
    for (std::size_t s = 0; s < a.beam.thickness.size(); ++s) {
        ok = ok && a.beam.thickness[s] >= p.lower[s] && a.beam.thickness[s] <= p.upper[s];
        if (p.monotone && s > 0) ok = ok && a.beam.thickness[s] <= a.beam.thickness[s - 1];
    }
    return ok;
}

// Ten starts for every gap of the band, each gap a problem of limits alone.
DesignAnswer everyGapReference(const DesignProblem& p)
{
    DesignAnswer best;
    best.status = DesignStatus::infeasible;
    const beam::FrequencyBand band = p.bands[0];
    for (int m = 0; m < beam::kMaxModeCount; ++m) {
        DesignProblem gap = p;
        gap.bandCount = 0;
        gap.starts = 10;
        if (m >= 1) gap = limit(gap, m, false, band.low);
        gap = limit(gap, m + 1, true, band.high);
        const DesignAnswer a = design(gap);
        if (a.status == DesignStatus::optimal && (best.status != DesignStatus::optimal || a.mass < best.mass)) best = a;
    }
    return best;
}

struct Tally {
    std::vector<double> milliseconds;
    std::vector<double> shortfalls;
    std::vector<double> analyses;
    int optimal = 0, infeasible = 0, notConverged = 0, referenceOnly = 0, unmet = 0;
    double slack = 1.0;

    void print(const char* name, double within) const
    {
        std::vector<double> t = milliseconds;
        std::sort(t.begin(), t.end());
        std::vector<double> a = analyses;
        std::sort(a.begin(), a.end());
        const auto count = static_cast<double>(t.size());
        const long close = std::count_if(shortfalls.begin(), shortfalls.end(), [within](double s) { return s <= within; });
        const double worst = shortfalls.empty() ? 0.0 : *std::max_element(shortfalls.begin(), shortfalls.end());
        std::printf("%-10s %5zu problems: %4d optimal, %3d infeasible, %2d not converged; ms median %6.2f, p90 %6.2f, "
                    "max %7.2f; analyses median %4.0f\n",
                    name, t.size(), optimal, infeasible, notConverged, t[t.size() / 2], t[t.size() * 9 / 10], t.back(),
                    a[a.size() / 2]);
        if (!shortfalls.empty()) {
            std::printf("%-10s   within %.2g %% of the reference: %ld of %zu (%.1f %%), worst %.2e; reference alone "
                        "optimal: %d\n",
                        "", 100 * within, close, shortfalls.size(), 100.0 * static_cast<double>(close) /
                        static_cast<double>(shortfalls.size()), worst, referenceOnly);
        }
        char slackText[32] = "";
        const double total = [&t] {
            double sum = 0.0;
            for (const double x : t) sum += x;
            return sum;
        }();
        std::printf("%-10s   limits broken on the program's own frequencies: %d; least slack of a frequency limit %s; "
                    "%.0f designs a second\n",
                    "", unmet, slack < 1.0 ? (std::snprintf(slackText, sizeof slackText, "%.2e", slack), slackText) : "(none)",
                    1000.0 * count / total);
    }
};

void run(Tally& tally, const DesignProblem& p, bool everyGap)
{
    const auto start = Clock::now();
    const DesignAnswer a = design(p);
    tally.milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    tally.analyses.push_back(static_cast<double>(a.analyses));
    if (a.status == DesignStatus::optimal) ++tally.optimal;
    if (a.status == DesignStatus::infeasible) ++tally.infeasible;
    if (a.status == DesignStatus::notConverged) ++tally.notConverged;
    if (a.status == DesignStatus::optimal && !meetsEverything(p, a, tally.slack)) ++tally.unmet;

    DesignProblem ten = p;
    ten.starts = 10;
    const DesignAnswer reference = everyGap ? everyGapReference(p) : design(ten);
    if (reference.status != DesignStatus::optimal) return;
    if (a.status != DesignStatus::optimal) {
        ++tally.referenceOnly;
        tally.shortfalls.push_back(1.0);
        return;
    }
    tally.shortfalls.push_back(shortfall(p, a, reference));
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int bandCount = argc > 2 ? std::atoi(argv[2]) : 200;
    const int threads = argc > 3 ? std::atoi(argv[3]) : static_cast<int>(std::thread::hardware_concurrency());
    Problems problems(20261226);

    Tally f1, monotone, segments, mass, band, infeasible, farOff;
    for (int i = 0; i < count; ++i) {
        beam::BeamAnalysis profile;
        DesignProblem p = problems.beamWithBounds(profile);
        run(f1, limit(p, 1, true, profile.modes[0].frequency * problems.uniform(0.6, 1.2)), false);
        DesignProblem m = limit(p, 1, true, profile.modes[0].frequency * problems.uniform(0.6, 1.2));
        m.monotone = true;
        run(monotone, m, false);
        DesignProblem s = p;
        s.objective = DesignObjective::maximumFirstFrequency;
        s.massLimit = profile.mass * problems.uniform(0.8, 1.2);
        run(mass, s, false);
    }
    // Monotone within bounds of each segment, from a start: a generator of
    // its own, so that the problems of the other kinds stay as they were.
    Problems segmentProblems(20261227);
    for (int i = 0; i < count; ++i) {
        beam::BeamAnalysis profile;
        DesignProblem p = segmentProblems.beamWithSegmentBounds(profile);
        p = limit(p, 1, true, profile.modes[0].frequency * segmentProblems.uniform(0.6, 1.2));
        p.monotone = true;
        run(segments, p, false);
    }
    for (int i = 0; i < bandCount; ++i) {
        beam::BeamAnalysis profile;
        DesignProblem p = problems.beamWithBounds(profile);
        const double centre = profile.modes[1].frequency * problems.uniform(0.5, 1.5);
        const double half = centre * problems.uniform(0.05, 0.2);
        p = limit(p, 1, true, profile.modes[0].frequency * problems.uniform(0.6, 1.0));
        p.bands[0] = beam::FrequencyBand{centre - half, centre + half};
        p.bandCount = 1;
        run(band, p, true);
    }
    // Infeasible targets: just beyond the highest f1 within the bounds, and far beyond.
    for (int i = 0; i < count / 4; ++i) {
        beam::BeamAnalysis profile;
        DesignProblem p = problems.beamWithBounds(profile);
        DesignProblem highest = p;
        highest.objective = DesignObjective::maximumFirstFrequency;
        highest.massLimit = 1e9;
        highest.starts = 10;
        const DesignAnswer top = design(highest);
        if (top.status != DesignStatus::optimal) continue;
        for (const auto& [tally, factor] : {std::pair{&infeasible, 1.01}, std::pair{&farOff, 3.0}}) {
            const DesignProblem q = limit(p, 1, true, top.analysis.modes[0].frequency * factor);
            const auto start = Clock::now();
            const DesignAnswer a = design(q);
            tally->milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            tally->analyses.push_back(static_cast<double>(a.analyses));
            if (a.status == DesignStatus::optimal) ++tally->optimal;
            if (a.status == DesignStatus::notConverged) ++tally->notConverged;
            if (a.status == DesignStatus::infeasible) {
                ++tally->infeasible;
                // The reach it names against the ten-start highest f1.
                tally->shortfalls.push_back(std::fabs(a.unmet.reach - top.analysis.modes[0].frequency) /
                                            top.analysis.modes[0].frequency);
            }
        }
    }

    std::printf("design search, one thread; reference: ten starts (band: ten starts for every gap)\n");
    f1.print("f1", 1e-4);
    monotone.print("monotone", 1e-4);
    segments.print("segments", 1e-4);
    mass.print("mass", 1e-4);
    band.print("band", 1e-3);
    std::printf("infeasible targets (f1 >= 1.01 and 3 times the highest; 'within' compares the reach named with it):\n");
    infeasible.print("1.01x", 1e-4);
    farOff.print("3x", 1e-4);

    // Scaling: the f1 problems again, shared over threads.
    std::vector<DesignProblem> all;
    Problems again(20261226);
    for (int i = 0; i < count; ++i) {
        beam::BeamAnalysis profile;
        DesignProblem p = again.beamWithBounds(profile);
        all.push_back(limit(p, 1, true, profile.modes[0].frequency * again.uniform(0.6, 1.2)));
        again.uniform(0, 1);
        again.uniform(0, 1);
        again.uniform(0, 1);
    }
    for (int t = 1; t <= threads; t *= 2) {
        std::vector<std::thread> workers;
        const auto start = Clock::now();
        for (int w = 0; w < t; ++w) {
            workers.emplace_back([&all, w, t] {
                for (std::size_t i = static_cast<std::size_t>(w); i < all.size(); i += static_cast<std::size_t>(t)) design(all[i]);
            });
        }
        for (std::thread& w : workers) w.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("f1 designs on %2d threads: %8.0f a second\n", t, static_cast<double>(all.size()) / seconds);
    }
    return 0;
}
