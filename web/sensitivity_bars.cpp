/*
 * Turns eight df/dm values into an SVG bar chart and into a short sentence. The drawing and the
 * sentence take their numbers from significantText and their segment names from segmentName, so
 * both show a value in the same digits. The chart scales its bars to the largest finite magnitude
 * of the mode, so bar lengths compare segments within one mode and not between modes. No state is
 * kept between calls.
 */
#include "web/sensitivity_bars.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace beam::web {

namespace {

constexpr const char* kMinus = "\u2212";

// The chart, in SVG user units: a bar per segment between kLeft and
// kRight, the zero line at kZeroY, the largest magnitude kReach from it.
constexpr double kWidth = 400.0;
constexpr double kHeight = 200.0;
constexpr double kLeft = 56.0;
constexpr double kRight = 392.0;
constexpr double kZeroY = 96.0;
constexpr double kReach = 70.0;
// With eight segments a slot is (392 - 56) / 8 = 42 units, so a 24-unit bar has 9 free on either
// side.
constexpr double kSlot = (kRight - kLeft) / kElementCount;
constexpr double kBarWidth = 24.0;

// A coordinate with at most two decimals.
std::string coordinate(double value)
{
    // Two decimals are always printed, so there is a point that stops the stripping of zeros:
    // 400.00 becomes "400." and then "400", never "4".
    std::array<char, 32> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 2).ptr;
    std::string text(digits.data(), end);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}

std::string segmentName(std::size_t j)
{
    std::string name(1, 'H');
    name += std::to_string(j + 1);
    return name;
}

std::string valueWords(double value) { return significantText(value, 3, true) + " Hz/kg"; }

} // namespace

std::string significantText(double value, int digits, bool withSign)
{
    if (!std::isfinite(value)) return "no value";
    const double magnitude = std::fabs(value);
    // Decimals for `digits` significant digits: 2 for 10.9, 3 for 0.538.
    int decimals = digits - 1;
    // The floor of log10 is the place of the leading digit: 62.3 gives 1, so 3 - 1 - 1 = 1
    // decimal. Zero has no logarithm and keeps digits - 1 decimals.
    if (magnitude > 0.0) decimals = digits - 1 - static_cast<int>(std::floor(std::log10(magnitude)));
    // From 1000 upwards three digits would need negative decimals; the whole number is printed
    // instead, 1234 as "1234".
    if (decimals < 0) decimals = 0;
    if (decimals > 17) decimals = 17;
    // Fixed notation of the largest double takes 309 digits, which this must hold along with the
    // point and decimals.
    std::array<char, 400> text{};
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::fixed, decimals).ptr;
    const std::string shown(text.data(), end);
    // A value that rounds to zero has no sign.
    if (shown.find_first_not_of("0.") == std::string::npos) return shown;
    if (value < 0.0) return kMinus + shown;
    return withSign ? "+" + shown : shown;
}

std::string drawSensitivityBars(const std::array<double, kElementCount>& perKilogram, int mode)
{
    double largest = 0.0;
    for (const double v : perKilogram) {
        // NaN and infinity are left out, since an infinite scale would flatten every finite bar.
        if (std::isfinite(v) && std::fabs(v) > largest) largest = std::fabs(v);
    }
    std::string frequency(1, 'f');
    frequency += std::to_string(mode);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"sensitivity-bars\" viewBox=\"0 0 " +
                      coordinate(kWidth) + " " + coordinate(kHeight) + "\" role=\"group\" aria-label=\"d" +
                      frequency + "/dm of each segment, Hz per kg\">";
    svg += "<text x=\"4\" y=\"14\" font-size=\"12\">d" + frequency + "/dm, Hz/kg</text>";
    svg += "<line x1=\"" + coordinate(kLeft - 6.0) + "\" y1=\"" + coordinate(kZeroY) + "\" x2=\"" +
           coordinate(kRight) + "\" y2=\"" + coordinate(kZeroY) + "\" stroke=\"#555555\" stroke-width=\"1\"/>";
    for (std::size_t j = 0; j < perKilogram.size(); ++j) {
        const double v = perKilogram[j];
        // The largest bar gets the full 70 units and one of half its size 35. When all values are
        // zero, or this one is not finite, the bar has no height and nothing is divided by zero.
        const double reach = largest > 0.0 && std::isfinite(v) ? std::fabs(v) / largest * kReach : 0.0;
        const double x = kLeft + kSlot * static_cast<double>(j) + (kSlot - kBarWidth) / 2.0;
        // SVG's y grows downwards and a rect needs a height that is not negative, so a positive
        // bar starts above the zero line and a negative one starts on it.
        const double top = v > 0.0 ? kZeroY - reach : kZeroY;
        const std::string name = segmentName(j) + ": " + valueWords(v);
        // The value stands beyond the bar's free end: for a reach of 35, at 96 - 35 - 5 = 56 when
        // positive and 96 + 35 + 14 = 145 when negative.
        const double valueY = v > 0.0 ? top - 5.0 : kZeroY + reach + 14.0;
        svg += "<g class=\"bar\" tabindex=\"0\" role=\"img\" aria-label=\"" + name + "\"><title>" + name + "</title>";
        svg += "<rect x=\"" + coordinate(x) + "\" y=\"" + coordinate(top) + "\" width=\"" + coordinate(kBarWidth) +
               "\" height=\"" + coordinate(reach) + "\" fill=\"" + (v > 0.0 ? "#1f4e9c" : "#c2410c") + "\"/>";
        // A wider box of no paint, so that a short bar is as easy to point at.
        svg += "<rect x=\"" + coordinate(x - 4.0) + "\" y=\"" + coordinate(kZeroY - kReach - 18.0) + "\" width=\"" +
               coordinate(kBarWidth + 8.0) + "\" height=\"" + coordinate(2.0 * kReach + 36.0) +
               "\" fill=\"transparent\"/>";
        svg += "<text class=\"value\" x=\"" + coordinate(x + kBarWidth / 2.0) + "\" y=\"" + coordinate(valueY) +
               "\" font-size=\"11\" text-anchor=\"middle\">" + significantText(v, 3, true) + "</text>";
        svg += "<text x=\"" + coordinate(x + kBarWidth / 2.0) + "\" y=\"" + coordinate(kHeight - 6.0) +
               "\" font-size=\"12\" text-anchor=\"middle\">" + segmentName(j) + "</text></g>";
    }
    svg += "</svg>";
    return svg;
}

std::string sensitivityWords(const std::array<double, kElementCount>& perKilogram, int mode)
{
    // The array's size stands for "none found".
    std::size_t up = perKilogram.size();   // the largest positive
    std::size_t down = perKilogram.size(); // the most negative
    for (std::size_t j = 0; j < perKilogram.size(); ++j) {
        const double v = perKilogram[j];
        // The strict comparison keeps the first of equal values, and NaN fails both tests.
        if (v > 0.0 && (up == perKilogram.size() || v > perKilogram[up])) up = j;
        if (v < 0.0 && (down == perKilogram.size() || v < perKilogram[down])) down = j;
    }
    std::string words;
    if (up < perKilogram.size()) {
        words = "thicken ";
        words += segmentName(up) + ": " + valueWords(perKilogram[up]);
    }
    if (down < perKilogram.size()) {
        if (!words.empty()) words += "; ";
        words += "thinning ";
        words += segmentName(down) + " raises f" + std::to_string(mode) + " (" + valueWords(perKilogram[down]) + ")";
    }
    // Empty when no value is positive or negative.
    return words;
}

} // namespace beam::web
