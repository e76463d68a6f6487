#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace beam {

// The decimal digits of an integer, a "-" before a negative one, in fixed
// storage: a number within a message or a file name.
class DecimalText {
public:
    explicit DecimalText(std::int64_t value)
    {
        length_ = static_cast<std::size_t>(std::to_chars(bytes_.data(), bytes_.data() + bytes_.size(), value).ptr -
                                           bytes_.data());
    }
    std::string_view view() const { return {bytes_.data(), length_}; }

private:
    std::array<char, 24> bytes_{};
    std::size_t length_ = 0;
};

// The shortest decimal text that reads back as the same double, in fixed
// storage: std::to_chars's plain form, without or with an exponent, whichever
// is shorter ("0.1", "1000", "1e+23", "-0", "inf"). NaN is "nan" or "-nan" by
// its sign bit, in words of its own: the C++ libraries do not agree on its
// text (libc++ writes a negative one "-nan(ind)"), and every build writes the
// same text.
class ShortestDecimal {
public:
    explicit ShortestDecimal(double value)
    {
        if (std::isnan(value)) {
            const std::string_view word = std::signbit(value) ? "-nan" : "nan";
            length_ = word.copy(bytes_.data(), word.size());
            return;
        }
        length_ = static_cast<std::size_t>(std::to_chars(bytes_.data(), bytes_.data() + bytes_.size(), value).ptr -
                                           bytes_.data());
    }
    std::string_view view() const { return {bytes_.data(), length_}; }

private:
    // Enough for the longest, "-2.2250738585072014e-308".
    std::array<char, 32> bytes_{};
    std::size_t length_ = 0;
};

} // namespace beam
