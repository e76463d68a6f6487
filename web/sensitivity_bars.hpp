#pragma once

// What the page shows of one mode's sensitivities: a bar per segment of
// df/dm, the change of the frequency per kilogram added to that segment,
// and the words for the largest.

#include <array>
#include <string>

#include "model/element_tables.hpp"

namespace beam::web {

// `value` rounded to `digits` significant digits in plain decimals, with a
// "+" before a positive value when `signed` and a true minus sign before a
// negative one: "+10.9", "\u22120.538", "3.530". NaN and infinity as "no value".
std::string significantText(double value, int digits, bool withSign);

// The bars of df/dm_1 .. df/dm_8 (Hz per kg) of mode `mode` (1-based) as an
// SVG element for the page: positive up, negative down, from one zero line;
// each bar a focusable group named "Hj: +x Hz/kg", whose value shows on
// hover and on focus.
std::string drawSensitivityBars(const std::array<double, kElementCount>& perKilogram, int mode);

// The words for the largest: "thicken H1: +10.9 Hz/kg; thinning H8 raises
// f1 (\u221262.3 Hz/kg)", either half alone when the other sign is missing.
std::string sensitivityWords(const std::array<double, kElementCount>& perKilogram, int mode);

} // namespace beam::web
