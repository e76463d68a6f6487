#include "solve/mode_loop.hpp"

namespace beam {

std::array<int, kReportedModeCount> lowestModePositions(const double*, int n)
{
    return {n, n - 1, n - 2};
}

ModeResult extractMode(std::int32_t ordinal, int, const double*, const double*, int, double)
{
    ModeResult r;
    r.ordinal = ordinal;
    return r;
}

ModeResult unavailableMode(std::int32_t ordinal)
{
    ModeResult r;
    r.ordinal = ordinal;
    return r;
}

} // namespace beam
