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

// The shortest decimal form of a double that reads back as the same double
// ("1000", "8.25", "1e-05"), in fixed storage; NaN is "nan" or "-nan" by its
// sign bit, in every build (the C++ libraries do not agree on its text).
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
