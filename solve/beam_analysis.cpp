#include "solve/beam_analysis.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/dense_matrix.hpp"
#include "solve/eigrg.hpp"
#include "solve/leqlud.hpp"

namespace beam {

namespace {

constexpr double kMillimetresPerMetre = 1000.0;
constexpr double kElementCountDivisor = 8.0;
constexpr double kPivotTolerance = 1.0e-12;
constexpr int kNoBalancing = 1;
constexpr int kOrder = kReducedOrder; // N, order and leading dimension of the reduced system

// An eigenvalue at or below kNegligibleMultiple * epsilon * ||D||_1 cannot be
// told from zero at the precision of the dynamic matrix D: the Householder
// reduction and the QR steps give the eigenvalues of a matrix within a small
// multiple of n * epsilon * ||D|| of D, and D's eigenvalues are those of the
// symmetric pencil (Kr, Mr), so a zero eigenvalue comes out anywhere in that
// band, of either sign. A beam with a part nothing holds has two exact zeros;
// over twenty thousand such beams (thickness ratios up to 120 : 1, lengths
// 100 to 3000 mm, widths 5 to 200 mm) they came out below 3e-16 ||D||_1
// (1.4 epsilon), while the lowest eigenvalue of every sound beam of that
// range stayed above 9e-14 ||D||_1 (400 epsilon). 16 epsilon (3.6e-15) lies
// between with more than a tenfold margin on each side, and within the
// n * epsilon that the rounding analysis allows for order 16.
constexpr double kNegligibleMultiple = 16.0;

constexpr std::array<TheoryName, 2> kTheoryNames{{
    {BeamTheory::eulerBernoulli, "euler-bernoulli", "bending alone: no shear deformation, no rotary inertia"},
    {BeamTheory::timoshenko, "timoshenko", "bending with shear deformation and rotary inertia"},
}};

constexpr double kPascalsPerMegapascal = 1.0e6;
constexpr double kStressFactor = 6.0; // sigma = 6 M / (b H^2) at the surface of a rectangle
constexpr int kTipDeflection = kReducedOrder - 1; // reduced degree of freedom 15, 1-based

// The static response to the tip load P: Kr u = P e_15 solved with leqlud on
// a copy of Kr (order 16, one right-hand side, no determinant, a pivot
// tolerance relative to the size of Kr: its entries scale as E b h^3 / le^3),
// then the stress at each segment's clamped end. The pivots array is free
// again once the dynamic matrix is formed.
StaticResponse noStaticResponse()
{
    constexpr double kNoResult = std::numeric_limits<double>::quiet_NaN();
    StaticResponse response{kNoResult, kNoResult, 0, {}, {}};
    response.segmentStress.fill(kNoResult);
    response.deflectionSlope.fill(kNoResult);
    return response;
}

StaticResponse staticResponse(double length, double width, const Thicknesses& thickness, double tipLoad,
                              ReducedMatrix& loadedStiffness, std::array<double, kReducedOrder>& load,
                              std::array<int, kReducedOrder>& pivots)
{
    StaticResponse response = noStaticResponse();
    if (!(tipLoad >= 0.0 && tipLoad <= std::numeric_limits<double>::max())) return response;

    load.fill(0.0);
    load[kTipDeflection - 1] = tipLoad;
    const double norm = oneNorm(loadedStiffness.data(), kOrder, kOrder);
    if (!(norm > 0.0 && norm <= std::numeric_limits<double>::max())) return response;
    int status = 0;
    double determinant = 0.0;
    leqlud(loadedStiffness.data(), kOrder, kOrder, load.data(), kOrder, 1, determinant, pivots.data(),
           kPivotTolerance * norm, status);
    const double deflection = load[kTipDeflection - 1] * kMillimetresPerMetre;
    if (status != 0 || !std::isfinite(deflection)) return response;
    // Without a load the eliminations leave -0: no deflection has a sign.
    response.tipDeflection = deflection == 0.0 ? 0.0 : deflection;

    // M = P (L - (j - 1) le) at the clamped end of segment j.
    const double elementLength = length / kElementCountDivisor;
    response.maxStress = -1.0;
    for (int j = 1; j <= kElementCount; ++j) {
        const double h = thickness[j - 1];
        const double moment = tipLoad * (length - static_cast<double>(j - 1) * elementLength);
        const double stress = kStressFactor * moment / ((width * h) * h) / kPascalsPerMegapascal;
        response.segmentStress[j - 1] = stress;
        if (stress > response.maxStress) {
            response.maxStress = stress;
            response.maxStressSegment = j;
        }
    }
    if (!std::isfinite(response.maxStress)) response = noStaticResponse();
    return response;
}

} // namespace

std::span<const TheoryName> theoryNames() { return kTheoryNames; }

std::string_view theoryWord(BeamTheory theory)
{
    for (const TheoryName& name : kTheoryNames) {
        if (name.theory == theory) return name.word;
    }
    return "";
}

const TheoryName* findTheory(std::string_view word)
{
    for (const TheoryName& name : kTheoryNames) {
        if (name.word == word) return &name;
    }
    return nullptr;
}

void analyseBeam(const BeamMillimetres& beam, const AnalysisSettings& settings, AnalysisWorkspace& workspace,
                 BeamAnalysis& result)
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
    const SectionConstants section = sectionConstants(width, elementLength, settings.material);
    const bool shearDeformable = settings.theory == BeamTheory::timoshenko;
    const ShearConstants shear = shearConstants(elementLength, settings.material.poissonRatio);
    if (shearDeformable) {
        assembleTimoshenko(thickness, section, shear, w.stiffness, w.mass);
    } else {
        assembleGlobal(w.stiffnessTable, w.massTable, thickness, section, w.stiffness, w.mass);
    }
    // A point mass at the tip's deflection; without one the matrix keeps its bits.
    if (settings.tipMass != 0.0) at(w.mass.data(), kGlobalOrder, kGlobalOrder - 1, kGlobalOrder - 1) += settings.tipMass;
    reduceClampedEnd(w.stiffness, w.mass, w.dynamic, w.reducedMass);
    if (settings.staticLoad) w.loadedStiffness = w.dynamic; // Kr, before leqlud replaces it

    // The mass of the beam, element by element from the clamp.
    result.mass = 0.0;
    for (const double h : thickness) result.mass += elementFactors(h, section).mass;

    // Dynamic matrix: solve Mr X = Kr for all sixteen columns; X replaces Kr.
    result.luStatus = 0;
    double determinant = 1.0;
    leqlud(w.reducedMass.data(), kOrder, kOrder, w.dynamic.data(), kOrder, kOrder, determinant, w.pivots.data(),
           kPivotTolerance, result.luStatus);

    // The rounding level of D, taken before eigrg destroys it.
    result.negligibleEigenvalue =
        kNegligibleMultiple * std::numeric_limits<double>::epsilon() * oneNorm(w.dynamic.data(), kOrder, kOrder);

    eigrg(w.dynamic.data(), kOrder, kOrder, kNoBalancing, result.realParts.data(), result.imagParts.data(),
          w.vectors.data(), w.work.data(), result.conditionCode);

    // A failed solve gives no frequencies: the modes keep their form with
    // NaN values.
    const bool solved = result.luStatus == 0 && result.conditionCode == 0;
    result.status = result.luStatus != 0        ? AnalysisStatus::singularMass
                    : result.conditionCode != 0 ? AnalysisStatus::noConvergence
                                                : AnalysisStatus::ok;

    // Mode loop: the lowest eigenpairs, lowest first.
    const int modeCount = settings.modeCount;
    result.modeCount = modeCount < 1 ? 1 : modeCount > kMaxModeCount ? kMaxModeCount : modeCount;
    const std::span<int> positions(result.positions.data(), static_cast<std::size_t>(result.modeCount));
    lowestModePositions(result.realParts.data(), kOrder, positions);
    const double twoPi = pi + pi;
    for (std::int32_t ordinal = 1; ordinal <= result.modeCount; ++ordinal) {
        result.modes[ordinal - 1] = solved ? extractMode(ordinal, positions[ordinal - 1], result.realParts.data(),
                                                         w.vectors.data(), kOrder, twoPi)
                                           : unavailableMode(ordinal);
    }

    // A beam that is not a beam has no result, whatever came of the
    // arithmetic; modes of a beam with a part that nothing holds are no
    // results either.
    result.brokenModes = 0;
    result.brokenCause = BrokenCause::none;
    if (!dimensionsArePositive(length, width, thickness) || beyondRange(beam) ||
        !materialIsSound(settings.material) ||
        (shearDeformable && !poissonRatioIsSound(settings.material.poissonRatio)) ||
        !(settings.tipMass >= 0.0 && settings.tipMass <= std::numeric_limits<double>::max())) {
        result.brokenModes = result.modeCount >= 32 ? ~std::uint32_t{0}
                                                     : (std::uint32_t{1} << result.modeCount) - 1;
        result.brokenCause = BrokenCause::dimension;
        result.status = AnalysisStatus::brokenBeam;
    } else if (solved) {
        result.brokenModes =
            brokenModes(std::span<const ModeResult>(result.modes.data(), positions.size()), positions,
                        result.realParts.data(), result.imagParts.data(), result.negligibleEigenvalue);
        if (result.brokenModes != 0) {
            result.brokenCause = BrokenCause::modes;
            result.status = AnalysisStatus::brokenBeam;
        }
    }

    if (settings.sensitivities) {
        const SlopeScales scales{beam.length, beam.width, settings.material, settings.tipMass};
        for (int k = 0; k < result.modeCount; ++k) {
            const bool noResult = !solved || (result.brokenModes >> k & 1U) != 0;
            const int position = positions[static_cast<std::size_t>(k)];
            const double lambda = result.realParts[position - 1];
            const double frequency = result.modes[static_cast<std::size_t>(k)].frequency;
            const double* phi = w.vectors.data() + static_cast<std::ptrdiff_t>(position - 1) * kOrder;
            result.sensitivities[static_cast<std::size_t>(k)] =
                noResult          ? unavailableSensitivity()
                : shearDeformable ? timoshenkoModeSensitivity(thickness, section, shear, scales, lambda, frequency, phi)
                                  : modeSensitivity(w.stiffnessTable, w.massTable, thickness, section, scales, lambda,
                                                    frequency, phi);
        }
    }

    if (settings.staticLoad) {
        result.loaded = result.brokenCause == BrokenCause::dimension
                            ? noStaticResponse()
                            : staticResponse(length, width, thickness, settings.tipLoad, w.loadedStiffness, w.load,
                                             w.pivots);
        if (settings.sensitivities && std::isfinite(result.loaded.tipDeflection)) {
            deflectionSlopes(shearDeformable, w.stiffnessTable, thickness, section, shear, w.load.data(),
                             settings.tipLoad, result.loaded.deflectionSlope);
        }
    }
}

std::uint32_t brokenModes(std::span<const ModeResult> modes, std::span<const int> positions,
                          const double* realParts, const double* imagParts, double negligible)
{
    std::uint32_t broken = 0;
    for (std::size_t k = 0; k < modes.size() && k < positions.size(); ++k) {
        const double eigenvalue = realParts[positions[k] - 1];
        // Written so that NaN fails every test: it is never greater than a
        // bound, nor is anything greater than a NaN bound.
        bool sound = eigenvalue > 0.0 && eigenvalue > negligible && std::isfinite(eigenvalue) &&
                     imagParts[positions[k] - 1] == 0.0 && std::isfinite(modes[k].frequency);
        for (const double deflection : modes[k].shape) sound = sound && std::isfinite(deflection);
        if (!sound) broken |= std::uint32_t{1} << k;
    }
    return broken;
}

bool dimensionsArePositive(double length, double width, const Thicknesses& thickness)
{
    bool all = positiveFinite(length) && positiveFinite(width);
    for (const double h : thickness) all = all && positiveFinite(h);
    return all;
}

bool beyondRange(const BeamMillimetres& beam)
{
    const auto largest = [](double value) { return std::fabs(value) == std::numeric_limits<double>::max(); };
    bool any = largest(beam.length) || largest(beam.width);
    for (const double h : beam.thickness) any = any || largest(h);
    return any;
}

std::string_view statusWord(AnalysisStatus status)
{
    switch (status) {
    case AnalysisStatus::ok: return "ok";
    case AnalysisStatus::singularMass: return "singular-mass";
    case AnalysisStatus::noConvergence: return "no-convergence";
    case AnalysisStatus::brokenBeam: return "broken-beam";
    }
    return "";
}

double oneNorm(const double* a, int lda, int n)
{
    double norm = 0.0;
    for (int col = 1; col <= n; ++col) {
        double sum = 0.0;
        for (int row = 1; row <= n; ++row) sum += std::fabs(at(a, lda, row, col));
        // A NaN column makes the norm NaN: max() would pass it over.
        if (sum > norm || std::isnan(sum)) norm = sum;
    }
    return norm;
}

} // namespace beam
