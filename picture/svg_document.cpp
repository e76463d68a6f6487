#include "picture/svg_document.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace beam::picture {

namespace {

constexpr const char* kMinus = "\u2212";

} // namespace

// A coordinate with at most two decimals and no trailing zeros.
std::string num(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 2);
    std::string text(buffer.data(), result.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

// mantissa × 10^exponent written out in plain decimals, without trailing
// zeros after the point, a negative value with a true minus sign.
std::string decimalText(long long mantissa, int exponent)
{
    std::string digits = std::to_string(mantissa < 0 ? -mantissa : mantissa);
    if (exponent >= 0) {
        digits.append(static_cast<std::size_t>(exponent), '0');
    } else {
        const auto places = static_cast<std::size_t>(-exponent);
        if (digits.size() <= places) digits = std::string(places + 1 - digits.size(), '0') + digits;
        std::string fraction = digits.substr(digits.size() - places);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        digits.resize(digits.size() - places);
        if (!fraction.empty()) digits += "." + fraction;
    }
    if (mantissa < 0 && digits != "0") return kMinus + digits;
    return digits;
}

// A round number m × 10^e with m one of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, held
// as tenths so that its text is exact.
double RoundNumber::value() const { return static_cast<double>(tenths) * std::pow(10.0, exponent - 1); }

std::string RoundNumber::text() const { return decimalText(tenths, exponent - 1); }

// The largest round number not above `limit` (> 0); with `upward`, the
// smallest one not below it, from the coarser steps 1, 2, 5 only.
RoundNumber roundNumber(double limit, bool upward)
{
    int exponent = static_cast<int>(std::floor(std::log10(limit)));
    // log10 may land a hair below an exact power of ten.
    if (std::pow(10.0, exponent + 1) <= limit) ++exponent;
    if (upward) {
        for (long long tenths : {10LL, 20LL, 50LL}) {
            const RoundNumber candidate{tenths, exponent};
            if (candidate.value() >= limit) return candidate;
        }
        return {10, exponent + 1};
    }
    for (long long tenths : {80LL, 60LL, 50LL, 40LL, 30LL, 25LL, 20LL, 15LL, 10LL}) {
        const RoundNumber candidate{tenths, exponent};
        if (candidate.value() <= limit) return candidate;
    }
    return {10, exponent};
}

void Svg::raw(std::string_view line)
{
    text_ += line;
    text_ += "\r\n";
}

void Svg::line(double x1, double y1, double x2, double y2, std::string_view style)
{
    // Built by appending: GCC 12 warns falsely about a literal added to a
    // temporary string.
    std::string element = "<line x1=\"";
    element += num(x1);
    element += "\" y1=\"";
    element += num(y1);
    element += "\" x2=\"";
    element += num(x2);
    element += "\" y2=\"";
    element += num(y2);
    element += "\"";
    if (!style.empty()) {
        element += " ";
        element += style;
    }
    element += "/>";
    raw(element);
}

void Svg::label(double x, double y, std::string_view content, std::string_view attributes)
{
    raw("<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" " + std::string(attributes) + ">" + escapeXml(content) +
        "</text>");
}

std::string escapeXml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace beam::picture
