// The shear-deformable theory: how close one element per segment comes to
// the exact Timoshenko cantilever, and what the theory, the check of the
// bending model and the tip load cost one analysis.
//
//   theory_bench [beams]
//
// Accuracy: uniform steel cantilevers (1000 x 40 mm) at L / H = 2 .. 100
// against the roots of Huang's frequency equation, stepped ones against
// transfer matrices (tests/timoshenko_reference.cpp, written apart from the
// model), per mode; and the shear-deformable against the bending model at
// L / H >= 100. Cost: `beams` random beams (L 300-3000 mm, b 10-200 mm,
// H 2-30 mm, a fixed seed) analysed for three modes at one thread, in seven
// alternating rounds of each contender; the median round, and its ratio to
// the bending model's.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/random_beams.hpp"
#include "solve/beam_analysis.hpp"
#include "solve/slenderness.hpp"
#include "tests/timoshenko_reference.hpp"

namespace {

using namespace beam;

UniformTimoshenko section(double b, double h) { return rectangularSection(b, h, kSteel); }

BeamAnalysis analysed(const BeamMillimetres& beam, BeamTheory theory)
{
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    analyseBeam(beam, AnalysisSettings{.modeCount = 3, .theory = theory}, workspace, result);
    return result;
}

void accuracy()
{
    std::printf("uniform steel cantilever 1000 x 40 mm, shear-deformable model against Huang's equation, %%\n");
    std::printf("%8s %10s %10s %10s\n", "L/H", "f1", "f2", "f3");
    for (const double ratio : {2.0, 3.0, 4.0, 5.0, 10.0, 20.0, 100.0}) {
        BeamMillimetres beam{1000, 40, {}};
        beam.thickness.fill(1000 / ratio);
        UniformTimoshenko exact = section(0.04, 1.0 / ratio);
        exact.length = 1.0;
        const std::vector<double> f = huangFrequencies(exact, 3);
        const BeamAnalysis result = analysed(beam, BeamTheory::timoshenko);
        std::printf("%8g", ratio);
        for (int k = 0; k < 3; ++k) std::printf(" %+10.4f", 100.0 * (result.modes[k].frequency / f[k] - 1.0));
        std::printf("\n");
    }

    std::printf("\nstepped steel cantilevers, shear-deformable model against transfer matrices, %%\n");
    const BeamMillimetres stepped[] = {{200, 30, {40, 36, 32, 28, 24, 20, 16, 12}},
                                       {300, 20, {10, 10, 30, 30, 30, 30, 10, 10}},
                                       {1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}}};
    for (const BeamMillimetres& beam : stepped) {
        SteppedTimoshenko reference;
        reference.length = beam.length / 1000.0;
        for (const double h : beam.thickness) reference.segments.push_back(section(beam.width / 1000.0, h / 1000.0));
        const std::vector<double> f = transferFrequencies(reference, 3);
        const BeamAnalysis result = analysed(beam, BeamTheory::timoshenko);
        std::printf("L %g, H %g .. %g:", beam.length, beam.thickness[0], beam.thickness[7]);
        for (int k = 0; k < 3; ++k) std::printf(" %+10.4f", 100.0 * (result.modes[k].frequency / f[k] - 1.0));
        std::printf("\n");
    }

    std::printf("\nshear-deformable against bending model at L/H >= 100, %%\n");
    for (const double ratio : {100.0, 200.0, 1000.0}) {
        BeamMillimetres beam{1000, 40, {}};
        beam.thickness.fill(1000 / ratio);
        const BeamAnalysis bending = analysed(beam, BeamTheory::eulerBernoulli);
        const BeamAnalysis shear = analysed(beam, BeamTheory::timoshenko);
        std::printf("%8g", ratio);
        for (int k = 0; k < 3; ++k) {
            std::printf(" %+10.4f", 100.0 * (shear.modes[k].frequency / bending.modes[k].frequency - 1.0));
        }
        std::printf("\n");
    }
}

enum class Contender { bending, shear, bendingChecked, bendingCounted, bendingLoaded };

double secondsFor(const std::vector<BeamMillimetres>& beams, Contender contender, double& sink)
{
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    BeamAnalysis shear;
    AnalysisSettings settings{.modeCount = 3};
    if (contender == Contender::shear) settings.theory = BeamTheory::timoshenko;
    if (contender == Contender::bendingLoaded) {
        settings.staticLoad = true;
        settings.tipLoad = 100.0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (const BeamMillimetres& b : beams) {
        analyseBeam(b, settings, workspace, result);
        sink += result.modes[0].frequency;
        if (contender == Contender::bendingChecked) {
            sink += checkBendingModel(b, settings, result, workspace, shear).difference[0];
        }
        if (contender == Contender::bendingCounted) {
            sink += static_cast<double>(modesBeyondBendingModel(b, settings, result, workspace));
        }
        if (contender == Contender::bendingLoaded) sink += result.loaded.tipDeflection;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void cost(std::size_t count)
{
    const std::vector<BeamMillimetres> beams = randomBeams(count, 20261224);
    const Contender contenders[] = {Contender::bending, Contender::shear, Contender::bendingChecked,
                                    Contender::bendingCounted, Contender::bendingLoaded};
    const char* names[] = {"euler-bernoulli", "timoshenko", "euler-bernoulli + check by analysis",
                           "euler-bernoulli + check by counts", "euler-bernoulli + tip load"};
    constexpr int kContenders = 5;
    std::array<std::vector<double>, kContenders> rounds;
    double sink = 0.0;
    for (int round = 0; round < 7; ++round) {
        for (int c = 0; c < kContenders; ++c) {
            rounds[static_cast<std::size_t>(c)].push_back(secondsFor(beams, contenders[c], sink));
        }
    }
    std::printf("\n%zu random beams, three modes, one thread (median of 7 rounds)\n", count);
    std::array<double, kContenders> median{};
    for (int c = 0; c < kContenders; ++c) {
        std::vector<double>& r = rounds[static_cast<std::size_t>(c)];
        std::sort(r.begin(), r.end());
        median[static_cast<std::size_t>(c)] = r[3];
        std::printf("%-28s %8.3f us/analysis  %5.2f x\n", names[c], 1e6 * r[3] / static_cast<double>(count),
                    r[3] / median[0]);
    }
    if (sink == 1.0) std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    accuracy();
    cost(count);
    return 0;
}
