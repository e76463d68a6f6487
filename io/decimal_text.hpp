#pragma once

#include <array>
#include <charconv>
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

} // namespace beam
