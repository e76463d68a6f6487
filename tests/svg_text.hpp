#pragma once

// Reading the SVG the pictures write: how often a text stands in it, and
// the numbers of a path or an attribute list.

#include <cctype>
#include <string>
#include <vector>

namespace beam::testing {

inline std::size_t countOf(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Numbers of an SVG path or attribute, in the order they stand.
inline std::vector<double> numbersIn(const std::string& text)
{
    std::vector<double> numbers;
    for (std::size_t i = 0; i < text.size();) {
        const auto digitAt = [&text](std::size_t at) {
            return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
        };
        if (digitAt(i) || (text[i] == '-' && digitAt(i + 1))) {
            std::size_t used = 0;
            numbers.push_back(std::stod(text.substr(i), &used));
            i += used;
        } else {
            ++i;
        }
    }
    return numbers;
}

} // namespace beam::testing
