#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "io/replaced_file.hpp"
#include "report/record_editing.hpp"
#include "solve/beam_analysis.hpp"

namespace beam::report {

// The five record layouts of the results.
extern const RecordLayout kDimensionEchoLayout;     // " ", F10.1, ",", F10.1
extern const RecordLayout kThicknessEchoLayout;     // " ", F5.1, 7(",", F5.1)
extern const RecordLayout kConsoleFrequencyLayout;  // " ", I5, F10.3
extern const RecordLayout kFileFrequencyLayout;     // " ", I5, ",", F10.3
extern const RecordLayout kNodeRowLayout;           // " ", F7.3, 8(",", F7.3)

// The records of one beam's results, in the order of the result file: the
// two echo lines of the dimensions as typed, then for each reported mode its
// frequency record, its node positions and its deflections (0 first, for the
// clamp). Every front end edits them here, so that all give the same bytes.
inline constexpr std::size_t kEchoRecordCount = 2;
inline constexpr std::size_t kModeRecordCount = 3;
inline constexpr std::size_t kResultRecordCount = kEchoRecordCount + kModeRecordCount * kReportedModeCount;

// The echo: L and b in F10.1, H1 .. H8 in F5.1.
void editEchoRecords(const BeamMillimetres& beam, std::span<RecordText, kEchoRecordCount> records);

// One mode's three records: " ", I5, ",", F10.3, then two node rows.
void editModeRecords(const ModeResult& mode, std::span<RecordText, kModeRecordCount> records);

// The whole result file of the beam: the echo, then modes[0 .. 2] of the
// analysis.
void editResultRecords(const BeamMillimetres& beam, const BeamAnalysis& analysis,
                       std::span<RecordText, kResultRecordCount> records);

// The console line of one mode: " ", I5, F10.3.
RecordText editConsoleFrequency(const ModeResult& mode);

// The records one after another into `file`, each with its line end, in as
// few writes as the bytes take (one for a few records). False when the
// system refused a write; the file says which and why.
bool writeRecords(ResultFile& file, std::span<const RecordText> records);

} // namespace beam::report
