#pragma once

// The picture of a result file: the beam seen from the side, and below it the
// three mode shapes against x/L, as one SVG 1.1 document.

#include <string>
#include <string_view>

#include "model/material.hpp"
#include "report/result_file_reader.hpp"

namespace beam::picture {

// `text` with &, <, >, " and ' replaced by their XML entities, fit for both
// element content and attribute values.
std::string escapeXml(std::string_view text);

// The whole SVG document, every line ended by CR LF. Each mode with a result
// is one path with class="mode-curve"; a mode without one is only a legend
// entry "mode k: no result". The caption names the material (its name when
// `materialName` is not empty, and its constants) and `resultFile`, the file
// the results were read from.
std::string drawModePicture(const report::ResultSummary& result, std::string_view resultFile,
                            const Material& material = kSteel, std::string_view materialName = "steel");

} // namespace beam::picture
