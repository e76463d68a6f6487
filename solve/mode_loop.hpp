#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "model/element_tables.hpp"

namespace beam {

inline constexpr int kReportedModeCount = 3;

// One reported vibration mode. Both lists belong to nodes 2 .. 9; the clamped
// node 1 (always 0) is not stored.
struct ModeResult {
    std::int32_t ordinal = 0;
    double frequency = 0.0;                      // Hz
    std::array<double, kElementCount> positions{}; // x / L
    std::array<double, kElementCount> shape{};     // deflections, largest magnitude 1, node 2 positive
};

// Positions (1-based) of the lowest eigenvalues, lowest first, as many as
// `picked` holds (at most n): the positions n, n-1, ..., 1 stably sorted by
// real part, ascending, with NaN after every number; picked[k] is the
// position of the (k + 1)-th lowest. For a uniform beam the first three are
// n, n-1, n-2.
void lowestModePositions(const double* realParts, int n, std::span<int> picked);

// Frequency and normalised shape of the eigenpair at `position` (1-based):
// f = sqrt(lambda) / twoPi; the eigenvector column scaled so that the
// deflection of node 2 is positive and the largest deflection is 1.
ModeResult extractMode(std::int32_t ordinal, int position, const double* realParts,
                       const double* vectors, int ldv, double twoPi);

// The mode when no eigen-solution could be formed: frequency and every
// deflection a quiet NaN with the sign bit clear; positions as always.
ModeResult unavailableMode(std::int32_t ordinal);

} // namespace beam
