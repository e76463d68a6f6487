#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "io/decimal_text.hpp"

namespace beam {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(ShortestDecimal, EdgeValuesHaveTheirFixedText)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {8.25, "8.25"},
        {1000.0, "1000"},
        {1e23, "1e+23"},                  // 1e23 itself lies halfway between two doubles
        {5e-324, "5e-324"},               // the smallest subnormal
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"}, // the longest text
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {kNaN, "nan"},
        {-kNaN, "-nan"},
        {std::bit_cast<double>(std::uint64_t{0xfff4'0000'dead'beefu}), "-nan"}, // any payload
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortestDecimal(c.value).view(), c.text) << c.text;
    }
}

// The significant digits of a decimal text: those of its mantissa without
// the point, the sign and the zeros before the first and after the last
// other digit.
int significantDigits(const std::string& text)
{
    std::string digits;
    for (const char c : text.substr(0, text.find('e'))) {
        if (c >= '0' && c <= '9') digits += c;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    return static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

// Against the C library's exact conversions: the text reads back as the
// same double, and the value rounded to one significant digit fewer does
// not, so no shorter text can. Values from all bit patterns, and lengths and
// thicknesses in millimetres as a table holds them.
TEST(ShortestDecimal, RandomDoublesReadBackAndNoShorterTextDoes)
{
    std::mt19937_64 engine{20260101u};
    for (int trial = 0; trial < 200000; ++trial) {
        const std::uint64_t word = engine();
        const double value = trial % 2 == 0 ? std::bit_cast<double>(word)
                                            : static_cast<double>(word >> 11) * 0x1p-53 * 2000.0;
        if (!std::isfinite(value)) continue;
        const std::string text(ShortestDecimal(value).view());
        SCOPED_TRACE(text);
        ASSERT_EQ(bits(std::strtod(text.c_str(), nullptr)), bits(value));

        // An integer from 2^53 up may come as its exact digits, when they
        // are fewer characters than the shortest digits with an exponent.
        const bool exactInteger = text.find_first_of(".e") == std::string::npos;
        const int digits = significantDigits(text);
        if (digits <= 1 || (exactInteger && std::fabs(value) >= 0x1p53)) continue;
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*e", digits - 2, value);
        ASSERT_NE(bits(std::strtod(shorter, nullptr)), bits(value)) << shorter;
    }
}

} // namespace
} // namespace beam
