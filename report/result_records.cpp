/*
 * Turns a beam's dimensions and its computed modes into fixed-width text records and writes them
 * out as CR LF lines. Constant element tables define the layouts; the edit functions pair each
 * layout with an array of values in field order, and editResultRecords composes the other two into
 * the full file. Editing fills storage owned by the caller, so writing is a separate, later step
 * that sees only finished text.
 */
#include "report/result_records.hpp"


namespace beam::report {

namespace {

constexpr LayoutElement kDimensionEcho[] = {
    literal(" "), fixedField(10, 1), literal(","), fixedField(10, 1),
};
// The first value stands outside the group because no comma precedes it: 1 + 7 repeats give the
// eight thicknesses, 1 + 5 + 7 * 6 = 48 characters.
constexpr LayoutElement kThicknessEcho[] = {
    literal(" "), fixedField(5, 1), groupBegin(7), literal(","), fixedField(5, 1), groupEnd(),
};
constexpr LayoutElement kConsoleFrequency[] = {
    literal(" "), integerField(5), fixedField(10, 3),
};
constexpr LayoutElement kFileFrequency[] = {
    literal(" "), integerField(5), literal(","), fixedField(10, 3),
};
constexpr LayoutElement kNodeRow[] = {
    literal(" "), fixedField(7, 3), groupBegin(8), literal(","), fixedField(7, 3), groupEnd(),
};

} // namespace

// The extern declarations in the header give these const objects external linkage; without them
// each would be local to this source file.
const RecordLayout kDimensionEchoLayout{kDimensionEcho};
const RecordLayout kThicknessEchoLayout{kThicknessEcho};
const RecordLayout kConsoleFrequencyLayout{kConsoleFrequency};
const RecordLayout kFileFrequencyLayout{kFileFrequency};
const RecordLayout kNodeRowLayout{kNodeRow};

void editEchoRecords(const BeamMillimetres& beam, std::span<RecordText, kEchoRecordCount> records)
{
    const auto& h = beam.thickness;
    const RecordItem dimensions[] = {beam.length, beam.width};
    const RecordItem thicknesses[] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]};
    records[0] = editRecord(kDimensionEchoLayout, dimensions);
    records[1] = editRecord(kThicknessEchoLayout, thicknesses);
}

void editModeRecords(const ModeResult& mode, std::span<RecordText, kModeRecordCount> records)
{
    const RecordItem frequency[] = {mode.ordinal, mode.frequency};
    const auto& p = mode.positions;
    // The leading 0.0 is the clamped node, which the mode's arrays omit, so p[0] lands in the
    // second field.
    const RecordItem positionRow[] = {0.0, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
    const auto& w = mode.shape;
    const RecordItem shapeRow[] = {0.0, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
    records[0] = editRecord(kFileFrequencyLayout, frequency);
    records[1] = editRecord(kNodeRowLayout, positionRow);
    records[2] = editRecord(kNodeRowLayout, shapeRow);
}

void editResultRecords(const BeamMillimetres& beam, const BeamAnalysis& analysis,
                       std::span<RecordText, kResultRecordCount> records)
{
    editEchoRecords(beam, records.first<kEchoRecordCount>());
    for (std::size_t k = 0; k < static_cast<std::size_t>(kReportedModeCount); ++k) {
        editModeRecords(analysis.modes[k], records.subspan(kEchoRecordCount + kModeRecordCount * k)
                                               .first<kModeRecordCount>());
    }
}

RecordText editConsoleFrequency(const ModeResult& mode)
{
    const RecordItem frequency[] = {mode.ordinal, mode.frequency};
    return editRecord(kConsoleFrequencyLayout, frequency);
}

namespace {

constexpr std::size_t kRecordsPerWrite = 4; // the buffer of one write, in records of the longest kind

} // namespace

bool writeRecords(ResultFile& file, std::span<const RecordText> records)
{
    char bytes[kRecordsPerWrite * (kMaxRecordLength + 2)];
    while (!records.empty()) {
        std::size_t length = 0;
        // The + 2 reserves room for the line end, so a record is never split between writes. The
        // outer loop advances only if each record fits the empty buffer.
        for (; !records.empty() && length + records.front().length + 2 <= sizeof bytes; records = records.subspan(1)) {
            for (char c : records.front().view()) bytes[length++] = c;
            bytes[length++] = '\r';
            bytes[length++] = '\n';
        }
        // Records from earlier passes have already been handed to the file when this fails.
        if (!file.write(std::string_view(bytes, length))) return false;
    }
    return true;
}

} // namespace beam::report
