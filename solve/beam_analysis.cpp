#include "solve/beam_analysis.hpp"

#include <cmath>

namespace beam {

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
