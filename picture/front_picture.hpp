#pragma once

// The picture of a mass-frequency front: the mass of the lightest profile
// against its f1, from the lower end of the range to the highest f1, with
// the engineer's start and the chosen design marked, as one SVG 1.1
// document.

#include <span>
#include <string>
#include <string_view>

namespace beam::picture {

struct FrontPoint {
    double firstFrequency = 0.0; // Hz
    double mass = 0.0;           // kg
};

struct FrontPicture {
    std::span<const FrontPoint> front; // in order of f1; points that are no design left out
    bool hasStart = false;
    FrontPoint start{};
    bool hasDesign = false;
    FrontPoint design{};
    std::string_view problem; // what was sought, in words (the title's second line)
    std::string_view beam;    // "L 1000 mm, b 50 mm, steel"
};

// The whole SVG document, every line ended by CR LF: the front as a line
// through its points (class="front"), the start (class="start") and the
// design (class="design") as markers of their own, each named in the legend
// with its mass and f1.
std::string drawFrontPicture(const FrontPicture& picture);

} // namespace beam::picture
