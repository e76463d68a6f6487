// The time of one analysis (analyseBeam) of the README's example beam, as the
// page's benchmark times it inside the browser: rounds of many analyses, the
// median of the rounds' time per analysis, in microseconds.
//
//   analysis_timer [analyses per round] [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "solve/beam_analysis.hpp"

int main(int argc, char** argv)
{
    const int perRound = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    if (perRound < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: analysis_timer [analyses per round] [rounds]\n");
        return 2;
    }
    const beam::BeamMillimetres example{1000.0, 50.0, {12.0, 12.0, 10.5, 10.0, 8.25, 8.0, 6.0, 5.0}};
    static beam::AnalysisWorkspace workspace;
    static beam::BeamAnalysis analysis;
    double sum = 0.0; // keeps the analyses from being left out
    std::vector<double> perAnalysis;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i) {
            beam::analyseBeam(example, beam::AnalysisSettings{}, workspace, analysis);
            sum += analysis.modes[0].frequency;
        }
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        perAnalysis.push_back(took.count() / perRound);
    }
    std::sort(perAnalysis.begin(), perAnalysis.end());
    std::printf("analyseBeam (native): %.2f us per analysis, median of %d rounds of %d (min %.2f, max %.2f; %g)\n",
                perAnalysis[perAnalysis.size() / 2], rounds, perRound, perAnalysis.front(), perAnalysis.back(),
                sum / (static_cast<double>(rounds) * perRound));
    return 0;
}
