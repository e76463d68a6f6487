#include "report/result_records.hpp"


namespace beam {

namespace {

constexpr LayoutElement kDimensionEcho[] = {
    literal(" "), fixedField(10, 1), literal(","), fixedField(10, 1),
};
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

const RecordLayout kDimensionEchoLayout{kDimensionEcho};
const RecordLayout kThicknessEchoLayout{kThicknessEcho};
const RecordLayout kConsoleFrequencyLayout{kConsoleFrequency};
const RecordLayout kFileFrequencyLayout{kFileFrequency};
const RecordLayout kNodeRowLayout{kNodeRow};

namespace {

constexpr std::size_t kRecordsPerWrite = 4; // the buffer of one write, in records of the longest kind

} // namespace

bool writeRecords(ResultFile& file, std::span<const RecordText> records)
{
    char bytes[kRecordsPerWrite * (kMaxRecordLength + 2)];
    while (!records.empty()) {
        std::size_t length = 0;
        for (; !records.empty() && length + records.front().length + 2 <= sizeof bytes; records = records.subspan(1)) {
            for (char c : records.front().view()) bytes[length++] = c;
            bytes[length++] = '\r';
            bytes[length++] = '\n';
        }
        if (!file.write(std::string_view(bytes, length))) return false;
    }
    return true;
}

} // namespace beam
