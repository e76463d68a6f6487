#pragma once

// The picture of a result file: the beam seen from the side, and below it the
// three mode shapes against x/L, as one SVG 1.1 document.

#include <array>
#include <string>
#include <string_view>

#include "model/material.hpp"
#include "picture/svg_document.hpp"
#include "report/result_file_reader.hpp"

namespace beam::picture {

// What the picture draws of a result file's modes, from the file alone. A
// mode is no result when its frequency or a deflection is NaN, infinite or
// too wide for its field, or its frequency reads 0.000 (no vibration of a
// held beam). The echo tells a broken beam in part only: a dimension that
// reads negative is one, and then no mode is drawn; one that reads 0.0 may
// be zero (a broken beam) or under 0.05 mm (a sound one), so with a mode of
// no result beside it the beam is taken as broken and no mode is drawn, and
// with every mode a result the curves are drawn and `note` says that the
// file cannot tell.
struct FileVerdict {
    std::array<bool, kReportedModeCount> drawn{};
    std::string note; // words for the picture; empty when the file is plain
};

FileVerdict judgeResultFile(const report::ResultSummary& result);

// The material in words, as the caption has it: "aluminium, E = 68.9 GPa,
// \u03C1 = 2700 kg/m\u00B3", without the name when `materialName` is empty.
std::string materialCaption(const Material& material, std::string_view materialName);

// The whole SVG document, every line ended by CR LF. Each mode that
// judgeResultFile draws, and that has a result in `result`, is one path with
// class="mode-curve"; any other mode is only a legend entry "mode k: no
// result". A caller that knows more than the file (the analysis itself) says
// so by clearing hasResult of the modes that are none. The caption names the material (its name when
// `materialName` is not empty, and its constants) and `resultFile`, the file
// the results were read from.
std::string drawModePicture(const report::ResultSummary& result, std::string_view resultFile,
                            const Material& material = kSteel, std::string_view materialName = "steel");

// The same with the caption's first line as given: "material not recorded"
// where the material cannot be known (a result file holds none).
std::string drawModePicture(const report::ResultSummary& result, std::string_view resultFile,
                            std::string_view materialWords);

// What the caption says of a result file's material when nobody says which
// it is: the records hold none.
inline constexpr std::string_view kMaterialNotRecorded = "material not recorded";

} // namespace beam::picture
