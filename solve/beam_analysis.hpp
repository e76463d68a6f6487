#pragma once

#include <cstdint>
#include <span>

#include "solve/mode_loop.hpp"

namespace beam {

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
