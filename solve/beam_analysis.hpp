#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/assembly.hpp"
#include "model/element_tables.hpp"
#include "model/material.hpp"
#include "solve/frequency_sensitivity.hpp"
#include "solve/mode_loop.hpp"

namespace beam {

// The most modes one analysis reports: every eigenpair of the reduced system.
inline constexpr int kMaxModeCount = kReducedOrder;

// The beam in millimetres, as typed or read: length L, width b, thicknesses
// H1 .. H8 of elements 1 .. 8 (element 1 at the clamp).
struct BeamMillimetres {
    double length = 0.0;
    double width = 0.0;
    std::array<double, kElementCount> thickness{};
};

// The beam theory the elements follow. Bending (Euler-Bernoulli) is
// beamvib's own model: plane sections stay normal to the axis, so neither
// shear deformation nor rotary inertia enters. The shear-deformable
// (Timoshenko) theory adds both, element by element (model/timoshenko_element.hpp).
enum class BeamTheory { eulerBernoulli, timoshenko };

// A theory with the word every front end knows it by.
struct TheoryName {
    BeamTheory theory;
    std::string_view word;        // "euler-bernoulli", "timoshenko"
    std::string_view description; // what the theory leaves in or out
};

// Both theories, the default first.
std::span<const TheoryName> theoryNames();

// The word of a theory, and the theory of a word (nullptr when there is none).
std::string_view theoryWord(BeamTheory theory);
const TheoryName* findTheory(std::string_view word);

// What an analysis depends on besides the beam. A new parameter of the
// analysis is a field here, read where it is used.
struct AnalysisSettings {
    int modeCount = kReportedModeCount; // how many of the lowest modes to report, 1 .. 16
    Material material = kSteel;
    bool sensitivities = false; // then BeamAnalysis::sensitivities of each reported mode
    BeamTheory theory = BeamTheory::eulerBernoulli;
    bool staticLoad = false; // then BeamAnalysis::loaded, the response to tipLoad
    double tipLoad = 0.0;    // N, perpendicular to the beam at its free end; 0 or more
    double tipMass = 0.0;    // kg, a point mass at the free end (a sensor, a bracket); 0 or more
};

// The static response to the tip load: the tip's deflection from the
// stiffness matrix of the analysis, and the largest bending stress at the
// surface, sigma = 6 M / (b H^2), over the segments, where M = P (L - x) is
// largest at each segment's clamped end. NaN (and segment 0) when the beam
// has no sound dimensions, the load is no number of zero or more, the
// stiffness matrix has no usable pivot, or the deflection or a stress is
// beyond the range of a double (the beam is then broken, see
// BeamAnalysis::rangeInput).
struct StaticResponse {
    double tipDeflection = 0.0; // mm, in the direction of the load
    double maxStress = 0.0;     // MPa
    int maxStressSegment = 0;   // 1 .. 8, the first of equal stresses
    std::array<double, kElementCount> segmentStress{}; // MPa, at each segment's clamped end
    // With settings.sensitivities: d tipDeflection / dH_j, mm per mm (the
    // stress of segment j goes as H_j^-2 alone: d sigma_j / dH_j = -2 sigma_j
    // / H_j); NaN without them.
    std::array<double, kElementCount> deflectionSlope{};
};

// The matrices and work arrays of one analysis. The caller owns them; one
// workspace serves one analysis at a time, so each thread keeps its own.
struct AnalysisWorkspace {
    ElementTable stiffnessTable{};
    ElementTable massTable{};
    GlobalMatrix stiffness{};
    GlobalMatrix mass{};
    ReducedMatrix reducedMass{}; // coefficient matrix of leqlud, then its factors
    ReducedMatrix dynamic{};     // the reduced stiffness matrix, then M^-1 K, then destroyed by eigrg
    ReducedMatrix vectors{};     // eigenvectors, column j for the eigenvalue at position j
    std::array<int, kReducedOrder> pivots{};
    std::array<double, kReducedOrder> work{};
    ReducedMatrix loadedStiffness{};          // with settings.staticLoad: Kr, then its factors
    std::array<double, kReducedOrder> load{}; // the tip load, then the deflections
};

// What became of an analysis. A beam whose length, width or a thickness is
// not a positive finite number is a broken beam before anything else; then
// the mass matrix had no usable pivot, the eigenvalues did not converge, or a
// reported mode is no result of a supported beam (see brokenModes).
enum class AnalysisStatus { ok, singularMass, noConvergence, brokenBeam };

// Why a beam is broken: a dimension or a material constant that is not a
// positive finite number, or one that makes a quantity the analysis derives
// from them beyond the range of a double (every mode is then no result,
// whatever was computed), or reported modes whose eigenvalues are not
// positive real numbers distinguishable from zero.
enum class BrokenCause { none, dimension, modes };

// The inputs of an analysis by number, in the order a table of beams gives
// them: L, b, H1 .. H8, then the material's E and rho, the tip mass,
// Poisson's ratio and the tip load.
inline constexpr int kLengthInput = 0;
inline constexpr int kWidthInput = 1;
inline constexpr int kFirstThicknessInput = 2; // H1; Hj is kFirstThicknessInput + j - 1
inline constexpr int kModulusInput = kFirstThicknessInput + kElementCount;
inline constexpr int kDensityInput = kModulusInput + 1;
inline constexpr int kTipMassInput = kDensityInput + 1;
inline constexpr int kPoissonInput = kTipMassInput + 1;
inline constexpr int kTipLoadInput = kPoissonInput + 1;
inline constexpr int kNoInput = -1;

struct BeamAnalysis {
    AnalysisStatus status = AnalysisStatus::ok;
    int luStatus = 0;      // leqlud: 0, or the elimination step whose pivot was too small
    int conditionCode = 0; // eigrg: 0, or 20000 when the iteration gave up
    std::array<double, kReducedOrder> realParts{}; // eigenvalues at the positions eigrg left them
    std::array<double, kReducedOrder> imagParts{};
    int modeCount = 0;                              // modes[0 .. modeCount - 1] are reported
    std::array<int, kMaxModeCount> positions{};     // eigen position (1-based) of each reported mode
    std::array<ModeResult, kMaxModeCount> modes{};  // lowest first, ordinals 1 .. modeCount
    std::uint32_t brokenModes = 0;                  // bit k - 1 for mode k, when status is brokenBeam
    BrokenCause brokenCause = BrokenCause::none;    // set when status is brokenBeam
    // With cause dimension, the input (kLengthInput .. kTipLoadInput) whose
    // value made a derived quantity (the mass, an entry of the stiffness,
    // mass or dynamic matrix, a slope, the static response to the tip load)
    // infinite or NaN although every input is a positive finite number;
    // kNoInput otherwise.
    int rangeInput = kNoInput;
    double negligibleEigenvalue = 0.0;              // no eigenvalue at or below this is told from zero
    double mass = 0.0; // kg: the sum of the element masses (the beam's own, without the tip mass)
    // With settings.sensitivities, how each reported mode's frequency moves
    // with the parameters of the beam; NaN for a mode that is no result.
    std::array<ModeSensitivity, kMaxModeCount> sensitivities{};
    StaticResponse loaded{}; // with settings.staticLoad
};

// The beam in metres and the constants of its elements, as an analysis
// forms them.
struct BeamModel {
    double length = 0.0; // m, and so on
    double width = 0.0;
    double elementLength = 0.0;
    Thicknesses thickness{};
    SectionConstants section{};
    ShearConstants shear{};
    bool shearDeformable = false;
};

// The reduced stiffness and mass matrices of the beam with the settings'
// material, theory and tip mass, as analyseBeam forms them: Kr into
// workspace.dynamic, Mr into workspace.reducedMass (the element tables and
// the global matrices of the workspace on the way).
BeamModel formReducedMatrices(const BeamMillimetres& beam, const AnalysisSettings& settings,
                              AnalysisWorkspace& workspace);

// The bending stress of segment j (1 .. 8) at its clamped end under the tip
// load P, 6 M / (b h^2) in MPa with M = P (L - (j - 1) L / 8) in N mm, from
// the millimetre values: what the static response reports for it.
double bendingStress(double lengthMm, double widthMm, double thicknessMm, int segment, double tipLoad);

// One analysis of the beam, from the millimetre values to the reported
// modes:
//
//   beam       in      the ten values in millimetres.
//   settings   in      the mode count (1 .. 16), the material, whether to
//                      compute the sensitivities, the theory, the tip load.
//   workspace  work    the matrices of the analysis; nothing else is used.
//   result     out     statuses, all sixteen eigenvalues and the modes.
//
// Each value is divided by 1000.0 in the order L, b, H1 .. H8; the element
// tables (or with the shear-deformable theory, its element matrices), the
// global matrices and the clamped-end reduction follow; leqlud
// forms M^-1 K (status 0 and determinant 1.0 on entry, tolerance 1.0e-12),
// eigrg runs without balancing, and the modes are the eigenpairs of the
// lowest eigenvalues, lowest first (positions n, n-1, ..., 1 stably sorted,
// NaN last). When leqlud or eigrg failed every mode is unavailableMode: its
// frequency and shape are NaN. Everything is computed whatever the values;
// only the status tells a result from what is none: a length, width or
// thickness in metres, or a material constant, that is not a positive finite
// number makes every mode broken (status brokenBeam, cause dimension, before
// singularMass and noConvergence), as does a beam whose mass, whose
// stiffness or mass matrix, whose dynamic matrix or (when asked for) a slope
// of a reported mode is not finite (rangeInput names the input that moves
// that quantity farthest from an ordinary beam's), and so does, mode by mode, an eigenvalue
// that is not above negligibleEigenvalue, the rounding level of the dynamic
// matrix. The shear-deformable theory also needs a Poisson's ratio with
// -1 < nu <= 0.5, or the beam is broken (cause dimension), and so does a
// tip mass that is not zero or a positive finite number, and with
// settings.staticLoad a tip load that is not; a static response beyond the
// range of a double (a load of 1e308 N) leaves no result of the beam either,
// as a slope beyond it does (rangeInput the input that drives it, the load
// for a load of 1e308 N). The tip mass adds
// to the mass matrix at the tip's deflection (global degree of freedom 17)
// alone: it moves with the tip and has no rotary inertia. Allocates
// nothing, keeps no state, and may run on many threads at once with a
// workspace and a result for each.
void analyseBeam(const BeamMillimetres& beam, const AnalysisSettings& settings, AnalysisWorkspace& workspace,
                 BeamAnalysis& result);

// The input whose value puts the beam's mass, its stiffness or mass matrix,
// its dynamic matrix or (with settings.staticLoad) its static response to
// the tip load beyond the range of a double, as analyseBeam names it in
// rangeInput, or the first dimension that is the largest double (what a
// typed value beyond the range of a double becomes, see beyondRange);
// kNoInput when they are finite, and when a dimension or the material is no
// positive finite number at all. The model alone, up to the dynamic matrix
// and the static response: no eigenvalues, a small part of an analysis.
int outOfRangeInput(const BeamMillimetres& beam, const AnalysisSettings& settings, AnalysisWorkspace& workspace);

// The input whose value alone keeps `analysis`, an analysis of `beam` with
// `settings`, from a result: rangeInput when a quantity the analysis derives
// left the range of a double; else, when the analysis failed although every
// input is sound (its eigenvalues did not converge, its mass matrix had no
// usable pivot, or a reported mode cannot be told from zero), the first of
// the material's modulus and density and the tip mass whose value an
// ordinary beam's (steel's constant, no tip mass) in its place gives the
// beam a result: E = 1e200 GPa, whose dynamic matrix is too large for the
// eigenvalue iteration, or a tip mass of 1e30 kg, beside which the beam's
// own stiffness is no eigenvalue. kNoInput for an analysis that has a
// result, for a dimension or material that is no positive finite number,
// and when no input is to blame alone (a thin segment beside thick ones).
// `trial` and `workspace` hold the analyses of the trial values (at most
// three, none unless one of those inputs is not an ordinary beam's).
int failedAnalysisInput(const BeamMillimetres& beam, const AnalysisSettings& settings, const BeamAnalysis& analysis,
                        AnalysisWorkspace& workspace, BeamAnalysis& trial);

// Whether the inputs that failedAnalysisInput tries hold an ordinary beam's
// values (steel's modulus and density, no tip mass): then it blames none of
// them, and needs no trial.
bool triedInputsAreOrdinary(const AnalysisSettings& settings);

// The word of a status, as every front end shows it: ok, singular-mass,
// no-convergence, broken-beam.
std::string_view statusWord(AnalysisStatus status);

// Which reported modes are no result of a supported beam: bit k - 1 is set
// for the mode at modes[k - 1] when its eigenvalue (at positions[k - 1],
// 1-based, in realParts and imagParts) is not a real number above
// `negligible` (negative, zero or within rounding of zero, NaN, infinite, or
// one of a complex pair), or when its frequency or one of its deflections is
// not finite. A segment without thickness, or a length or width that is zero,
// negative or out of range, leaves part of the beam free to move without
// bending, and its modes come out this way.
std::uint32_t brokenModes(std::span<const ModeResult> modes, std::span<const int> positions,
                          const double* realParts, const double* imagParts, double negligible);

// Whether every dimension, in metres as the analysis uses it, is a positive
// finite number: NaN, infinity, zero and negative values are not.
bool dimensionsArePositive(double length, double width, const Thicknesses& thickness);

// Whether a millimetre value stands for a number beyond the range of a
// double: the reader of typed values gives such a number the largest double
// of its sign (and says so), which is finite but no dimension of a beam.
bool beyondRange(const BeamMillimetres& beam);

// One-norm of a column-major n x n matrix: the largest column sum of
// magnitudes (NaN when an entry is NaN).
double oneNorm(const double* a, int lda, int n);

} // namespace beam
