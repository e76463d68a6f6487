#include "web/table_stream.hpp"

namespace beam::web {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The first character that is not a blank; -1 when there is none.
int firstNonBlank(std::string_view line)
{
    for (const char c : line) {
        if (!isBlank(c)) return static_cast<unsigned char>(c);
    }
    return -1;
}

} // namespace

TableStream::TableStream() : row_(maxRowBytes(shape_), '\0') { line_.reserve(kMaxLineBytes); }

void TableStream::begin()
{
    output_.clear();
    line_.clear();
    lineTooLong_ = false;
    atStart_ = true;
    bomMatched_ = 0;
    seenContent_ = false;
    lineNumber_ = 0;
    rows_ = 0;
    failedRows_ = 0;
    RowText header(row_.data(), row_.size());
    appendHeaderRow(shape_, header);
    output_.append(header.view());
}

void TableStream::feed(std::string_view bytes, bool last)
{
    output_.clear();
    // A byte order mark at the start, as spreadsheets write it before UTF-8
    // text, is dropped, in whatever pieces it comes; the bytes held while it
    // may still be one belong to the first line when it is not.
    while (atStart_ && !bytes.empty()) {
        if (bytes.front() == kByteOrderMark[bomMatched_]) {
            bytes.remove_prefix(1);
            if (++bomMatched_ == kByteOrderMark.size()) atStart_ = false;
        } else {
            appendToLine(kByteOrderMark.substr(0, bomMatched_));
            atStart_ = false;
        }
    }
    if (last && atStart_) {
        appendToLine(kByteOrderMark.substr(0, bomMatched_));
        atStart_ = false;
    }
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        appendToLine(bytes.substr(0, end));
        if (end == std::string_view::npos) break;
        endLine();
        bytes.remove_prefix(end + 1);
    }
    if (last && (!line_.empty() || lineTooLong_)) endLine();
}

void TableStream::appendToLine(std::string_view part)
{
    if (lineTooLong_) return;
    if (part.size() > kMaxLineBytes - line_.size()) {
        lineTooLong_ = true;
        part = part.substr(0, kMaxLineBytes - line_.size());
    }
    line_.append(part);
}

// The lines of the table as beamvib-batch takes them: empty lines and
// comments are skipped, a line too long to hold is a comment when its kept
// start says so and otherwise a bad row, and a first line without numbers is
// the header.
void TableStream::endLine()
{
    ++lineNumber_;
    const bool tooLong = lineTooLong_;
    lineTooLong_ = false;
    const int first = firstNonBlank(line_);
    if (first == '#' || (first < 0 && !tooLong)) {
        line_.clear();
        return;
    }
    if (!seenContent_) {
        seenContent_ = true;
        if (!tooLong && readTableLine(line_).noNumbers) {
            line_.clear();
            return;
        }
    }
    writeRow(lineNumber_, line_, tooLong);
    line_.clear();
}

void TableStream::writeRow(std::uint64_t lineNumber, std::string_view line, bool tooLong)
{
    RowText row(row_.data(), row_.size());
    ++rows_;
    if (tooLong) {
        appendBadRow(lineNumber, BadField::tooLong, shape_, row);
        ++failedRows_;
    } else if (const TableLine read = readTableLine(line); read.kind != LineKind::beam) {
        appendBadRow(lineNumber, read.badField, shape_, row);
        ++failedRows_;
    } else {
        analyseBeam(read.beam, shape_.modeCount, workspace_, analysis_);
        appendBeamRow(lineNumber, read.beam, analysis_, shape_, row);
        if (analysis_.status != AnalysisStatus::ok) ++failedRows_;
    }
    output_.append(row.view());
}

} // namespace beam::web
