#include "solve/beam_analysis.hpp"

#include <algorithm>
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

// An ordinary beam, against which the input to blame for a quantity beyond
// the range of a double is measured: steel, L 1 m (elements of 0.125 m), b 50
// mm, H 10 mm.
constexpr double kOrdinaryElementLength = 0.125;
constexpr double kOrdinaryWidth = 0.05;
constexpr double kOrdinaryThickness = 0.01;
constexpr double kOrdinaryElementMass = 7900.0 * kOrdinaryWidth * kOrdinaryElementLength * kOrdinaryThickness; // kg
constexpr double kOrdinaryTipLoad = 100.0; // N

// The quantities whose entries must be finite for an analysis to have a
// result: the matrices, and the static response to a tip load.
enum class Derived { stiffness, mass, dynamic, response };

// A tip mass of zero or more kilograms, finite.
bool tipMassIsSound(double tipMass) { return tipMass >= 0.0 && tipMass <= std::numeric_limits<double>::max(); }

// A tip load of zero or more newtons, finite.
bool tipLoadIsSound(double tipLoad) { return tipLoad >= 0.0 && tipLoad <= std::numeric_limits<double>::max(); }

// Whether the settings' inputs beyond the material are sound: the tip mass,
// Poisson's ratio for the shear-deformable theory, the tip load when a
// static response is asked for.
bool settingsAreSound(const AnalysisSettings& settings)
{
    return (settings.theory != BeamTheory::timoshenko || poissonRatioIsSound(settings.material.poissonRatio)) &&
           tipMassIsSound(settings.tipMass) && (!settings.staticLoad || tipLoadIsSound(settings.tipLoad));
}

bool allFinite(const double* values, std::size_t count)
{
    bool finite = true;
    for (std::size_t i = 0; i < count; ++i) finite = finite && std::isfinite(values[i]);
    return finite;
}

// The input to blame when `quantity` is beyond the range of a double, every
// input being a positive finite number. Element j's stiffness factor goes as
// E b h_j^3 / le^3, its mass factor as rho b le h_j, the dynamic matrix as
// their ratio, E h_j^2 / (rho le^4), and its share of the tip's deflection
// under the load as P le^3 / (E b h_j^3) (the stress, P L / (b h_j^2), moves
// with the same inputs the same way); in orders of magnitude against an
// ordinary beam, each input adds its exponent times its own orders. Of the
// element whose quantity lies farthest out, the input that adds the most is
// named (the first of equal ones).
int blamedInput(Derived quantity, double elementLength, double width, const Thicknesses& thickness,
                const Material& material, double tipMass, double tipLoad = 0.0)
{
    const auto orders = [](double value, double ordinary) { return std::log10(value) - std::log10(ordinary); };
    const double l = orders(elementLength, kOrdinaryElementLength);
    const double b = orders(width, kOrdinaryWidth);
    const double e = orders(youngsModulusPa(material), youngsModulusPa(kSteel));
    const double r = orders(material.densityKgM3, kSteel.densityKgM3);
    int blamed = kNoInput;
    double farthest = -std::numeric_limits<double>::infinity();
    for (int j = 0; j < kElementCount; ++j) {
        const double t = orders(thickness[j], kOrdinaryThickness);
        // The terms of the inputs that enter, in the inputs' order.
        std::array<double, kTipLoadInput + 1> terms;
        terms.fill(-std::numeric_limits<double>::infinity());
        const int h = kFirstThicknessInput + j;
        switch (quantity) {
        case Derived::stiffness:
            terms[kLengthInput] = -3.0 * l;
            terms[kWidthInput] = b;
            terms[static_cast<std::size_t>(h)] = 3.0 * t;
            terms[kModulusInput] = e;
            break;
        case Derived::mass:
            terms[kLengthInput] = l;
            terms[kWidthInput] = b;
            terms[static_cast<std::size_t>(h)] = t;
            terms[kDensityInput] = r;
            // The tip mass adds to the last entry, against an ordinary element's mass.
            if (tipMass > 0.0) terms[kTipMassInput] = orders(tipMass, kOrdinaryElementMass);
            break;
        case Derived::dynamic:
            terms[kLengthInput] = -4.0 * l;
            terms[static_cast<std::size_t>(h)] = 2.0 * t;
            terms[kModulusInput] = e;
            terms[kDensityInput] = -r;
            break;
        case Derived::response:
            terms[kLengthInput] = 3.0 * l;
            terms[kWidthInput] = -b;
            terms[static_cast<std::size_t>(h)] = -3.0 * t;
            terms[kModulusInput] = -e;
            terms[kTipLoadInput] = orders(tipLoad, kOrdinaryTipLoad);
            break;
        }
        double total = 0.0;
        for (const double term : terms) {
            if (term != -std::numeric_limits<double>::infinity()) total += term;
        }
        if (!(total > farthest) && blamed != kNoInput) continue;
        farthest = total;
        blamed = static_cast<int>(std::max_element(terms.begin(), terms.end()) - terms.begin());
    }
    return blamed;
}

// The input whose slope is not finite, in the inputs' order (a segment's
// mass slope counts for its thickness); kNoInput when every slope is.
int slopeInput(const ModeSensitivity& s)
{
    if (!std::isfinite(s.length)) return kLengthInput;
    if (!std::isfinite(s.width)) return kWidthInput;
    for (int j = 0; j < kElementCount; ++j) {
        const auto k = static_cast<std::size_t>(j);
        if (!std::isfinite(s.thickness[k]) || !std::isfinite(s.segmentMass[k])) return kFirstThicknessInput + j;
    }
    if (!std::isfinite(s.modulus)) return kModulusInput;
    if (!std::isfinite(s.density)) return kDensityInput;
    if (!std::isfinite(s.tipMass)) return kTipMassInput;
    return kNoInput;
}

constexpr std::array<TheoryName, 2> kTheoryNames{{
    {BeamTheory::eulerBernoulli, "euler-bernoulli", "bending alone: no shear deformation, no rotary inertia"},
    {BeamTheory::timoshenko, "timoshenko", "bending with shear deformation and rotary inertia"},
}};

constexpr double kStressFactor = 6.0; // sigma = 6 M / (b H^2) at the surface of a rectangle
constexpr int kTipDeflection = kReducedOrder - 1; // reduced degree of freedom 15, 1-based

// The static response to the tip load P: Kr u = P e_15 solved with leqlud on
// a copy of Kr (order 16, one right-hand side, no determinant, a pivot
// tolerance relative to the size of Kr: its entries scale as E b h^3 / le^3),
// then the stress at each segment's clamped end. The pivots array is free
// again once the dynamic matrix is formed. `beyondRange` tells a response
// that left the range of a double (a load of 1e308 N: its moment) from one
// that has no usable pivot.
StaticResponse noStaticResponse()
{
    constexpr double kNoResult = std::numeric_limits<double>::quiet_NaN();
    StaticResponse response{kNoResult, kNoResult, 0, {}, {}};
    response.segmentStress.fill(kNoResult);
    response.deflectionSlope.fill(kNoResult);
    return response;
}

StaticResponse staticResponse(const BeamMillimetres& beam, double tipLoad, ReducedMatrix& loadedStiffness,
                              std::array<double, kReducedOrder>& load, std::array<int, kReducedOrder>& pivots,
                              bool& beyondRange)
{
    StaticResponse response = noStaticResponse();
    beyondRange = false;
    if (!tipLoadIsSound(tipLoad)) return response;
    // A load of -0 N is no load: neither the deflection nor a stress has a sign.
    if (tipLoad == 0.0) tipLoad = 0.0;

    load.fill(0.0);
    load[kTipDeflection - 1] = tipLoad;
    const double norm = oneNorm(loadedStiffness.data(), kOrder, kOrder);
    if (!(norm > 0.0 && norm <= std::numeric_limits<double>::max())) return response;
    int status = 0;
    double determinant = 0.0;
    leqlud(loadedStiffness.data(), kOrder, kOrder, load.data(), kOrder, 1, determinant, pivots.data(),
           kPivotTolerance * norm, status);
    const double deflection = load[kTipDeflection - 1] * kMillimetresPerMetre;
    if (status != 0) return response;
    if (!std::isfinite(deflection)) {
        beyondRange = true;
        return response;
    }
    // Without a load the eliminations leave -0: no deflection has a sign.
    response.tipDeflection = deflection == 0.0 ? 0.0 : deflection;

    // M = P (L - (j - 1) le) at the clamped end of segment j, in N mm from the
    // millimetres as given, so that sigma = 6 M / (b H^2) comes out in MPa
    // (N/mm^2) with no conversion to round: 6 x 100 N x 1000 mm / (50 x 10^2
    // mm^3) is 120 MPa exactly.
    response.maxStress = -1.0;
    for (int j = 1; j <= kElementCount; ++j) {
        const double stress =
            bendingStress(beam.length, beam.width, beam.thickness[static_cast<std::size_t>(j - 1)], j, tipLoad);
        response.segmentStress[j - 1] = stress;
        if (stress > response.maxStress) {
            response.maxStress = stress;
            response.maxStressSegment = j;
        }
    }
    if (!std::isfinite(response.maxStress)) {
        beyondRange = true;
        response = noStaticResponse();
    }
    return response;
}

} // namespace

std::span<const TheoryName> theoryNames() { return kTheoryNames; }

double bendingStress(double lengthMm, double widthMm, double thicknessMm, int segment, double tipLoad)
{
    const double elementLength = lengthMm / kElementCountDivisor;
    const double moment = tipLoad * (lengthMm - static_cast<double>(segment - 1) * elementLength);
    return kStressFactor * moment / ((widthMm * thicknessMm) * thicknessMm);
}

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

namespace {

// The beam's model up to its dynamic matrix, as every analysis forms it.
struct FormedModel : BeamModel {
    double mass = 0.0;          // kg
    int luStatus = 0;           // leqlud's
    double dynamicNorm = 0.0;   // ||D||_1, taken before eigrg destroys D
    int rangeInput = kNoInput;  // the input to blame for a quantity beyond the range of a double
};

// From the millimetre values to D = Mr^-1 Kr in w.dynamic (with Kr kept in
// w.loadedStiffness for a static load), and whether a quantity on the way
// left the range of a double.
void formDynamicMatrix(const BeamMillimetres& beam, const AnalysisSettings& settings, AnalysisWorkspace& w,
                       FormedModel& m)
{
    static_cast<BeamModel&>(m) = formReducedMatrices(beam, settings, w);
    if (settings.staticLoad) w.loadedStiffness = w.dynamic; // Kr, before leqlud replaces it

    // The mass of the beam, element by element from the clamp.
    m.mass = 0.0;
    for (const double h : m.thickness) m.mass += elementFactors(h, m.section).mass;

    // A beam whose matrices or mass are beyond the range of a double, every
    // dimension sound (a width of 1e308 mm), has no result either.
    m.rangeInput = kNoInput;
    if (!allFinite(w.stiffness.data(), w.stiffness.size())) {
        m.rangeInput =
            blamedInput(Derived::stiffness, m.elementLength, m.width, m.thickness, settings.material, settings.tipMass);
    } else if (!allFinite(w.mass.data(), w.mass.size()) || !std::isfinite(m.mass)) {
        m.rangeInput =
            blamedInput(Derived::mass, m.elementLength, m.width, m.thickness, settings.material, settings.tipMass);
    }

    // Dynamic matrix: solve Mr X = Kr for all sixteen columns; X replaces Kr.
    m.luStatus = 0;
    double determinant = 1.0;
    leqlud(w.reducedMass.data(), kOrder, kOrder, w.dynamic.data(), kOrder, kOrder, determinant, w.pivots.data(),
           kPivotTolerance, m.luStatus);
    m.dynamicNorm = oneNorm(w.dynamic.data(), kOrder, kOrder);
    if (m.rangeInput == kNoInput && m.luStatus == 0 && !std::isfinite(m.dynamicNorm)) {
        m.rangeInput =
            blamedInput(Derived::dynamic, m.elementLength, m.width, m.thickness, settings.material, settings.tipMass);
    }
}

} // namespace

BeamModel formReducedMatrices(const BeamMillimetres& beam, const AnalysisSettings& settings,
                              AnalysisWorkspace& workspace)
{
    AnalysisWorkspace& w = workspace;
    BeamModel m{};

    // Millimetres to metres: a division, in the order L, b, H1 .. H8.
    m.length = beam.length / kMillimetresPerMetre;
    m.width = beam.width / kMillimetresPerMetre;
    for (int j = 0; j < kElementCount; ++j) m.thickness[j] = beam.thickness[j] / kMillimetresPerMetre;

    // The beam model: element tables, global matrices, clamp at node 1.
    m.elementLength = m.length / kElementCountDivisor;
    fillElementTables(w.stiffnessTable, w.massTable);
    m.section = sectionConstants(m.width, m.elementLength, settings.material);
    m.shearDeformable = settings.theory == BeamTheory::timoshenko;
    m.shear = shearConstants(m.elementLength, settings.material.poissonRatio);
    if (m.shearDeformable) {
        assembleTimoshenko(m.thickness, m.section, m.shear, w.stiffness, w.mass);
    } else {
        assembleGlobal(w.stiffnessTable, w.massTable, m.thickness, m.section, w.stiffness, w.mass);
    }
    // A point mass at the tip's deflection; without one the matrix keeps its bits.
    if (settings.tipMass != 0.0) at(w.mass.data(), kGlobalOrder, kGlobalOrder - 1, kGlobalOrder - 1) += settings.tipMass;
    reduceClampedEnd(w.stiffness, w.mass, w.dynamic, w.reducedMass);
    return m;
}

int outOfRangeInput(const BeamMillimetres& beam, const AnalysisSettings& settings, AnalysisWorkspace& workspace)
{
    AnalysisWorkspace& w = workspace;
    FormedModel model;
    formDynamicMatrix(beam, settings, w, model);
    // The largest double stands for a typed value beyond the range of a
    // double: out of range itself.
    const auto largest = [](double value) { return std::fabs(value) == std::numeric_limits<double>::max(); };
    if (largest(beam.length)) return kLengthInput;
    if (largest(beam.width)) return kWidthInput;
    for (int j = 0; j < kElementCount; ++j) {
        if (largest(beam.thickness[static_cast<std::size_t>(j)])) return kFirstThicknessInput + j;
    }
    const bool sound = dimensionsArePositive(model.length, model.width, model.thickness) &&
                       materialIsSound(settings.material) && settingsAreSound(settings);
    if (!sound) return kNoInput;
    if (model.rangeInput != kNoInput || !settings.staticLoad) return model.rangeInput;
    bool beyondRange = false;
    staticResponse(beam, settings.tipLoad, w.loadedStiffness, w.load, w.pivots, beyondRange);
    return beyondRange ? blamedInput(Derived::response, model.elementLength, model.width, model.thickness,
                                     settings.material, settings.tipMass, settings.tipLoad)
                       : kNoInput;
}

int failedAnalysisInput(const BeamMillimetres& beam, const AnalysisSettings& settings, const BeamAnalysis& analysis,
                        AnalysisWorkspace& workspace, BeamAnalysis& trial)
{
    if (analysis.status == AnalysisStatus::ok) return kNoInput;
    if (analysis.brokenCause == BrokenCause::dimension) return analysis.rangeInput;
    // Each input in the place of an ordinary beam's value, alone; the
    // analysis of the modes only (no slopes, no static response), since
    // what fails here is the modes.
    struct Trial {
        int input;
        bool ordinary;
        void (*toOrdinary)(AnalysisSettings& settings);
    };
    const Trial trials[] = {
        {kModulusInput, settings.material.modulusGpa == kSteel.modulusGpa,
         [](AnalysisSettings& s) { s.material.modulusGpa = kSteel.modulusGpa; }},
        {kDensityInput, settings.material.densityKgM3 == kSteel.densityKgM3,
         [](AnalysisSettings& s) { s.material.densityKgM3 = kSteel.densityKgM3; }},
        {kTipMassInput, settings.tipMass == 0.0, [](AnalysisSettings& s) { s.tipMass = 0.0; }},
    };
    for (const Trial& t : trials) {
        if (t.ordinary) continue; // what an ordinary beam has is not to blame
        AnalysisSettings ordinary = settings;
        ordinary.sensitivities = false;
        ordinary.staticLoad = false;
        t.toOrdinary(ordinary);
        analyseBeam(beam, ordinary, workspace, trial);
        if (trial.status == AnalysisStatus::ok) return t.input;
    }
    return kNoInput;
}

bool triedInputsAreOrdinary(const AnalysisSettings& settings)
{
    return settings.material.modulusGpa == kSteel.modulusGpa && settings.material.densityKgM3 == kSteel.densityKgM3 &&
           settings.tipMass == 0.0;
}

void analyseBeam(const BeamMillimetres& beam, const AnalysisSettings& settings, AnalysisWorkspace& workspace,
                 BeamAnalysis& result)
{
    AnalysisWorkspace& w = workspace;
    FormedModel model;
    formDynamicMatrix(beam, settings, w, model);
    const double length = model.length;
    const double width = model.width;
    const Thicknesses& thickness = model.thickness;
    const SectionConstants& section = model.section;
    const bool shearDeformable = model.shearDeformable;
    const ShearConstants& shear = model.shear;
    const int rangeInput = model.rangeInput;
    result.mass = model.mass;
    result.luStatus = model.luStatus;

    const double pi = 4.0 * std::atan(1.0);

    // The rounding level of D.
    result.negligibleEigenvalue = kNegligibleMultiple * std::numeric_limits<double>::epsilon() * model.dynamicNorm;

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
    result.rangeInput = kNoInput;
    const std::uint32_t allModes =
        result.modeCount >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << result.modeCount) - 1;
    const bool sound = dimensionsArePositive(length, width, thickness) && !beyondRange(beam) &&
                       materialIsSound(settings.material) && settingsAreSound(settings);
    if (!sound || rangeInput != kNoInput) {
        result.brokenModes = allModes;
        result.brokenCause = BrokenCause::dimension;
        result.rangeInput = sound ? rangeInput : kNoInput;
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
        // A slope beyond the range of a double (E of 1e-172 GPa) leaves no
        // result of the beam: its slopes too are none.
        for (int k = 0; k < result.modeCount && result.brokenCause != BrokenCause::dimension; ++k) {
            if ((result.brokenModes >> k & 1U) != 0 || !solved) continue;
            const int input = slopeInput(result.sensitivities[static_cast<std::size_t>(k)]);
            if (input == kNoInput) continue;
            result.brokenModes = allModes;
            result.brokenCause = BrokenCause::dimension;
            result.rangeInput = input;
            result.status = AnalysisStatus::brokenBeam;
            for (int m = 0; m < result.modeCount; ++m) result.sensitivities[static_cast<std::size_t>(m)] = unavailableSensitivity();
        }
    }

    if (settings.staticLoad) {
        bool beyondRange = false;
        result.loaded = result.brokenCause == BrokenCause::dimension
                            ? noStaticResponse()
                            : staticResponse(beam, settings.tipLoad, w.loadedStiffness, w.load, w.pivots, beyondRange);
        // A response beyond the range of a double (a load of 1e308 N) of a
        // beam whose modes are results: the beam has no result either, as
        // when its matrices leave the range, with the input that drives the
        // response named.
        if (result.status == AnalysisStatus::ok && beyondRange) {
            result.brokenModes = allModes;
            result.brokenCause = BrokenCause::dimension;
            result.rangeInput = blamedInput(Derived::response, model.elementLength, model.width, model.thickness,
                                            settings.material, settings.tipMass, settings.tipLoad);
            result.status = AnalysisStatus::brokenBeam;
            for (int m = 0; m < result.modeCount && settings.sensitivities; ++m) {
                result.sensitivities[static_cast<std::size_t>(m)] = unavailableSensitivity();
            }
        }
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
