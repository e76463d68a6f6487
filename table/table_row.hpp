#pragma once

#include <cstddef>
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
    bool noNumbers = false; // no field is a number: a header when it is the first line
};

// Splits a line (without its line end; a CR before it counts as a blank)
// into fields separated by blanks, tabs or one comma with blanks around it,
// and converts each as the dialogue converts a typed value, strictly. Two
// commas in a row, or one at either end, enclose an empty field.
TableLine readTableLine(std::string_view line);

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

// The status word of an analysis: ok, singular-mass, no-convergence,
// broken-beam.
std::string_view statusWord(AnalysisStatus status);

} // namespace beam
