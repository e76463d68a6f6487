// The frequency slopes: what asking for them costs one analysis, and how
// closely they agree with differences of the analysis's own frequencies.
//
//   sensitivity_bench [beams]
//
// Cost: `beams` random beams (L 300-3000 mm, b 10-200 mm, H 2-30 mm, a
// fixed seed) analysed for three modes at one thread, without and with the
// slopes, in seven alternating rounds; the median round of each and their
// ratio. Agreement: for the example beam and 2000 random beams, the largest
// difference between df_k/dH_j and the fourth-order central difference of
// f_k at a step of 1e-3 mm, relative to the largest |df_k/dH_j| of the mode.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/random_beams.hpp"
#include "solve/beam_analysis.hpp"

namespace {

using beam::AnalysisSettings;
using beam::AnalysisWorkspace;
using beam::BeamAnalysis;
using beam::BeamMillimetres;
using beam::randomBeams;

double secondsFor(const std::vector<BeamMillimetres>& beams, bool sensitivities, double& sink)
{
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    const AnalysisSettings settings{.modeCount = 3, .sensitivities = sensitivities};
    const auto start = std::chrono::steady_clock::now();
    for (const BeamMillimetres& b : beams) {
        beam::analyseBeam(b, settings, workspace, result);
        sink += result.modes[0].frequency + result.sensitivities[0].thickness[0];
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double frequency(const BeamMillimetres& b, int mode)
{
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    beam::analyseBeam(b, AnalysisSettings{.modeCount = 3}, workspace, result);
    return result.modes[static_cast<std::size_t>(mode)].frequency;
}

// The largest disagreement over the three modes of one beam.
double disagreement(const BeamMillimetres& b)
{
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    beam::analyseBeam(b, AnalysisSettings{.modeCount = 3, .sensitivities = true}, workspace, result);
    double worst = 0.0;
    for (int k = 0; k < 3; ++k) {
        const beam::ModeSensitivity& s = result.sensitivities[static_cast<std::size_t>(k)];
        double largest = 0.0;
        for (const double d : s.thickness) largest = std::max(largest, std::fabs(d));
        for (int j = 0; j < beam::kElementCount; ++j) {
            const auto at = [&](double offset) {
                BeamMillimetres moved = b;
                moved.thickness[static_cast<std::size_t>(j)] += offset;
                return frequency(moved, k);
            };
            const double step = 1e-3;
            const double differenced =
                (8.0 * (at(step) - at(-step)) - (at(2.0 * step) - at(-2.0 * step))) / (12.0 * step);
            worst = std::max(worst, std::fabs(s.thickness[static_cast<std::size_t>(j)] - differenced) / largest);
        }
    }
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const std::vector<BeamMillimetres> beams = randomBeams(count, 20261221);
    double sink = 0.0;
    std::vector<double> plain, asked;
    for (int round = 0; round < 7; ++round) {
        plain.push_back(secondsFor(beams, false, sink));
        asked.push_back(secondsFor(beams, true, sink));
    }
    std::sort(plain.begin(), plain.end());
    std::sort(asked.begin(), asked.end());
    const double p = plain[3], a = asked[3];
    std::printf("beams per round: %zu (checksum %.6g)\n", count, sink);
    std::printf("analysis, three modes:                %8.3f us a beam\n", 1e6 * p / static_cast<double>(count));
    std::printf("analysis, three modes, with slopes:   %8.3f us a beam\n", 1e6 * a / static_cast<double>(count));
    std::printf("ratio with / without:                 %8.3f\n", a / p);

    const BeamMillimetres example{1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}};
    std::printf("agreement with differences, example beam:      %.2e\n", disagreement(example));
    double worst = 0.0;
    std::vector<double> all;
    for (const BeamMillimetres& b : randomBeams(2000, 7)) all.push_back(disagreement(b));
    std::sort(all.begin(), all.end());
    worst = all.back();
    std::printf("agreement with differences, 2000 random beams: median %.2e, worst %.2e\n", all[all.size() / 2],
                worst);
    return 0;
}
