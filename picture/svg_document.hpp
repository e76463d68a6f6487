#pragma once

// What the pictures share: coordinates and numbers as SVG text, round
// numbers for the ticks of an axis, and the document one element a line.

#include <string>
#include <string_view>

namespace beam::picture {

inline constexpr const char* kFontFamily = "DejaVu Sans, Liberation Sans, Arial, Helvetica, sans-serif";

// A coordinate with at most two decimals and no trailing zeros.
std::string num(double value);

// mantissa × 10^exponent written out in plain decimals, without trailing
// zeros after the point, a negative value with a true minus sign.
std::string decimalText(long long mantissa, int exponent);

// A round number m × 10^e with m one of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, held
// as tenths so that its text is exact.
struct RoundNumber {
    long long tenths; // m × 10
    int exponent;     // e
    double value() const;
    std::string text() const;
};

// The largest round number not above `limit` (> 0); with `upward`, the
// smallest one not below it, from the coarser steps 1, 2, 5 only.
RoundNumber roundNumber(double limit, bool upward);

// `text` with &, <, >, " and ' replaced by their XML entities, fit for both
// element content and attribute values.
std::string escapeXml(std::string_view text);

// The document under construction, one element a line, each ended by CR LF.
class Svg {
public:
    void raw(std::string_view line);
    void line(double x1, double y1, double x2, double y2, std::string_view style);
    // A text element; `attributes` for size, anchor, weight and colour.
    void label(double x, double y, std::string_view content, std::string_view attributes);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

} // namespace beam::picture
