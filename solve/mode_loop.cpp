#include "solve/mode_loop.hpp"

#include <cmath>
#include <limits>

#include "model/assembly.hpp"

namespace beam {

namespace {

// Node positions step in x / L: a single-precision constant, exact.
constexpr float kPositionStep = 0.125f;

// Ascending order with NaN after every number.
bool lowerEigenvalue(double a, double b)
{
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}

void fillPositions(ModeResult& mode)
{
    for (int j = 1; j <= kElementCount; ++j) {
        mode.positions[j - 1] = static_cast<double>(kPositionStep * static_cast<float>(j));
    }
}

} // namespace

void lowestModePositions(const double* realParts, int n, std::span<int> picked)
{
    // A stable insertion sort of the positions n, n-1, ..., 1, of which the
    // first picked.size() are kept: only a strictly lower value moves ahead,
    // so equal eigenvalues keep the order of their positions.
    const std::size_t count = picked.size();
    std::size_t filled = 0;
    for (int position = n; position >= 1; --position) {
        const double value = realParts[position - 1];
        std::size_t at = filled;
        while (at > 0 && lowerEigenvalue(value, realParts[picked[at - 1] - 1])) --at;
        if (at >= count) continue;
        const std::size_t last = filled < count ? filled : count - 1;
        for (std::size_t k = last; k > at; --k) picked[k] = picked[k - 1];
        picked[at] = position;
        if (filled < count) ++filled;
    }
}

ModeResult extractMode(std::int32_t ordinal, int position, const double* realParts,
                       const double* vectors, int ldv, double twoPi)
{
    ModeResult mode;
    mode.ordinal = ordinal;

    // The eigenvalue is omega^2: the square root first, then the division by 2 pi.
    const double omega = std::sqrt(realParts[position - 1]);
    mode.frequency = omega / twoPi;

    // Reduced degree of freedom 2J - 1 is the deflection of node J + 1.
    const double* v = vectors + static_cast<std::ptrdiff_t>(position - 1) * ldv;
    const double nodeTwo = v[0];
    const double sign = nodeTwo / std::abs(nodeTwo);

    // Strictly greater replaces: equal magnitudes and NaN never do.
    double largest = 0.0;
    for (int j = 1; j <= kElementCount; ++j) {
        const double magnitude = std::abs(sign * v[2 * j - 2]);
        if (magnitude > largest) largest = magnitude;
    }

    // Division before multiplication: keeps the largest deflection exactly +-1.
    std::array<double, kReducedOrder> scaled{};
    for (int k = 1; k <= kReducedOrder; ++k) {
        const double ratio = v[k - 1] / largest;
        scaled[k - 1] = ratio * sign;
    }

    fillPositions(mode);
    for (int j = 1; j <= kElementCount; ++j) mode.shape[j - 1] = scaled[2 * j - 2];
    return mode;
}

ModeResult unavailableMode(std::int32_t ordinal)
{
    constexpr double kNoResult = std::numeric_limits<double>::quiet_NaN();
    ModeResult mode;
    mode.ordinal = ordinal;
    mode.frequency = kNoResult;
    fillPositions(mode);
    mode.shape.fill(kNoResult);
    return mode;
}

} // namespace beam
