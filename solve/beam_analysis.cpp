#include "solve/beam_analysis.hpp"

#include <cmath>

#include "solve/eigrg.hpp"
#include "solve/leqlud.hpp"

namespace beam {

namespace {

constexpr double kMillimetresPerMetre = 1000.0;
constexpr double kElementCountDivisor = 8.0;
constexpr double kPivotTolerance = 1.0e-12;
constexpr int kNoBalancing = 1;
constexpr int kOrder = kReducedOrder; // N, order and leading dimension of the reduced system

} // namespace

void analyseBeam(const BeamMillimetres& beam, int modeCount, AnalysisWorkspace& workspace, BeamAnalysis& result)
{
    AnalysisWorkspace& w = workspace;

    // Millimetres to metres: a division, in the order L, b, H1 .. H8.
    const double length = beam.length / kMillimetresPerMetre;
    const double width = beam.width / kMillimetresPerMetre;
    Thicknesses thickness{};
    for (int j = 0; j < kElementCount; ++j) thickness[j] = beam.thickness[j] / kMillimetresPerMetre;

    const double pi = 4.0 * std::atan(1.0);

    // The beam model: element tables, global matrices, clamp at node 1.
    const double elementLength = length / kElementCountDivisor;
    fillElementTables(w.stiffnessTable, w.massTable);
    const SectionConstants section = sectionConstants(width, elementLength);
    assembleGlobal(w.stiffnessTable, w.massTable, thickness, section, w.stiffness, w.mass);
    reduceClampedEnd(w.stiffness, w.mass, w.dynamic, w.reducedMass);

    // Dynamic matrix: solve Mr X = Kr for all sixteen columns; X replaces Kr.
    result.luStatus = 0;
    double determinant = 1.0;
    leqlud(w.reducedMass.data(), kOrder, kOrder, w.dynamic.data(), kOrder, kOrder, determinant, w.pivots.data(),
           kPivotTolerance, result.luStatus);

    eigrg(w.dynamic.data(), kOrder, kOrder, kNoBalancing, result.realParts.data(), result.imagParts.data(),
          w.vectors.data(), w.work.data(), result.conditionCode);

    // A failed solve gives no frequencies: the modes keep their form with
    // NaN values.
    const bool solved = result.luStatus == 0 && result.conditionCode == 0;
    result.status = result.luStatus != 0        ? AnalysisStatus::singularMass
                    : result.conditionCode != 0 ? AnalysisStatus::noConvergence
                                                : AnalysisStatus::ok;

    // Mode loop: the lowest eigenpairs, lowest first.
    result.modeCount = modeCount < 1 ? 1 : modeCount > kMaxModeCount ? kMaxModeCount : modeCount;
    const std::span<int> positions(result.positions.data(), static_cast<std::size_t>(result.modeCount));
    lowestModePositions(result.realParts.data(), kOrder, positions);
    const double twoPi = pi + pi;
    for (std::int32_t ordinal = 1; ordinal <= result.modeCount; ++ordinal) {
        result.modes[ordinal - 1] = solved ? extractMode(ordinal, positions[ordinal - 1], result.realParts.data(),
                                                         w.vectors.data(), kOrder, twoPi)
                                           : unavailableMode(ordinal);
    }

    // Modes of a beam with a part that nothing holds are no results either.
    result.brokenModes = 0;
    if (solved) {
        result.brokenModes =
            brokenModes(std::span<const ModeResult>(result.modes.data(), positions.size()), positions,
                        result.realParts.data(), result.imagParts.data());
        if (result.brokenModes != 0) result.status = AnalysisStatus::brokenBeam;
    }
}

std::uint32_t brokenModes(std::span<const ModeResult> modes, std::span<const int> positions,
                          const double* realParts, const double* imagParts)
{
    std::uint32_t broken = 0;
    for (std::size_t k = 0; k < modes.size() && k < positions.size(); ++k) {
        const double eigenvalue = realParts[positions[k] - 1];
        // Written so that NaN fails every test: it is never greater than 0.
        bool sound = eigenvalue > 0.0 && std::isfinite(eigenvalue) && imagParts[positions[k] - 1] == 0.0 &&
                     std::isfinite(modes[k].frequency);
        for (const double deflection : modes[k].shape) sound = sound && std::isfinite(deflection);
        if (!sound) broken |= std::uint32_t{1} << k;
    }
    return broken;
}

} // namespace beam
