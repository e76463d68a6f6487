#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "io/replaced_file.hpp"
#include "report/record_editing.hpp"

namespace beam {

// The five record layouts of the results.
extern const RecordLayout kDimensionEchoLayout;     // " ", F10.1, ",", F10.1
extern const RecordLayout kThicknessEchoLayout;     // " ", F5.1, 7(",", F5.1)
extern const RecordLayout kConsoleFrequencyLayout;  // " ", I5, F10.3
extern const RecordLayout kFileFrequencyLayout;     // " ", I5, ",", F10.3
extern const RecordLayout kNodeRowLayout;           // " ", F7.3, 8(",", F7.3)

// The records one after another into `file`, each with its line end, in as
// few writes as the bytes take (one for a few records). False when the
// system refused a write; the file says which and why.
bool writeRecords(ResultFile& file, std::span<const RecordText> records);

} // namespace beam
