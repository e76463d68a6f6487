#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "solve/beam_analysis.hpp"

namespace beam {

// The longest input line the batch holds, without its line end; a longer
// line is a bad-input row and its bytes are not kept.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Ten fields per beam, named as the output header names them.
inline constexpr int kFieldCount = 10;

// What one input line holds.
enum class LineKind {
    skipped, // empty, blanks only, or a comment (first non-blank character '#')
    beam,    // ten numbers
    bad,     // anything else; `badField` says what
};

// Why a line is not a beam: the field (L, b, H1 .. H8) that is missing, empty,
// not a number or beyond the range of a double, or the whole line.
enum class BadField : std::uint8_t {
    none,
    length, width, h1, h2, h3, h4, h5, h6, h7, h8,
    tooManyFields,
    tooLong,
};

struct TableLine {
    LineKind kind = LineKind::skipped;
    BeamMillimetres beam{};
    BadField badField = BadField::none;
};

// Where the ten fields stand in a line: field i (L, b, H1 .. H8) in column
// column[i], counted from 0; a line with more than columnCount fields has
// too many. The default is by position: field i in column i, ten columns.
struct ColumnMap {
    std::array<std::int32_t, kFieldCount> column{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::int32_t columnCount = kFieldCount;
    // The fields in the order of their columns, so that one pass over a
    // line meets them in turn.
    std::array<std::int8_t, kFieldCount> fieldsInColumnOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
};

// The fields of a line one after another: separated by blanks, tabs or one
// comma with blanks around it (a CR counts as a blank); two commas in a row,
// or one at either end, enclose an empty field. A line of blanks has none.
class FieldCursor {
public:
    explicit FieldCursor(std::string_view line) : line_(line), at_(skipBlanks(0)), done_(at_ == line.size()) {}

    bool next(std::string_view& field)
    {
        if (done_) return false;
        const std::size_t start = at_;
        while (at_ < line_.size() && !endsField(line_[at_])) ++at_;
        field = line_.substr(start, at_ - start);
        at_ = skipBlanks(at_);
        if (at_ == line_.size()) {
            done_ = true;
        } else if (line_[at_] == ',') {
            at_ = skipBlanks(at_ + 1);
        }
        return true;
    }

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

private:
    static bool endsField(char c) { return isBlank(c) || c == ','; }
    std::size_t skipBlanks(std::size_t at) const
    {
        while (at < line_.size() && isBlank(line_[at])) ++at;
        return at;
    }

    std::string_view line_;
    std::size_t at_;
    bool done_;
};

// Splits a line (without its line end) into its fields, takes the ten of
// the beam from the columns `columns` names, and converts each as the
// dialogue converts a typed value, strictly; the other columns are passed
// over unread. A line is bad at the first of L, b, H1 .. H8 that is missing,
// empty or not a number, and otherwise when it has more fields than columns.
TableLine readTableLine(std::string_view line, const ColumnMap& columns = ColumnMap{});

// The options that shape the output rows.
struct RowShape {
    int modeCount = kReportedModeCount; // frequencies f1 .. fK of the K lowest modes
    bool shapes = false;                // then m1_w1 .. mK_w8
};

// Most bytes one row can take, its line end included.
std::size_t maxRowBytes(const RowShape& shape);

// Output text in storage fixed at its creation; a row that does not fit is
// never cut, the caller makes room first.
class RowText {
public:
    RowText(char* bytes, std::size_t capacity) : bytes_(bytes), capacity_(capacity) {}
    void append(char c)
    {
        if (length_ < capacity_) bytes_[length_++] = c;
    }
    void append(std::string_view text);
    void appendNumber(double value);        // shortest form that reads back as the same double
    void appendNumber(std::uint64_t value);
    std::size_t size() const { return length_; }
    std::size_t room() const { return capacity_ - length_; }
    std::string_view view() const { return {bytes_, length_}; }
    void clear() { length_ = 0; }

private:
    char* bytes_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

// The header row: line,L_mm,b_mm,H1_mm,...,H8_mm,f1_Hz,...[,m1_w1,...],status
void appendHeaderRow(const RowShape& shape, RowText& out);

// The row of a beam that was analysed: its values as read, the frequencies
// (and shapes) as computed, failed or not, and the status word.
void appendBeamRow(std::uint64_t lineNumber, const BeamMillimetres& beam, const BeamAnalysis& analysis,
                   const RowShape& shape, RowText& out);

// The row of a line that is not a beam: its number, empty value columns and
// "bad-input:" with the field or the reason.
void appendBadRow(std::uint64_t lineNumber, BadField badField, const RowShape& shape, RowText& out);

// The row of input line `lineNumber`, whatever it holds: a line too long to
// be kept (`tooLong`, `text` unused), a line that is not a beam, or a beam,
// read with `columns` and analysed in `workspace` and `analysis`. Returns
// whether the row failed: its status is not ok.
bool appendLineRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, const ColumnMap& columns,
                   const RowShape& shape, AnalysisWorkspace& workspace, BeamAnalysis& analysis, RowText& out);

// The name of a field (L, b, H1 .. H8), or too-many-fields, too-long; the
// text after "bad-input:".
std::string_view badFieldText(BadField field);

} // namespace beam
