#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "model/assembly.hpp"
#include "model/element_tables.hpp"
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
};

// What became of an analysis, first failure first: the mass matrix had no
// usable pivot, the eigenvalues did not converge, or a reported mode is no
// result of a supported beam (see brokenModes).
enum class AnalysisStatus { ok, singularMass, noConvergence, brokenBeam };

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
};

// One analysis of the beam, from the millimetre values to the reported
// modes:
//
//   beam       in      the ten values in millimetres.
//   modeCount  in      how many of the lowest modes to report, 1 .. 16.
//   workspace  work    the matrices of the analysis; nothing else is used.
//   result     out     statuses, all sixteen eigenvalues and the modes.
//
// Each value is divided by 1000.0 in the order L, b, H1 .. H8; the element
// tables, the global matrices and the clamped-end reduction follow; leqlud
// forms M^-1 K (status 0 and determinant 1.0 on entry, tolerance 1.0e-12),
// eigrg runs without balancing, and the modes are the eigenpairs of the
// lowest eigenvalues, lowest first (positions n, n-1, ..., 1 stably sorted,
// NaN last). When leqlud or eigrg failed every mode is unavailableMode: its
// frequency and shape are NaN. Allocates nothing, keeps no state, and may run
// on many threads at once with a workspace and a result for each.
void analyseBeam(const BeamMillimetres& beam, int modeCount, AnalysisWorkspace& workspace, BeamAnalysis& result);

// Which reported modes are no result of a supported beam: bit k - 1 is set
// for the mode at modes[k - 1] when its eigenvalue (at positions[k - 1],
// 1-based, in realParts and imagParts) is not a positive real number
// (negative, zero, NaN, infinite, or one of a complex pair), or when its
// frequency or one of its deflections is not finite. A segment without
// thickness, or a length or width that is zero, negative or out of range,
// leaves part of the beam free to move without bending, and its modes come
// out this way.
std::uint32_t brokenModes(std::span<const ModeResult> modes, std::span<const int> positions,
                          const double* realParts, const double* imagParts);

} // namespace beam
