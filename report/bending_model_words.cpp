#include "report/bending_model_words.hpp"

#include <cmath>
#include <cstdint>

#include "io/decimal_text.hpp"
#include "report/status_words.hpp"

namespace beam::report {

namespace {

// A percentage of a fraction from 0 to well beyond 1, rounded to `decimals`
// decimals: "11.7", "1.04", "1".
std::string percent(double fraction, int decimals)
{
    std::int64_t scale = 1;
    for (int d = 0; d < decimals; ++d) scale *= 10;
    const double scaled = 100.0 * fraction * static_cast<double>(scale);
    // Beyond what a whole count of the decimals holds exactly (a stub of a
    // beam whose bending frequency lies many orders above the other's): the
    // whole percentage in its shortest form, "6.3e+52".
    if (!(scaled < 9e15)) return std::string(ShortestDecimal(std::round(100.0 * fraction)).view());
    const std::int64_t units = std::llround(scaled);
    std::string text(DecimalText(units / scale).view());
    if (decimals == 0) return text;
    std::string digits(DecimalText(units % scale).view());
    digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
    return text + "." + digits;
}

std::string theoryOption() { return "--theory=" + std::string(theoryWord(BeamTheory::timoshenko)); }

} // namespace

std::string bendingModelWords(const TheoryDifference& difference)
{
    if (difference.beyond == 0) return {};
    // Above, below, or off when the modes beyond go both ways.
    bool above = false;
    bool below = false;
    for (int k = 0; k < difference.modeCount; ++k) {
        if ((difference.beyond >> k & 1U) == 0) continue;
        above = above || difference.difference[static_cast<std::size_t>(k)] > 0.0;
        below = below || difference.difference[static_cast<std::size_t>(k)] < 0.0;
    }
    const std::string side = above && below ? "off" : above ? "above" : "below";
    const double size = std::fabs(difference.largest);
    const std::string largest = percent(size, size < 0.1 ? 2 : 1) + " %";
    const std::string modes(ModeListText(difference.beyond).view());
    const std::string with = " with shear deformation and rotary inertia";
    if ((difference.beyond & (difference.beyond - 1)) == 0) {
        return modes + " of the bending-beam model lies " + largest + " " + side + " its frequency" + with;
    }
    return modes + " of the bending-beam model lie more than " + percent(kTheoryTolerance, 0) + " % " + side +
           " their frequencies" + with + " (mode " + std::string(DecimalText(difference.largestMode).view()) + " by " +
           largest + ")";
}

std::string otherTheoryAdvice() { return "; " + theoryOption() + " includes them"; }

std::string moreBeamsWords(std::uint64_t more, std::uint64_t all, const char* one, const char* many)
{
    return std::string(DecimalText(static_cast<std::int64_t>(more)).view()) + " more " + (more == 1 ? one : many) +
           " like that (" +
           std::string(DecimalText(static_cast<std::int64_t>(all)).view()) + " in all); " + theoryOption() +
           " includes shear deformation and rotary inertia";
}

std::string moreOutOfRangeWords(std::uint64_t more, std::uint64_t all)
{
    return std::string(DecimalText(static_cast<std::int64_t>(more)).view()) +
           (more == 1 ? " more beam has" : " more beams have") + " an input out of range (" +
           std::string(DecimalText(static_cast<std::int64_t>(all)).view()) + " in all)";
}

} // namespace beam::report
