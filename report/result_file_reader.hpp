#pragma once

// Reading the result file VERA01.CSV back for the picture: eleven lines of
// fixed-width fields, the beam's echoed dimensions and three modes.

#include <array>
#include <string>
#include <string_view>

#include "model/element_tables.hpp"
#include "solve/mode_loop.hpp"

namespace beam::report {

inline constexpr int kRowNodeCount = kElementCount + 1; // node rows: the clamp, then nodes 2 .. 9
inline constexpr int kResultLineCount = 2 + 3 * kReportedModeCount;

// The two echo lines, each value with the text it has in the file (its field
// with the blanks trimmed), so that labels show exactly what the file holds.
struct EchoedBeam {
    double length = 0.0; // mm
    double width = 0.0;  // mm
    std::array<double, kElementCount> thickness{}; // mm, H1 .. H8
    std::string lengthText;
    std::string widthText;
    std::array<std::string, kElementCount> thicknessText;
};

// One mode's three lines. `hasResult` is false when its frequency line or its
// deflection line holds a NaN, an infinity or a field of asterisks; the
// numbers of such a mode are then not to be drawn. Each value is the double
// nearest to its field's text; a field of asterisks stands for NaN.
struct PlottedMode {
    int ordinal = 0;
    bool hasResult = false;
    double frequency = 0.0;    // Hz
    std::string frequencyText; // the frequency field with the blanks trimmed, e.g. "8.120"
    std::array<double, kRowNodeCount> positions{};   // x/L: 0 for the clamp, then nodes 2 .. 9
    std::array<double, kRowNodeCount> deflections{}; // 0 for the clamp, then nodes 2 .. 9
};

struct ResultSummary {
    EchoedBeam beam;
    std::array<PlottedMode, kReportedModeCount> modes;
};

// Outcome of reading the file's bytes. When `ok` is false, `line` is the
// 1-based line at fault, the first one in the file, and `problem` says what
// is wrong with it.
struct ResultReading {
    bool ok = false;
    int line = 0;
    std::string problem;
    ResultSummary summary;
};

// Checks and reads the bytes of a result file, strictly: exactly eleven lines
// each ended by CR LF as beamvib writes them, or by LF alone (the last one
// too), every line a leading blank and its
// fixed-width fields separated by commas, every field a number of its own
// form (or, in a mode's frequency and deflection lines, "NaN", "-NaN",
// "Inf", "-Inf" left-aligned or a field of asterisks), ordinals 1, 2, 3.
ResultReading readResultText(std::string_view bytes);

} // namespace beam::report
