#include "table/table_reader.hpp"

#include <algorithm>
#include <cstring>

#include "io/typed_number.hpp"

namespace beam {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Room for the longest line, and the CR of its line end.
constexpr std::size_t kLineRoom = kMaxLineBytes + 1;

// A field without the quotes a spreadsheet may put around it.
std::string_view unquoted(std::string_view field)
{
    if (field.size() >= 2 && (field.front() == '"' || field.front() == '\'') && field.back() == field.front()) {
        return field.substr(1, field.size() - 2);
    }
    return field;
}

} // namespace

int headerInput(std::string_view column, int rows) { return namedInput(unquoted(column), rows); }

namespace {

// The first character that is not a blank; -1 when there is none.
int firstNonBlank(std::string_view line)
{
    for (const char c : line) {
        if (!FieldCursor::isBlank(c)) return static_cast<unsigned char>(c);
    }
    return -1;
}

} // namespace

TableReader::TableReader(int rows) : line_(new char[kLineRoom]), rows_(rows) {}

void TableReader::feed(std::string_view bytes) { pending_ = bytes; }

void TableReader::finish() { finished_ = true; }

TableReader::Step TableReader::next(TableItem& item)
{
    for (;;) {
        if (ended_) return Step::end;

        // A byte order mark at the very start, matched a byte at a time; the
        // bytes of a start that is none are the first line's.
        while (atStart_ && !pending_.empty()) {
            if (pending_.front() != kByteOrderMark[bomMatched_]) {
                keep(kByteOrderMark.substr(0, bomMatched_));
                atStart_ = false;
                break;
            }
            pending_.remove_prefix(1);
            ++offset_;
            if (++bomMatched_ == kByteOrderMark.size()) atStart_ = false;
        }

        std::string_view line;
        std::uint64_t lineEnd = 0;
        if (takeLine(line, lineEnd)) {
            const bool tooLong = lineBytes_ > kMaxLineBytes;
            lineBytes_ = 0;
            kept_ = 0;
            lastWasCr_ = false;
            const int dropped = firstDropped_;
            firstDropped_ = -1;
            ++lineNumber_;
            // Skipped: a line of blanks or a comment, whatever its length.
            int first = firstNonBlank(line);
            if (first < 0) first = dropped;
            if (first < 0 || first == '#') continue;
            if (yieldLine(line, tooLong, lineEnd, item)) return Step::item;
            continue;
        }
        if (!finished_) return Step::needInput;
        if (atStart_) {
            keep(kByteOrderMark.substr(0, bomMatched_));
            atStart_ = false;
        }
        ended_ = true;
        // The last line, without a line end.
        if (lineBytes_ == 0) return Step::end;
        const std::string_view last = gathered();
        const bool tooLong = lineBytes_ > kMaxLineBytes;
        ++lineNumber_;
        int first = firstNonBlank(last);
        if (first < 0) first = firstDropped_;
        if (first < 0 || first == '#') return Step::end;
        return yieldLine(last, tooLong, offset_, item) ? Step::item : Step::end;
    }
}

// The next whole line of the bytes fed, without its line end; false when
// they hold no line end, and then what they hold is kept for the next call.
bool TableReader::takeLine(std::string_view& line, std::uint64_t& lineEnd)
{
    if (atStart_) return false;
    const void* found = pending_.empty() ? nullptr : std::memchr(pending_.data(), '\n', pending_.size());
    if (found == nullptr) {
        keep(pending_);
        offset_ += pending_.size();
        pending_ = {};
        return false;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - pending_.data());
    const std::string_view part = pending_.substr(0, length);
    pending_.remove_prefix(length + 1);
    offset_ += length + 1;
    lineEnd = offset_;
    if (lineBytes_ == 0) {
        // The whole line within these bytes: not copied.
        lineBytes_ = part.size();
        if (!part.empty() && part.back() == '\r') --lineBytes_;
        line = part.substr(0, std::min<std::size_t>(lineBytes_, kMaxLineBytes));
        if (lineBytes_ > kMaxLineBytes) {
            const int dropped = firstNonBlank(part.substr(kMaxLineBytes, lineBytes_ - kMaxLineBytes));
            firstDropped_ = dropped;
        }
        return true;
    }
    keep(part);
    line = gathered();
    return true;
}

// The line gathered over several pieces, without the CR of its line end.
std::string_view TableReader::gathered()
{
    if (lastWasCr_) --lineBytes_;
    lastWasCr_ = false;
    if (lineBytes_ > kMaxLineBytes && !FieldCursor::isBlank(line_[kMaxLineBytes])) {
        // The byte kept beyond the limit comes before those dropped.
        firstDropped_ = static_cast<unsigned char>(line_[kMaxLineBytes]);
    }
    return {line_.get(), std::min<std::size_t>(lineBytes_, kMaxLineBytes)};
}

// Adds bytes to the line being gathered: up to kLineRoom of them are kept,
// and of the rest only the first that is not a blank is noted.
void TableReader::keep(std::string_view part)
{
    if (part.empty()) return;
    lineBytes_ += part.size();
    lastWasCr_ = part.back() == '\r';
    const std::size_t room = kLineRoom - kept_;
    const std::size_t taken = std::min(room, part.size());
    std::memcpy(line_.get() + kept_, part.data(), taken);
    kept_ += taken;
    if (taken < part.size() && firstDropped_ < 0) firstDropped_ = firstNonBlank(part.substr(taken));
}

// The item of a line that is not skipped; false when it gives none.
bool TableReader::yieldLine(std::string_view line, bool tooLong, std::uint64_t lineEnd, TableItem& item)
{
    item = TableItem{};
    item.lineNumber = lineNumber_;
    item.lineEnd = lineEnd;
    if (!decided_) {
        decided_ = true;
        if (!tooLong) {
            // The first line is a header when no field is a number, quoted
            // or not.
            bool anyNumber = false;
            FieldCursor cursor(line);
            std::string_view field;
            while (!anyNumber && cursor.next(field)) {
                const std::string_view value = unquoted(field);
                anyNumber = !value.empty() && convertField(value).kind != NumberKind::notANumber;
            }
            if (!anyNumber) {
                readHeader(line, item);
                return true;
            }
        }
    }
    item.kind = tooLong ? TableItemKind::tooLong : TableItemKind::beamLine;
    if (!tooLong) item.text = line;
    return true;
}

// The columns of the inputs, from the names of a header.
void TableReader::readHeader(std::string_view line, TableItem& item)
{
    std::array<std::int32_t, kInputRowCount> column{};
    column.fill(-1);
    std::int32_t count = 0;
    FieldCursor cursor(line);
    std::string_view name;
    item.kind = TableItemKind::header;
    while (cursor.next(name)) {
        const int input = headerInput(name, rows_);
        if (input >= 0) {
            if (column[static_cast<std::size_t>(input)] >= 0 && item.problem == HeaderProblem::none) {
                item.kind = TableItemKind::badHeader;
                item.problem = HeaderProblem::repeatedColumn;
                item.column = input;
            }
            column[static_cast<std::size_t>(input)] = count;
        }
        ++count;
    }
    // Every required input needs its column; the others are optional.
    for (int input = 0; input < kBeamInputCount && item.problem == HeaderProblem::none; ++input) {
        if (beamInput(input).required && column[static_cast<std::size_t>(input)] < 0) {
            item.kind = TableItemKind::badHeader;
            item.problem = HeaderProblem::missingColumn;
            item.column = input;
        }
    }
    if (item.kind == TableItemKind::badHeader) {
        // Nothing can be read after it.
        ended_ = true;
        return;
    }
    columns_.column = column;
    columns_.columnCount = count;
    columns_.inColumnOrder.fill(-1);
    std::int32_t present = 0;
    for (int input = 0; input < kInputRowCount; ++input) {
        if (column[static_cast<std::size_t>(input)] >= 0) {
            columns_.inColumnOrder[static_cast<std::size_t>(present++)] = static_cast<std::int8_t>(input);
        }
    }
    columns_.present = present;
    std::sort(columns_.inColumnOrder.begin(), columns_.inColumnOrder.begin() + present,
              [&](std::int8_t a, std::int8_t b) {
                  return column[static_cast<std::size_t>(a)] < column[static_cast<std::size_t>(b)];
              });
}

} // namespace beam
