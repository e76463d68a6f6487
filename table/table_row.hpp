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

// Ten fields per beam, named as the output header names them: L, b, H1 .. H8.
inline constexpr int kFieldCount = 10;

// Two more that a header may name: a row's own Young's modulus E_GPa and
// density rho_kg_m3. Field kFieldCount is E, kFieldCount + 1 is rho.
inline constexpr int kInputFieldCount = kFieldCount + 2;

// What one input line holds.
enum class LineKind {
    skipped, // empty, blanks only, or a comment (first non-blank character '#')
    beam,    // ten numbers
    bad,     // anything else; `badField` says what
};

// Why a line is not a beam: the field (L, b, H1 .. H8, E_GPa, rho_kg_m3)
// that is missing, empty, not a number or beyond the range of a double (and
// for the material, not above zero), or the whole line.
enum class BadField : std::uint8_t {
    none,
    length, width, h1, h2, h3, h4, h5, h6, h7, h8,
    tooManyFields,
    tooLong,
    modulus, density,
};

// A row's own material, where its header has the columns.
struct RowMaterial {
    bool hasModulus = false;
    bool hasDensity = false;
    Material material{};
};

struct TableLine {
    LineKind kind = LineKind::skipped;
    BeamMillimetres beam{};
    RowMaterial material{};
    BadField badField = BadField::none;
};

// Where the fields stand in a line: field i (L, b, H1 .. H8, E, rho) in
// column column[i], counted from 0, or -1 when the line has no such column
// (only E and rho may lack one); a line with more than columnCount fields
// has too many. The default is by position: the ten dimensions in columns
// 0 .. 9, ten columns.
struct ColumnMap {
    std::array<std::int32_t, kInputFieldCount> column{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1};
    std::int32_t columnCount = kFieldCount;
    // The fields that have a column, in the order of their columns, so that
    // one pass over a line meets them in turn.
    std::array<std::int8_t, kInputFieldCount> fieldsInColumnOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1};
    std::int32_t fieldsPresent = kFieldCount;

    // Whether the lines carry a material column.
    bool hasMaterial() const { return column[kFieldCount] >= 0 || column[kFieldCount + 1] >= 0; }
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

// Splits a line (without its line end) into its fields, takes those of the
// beam (and of its material) from the columns `columns` names, and converts
// each as the dialogue converts a typed value, strictly; the other columns
// are passed over unread. A line is bad at the first of L, b, H1 .. H8,
// E_GPa, rho_kg_m3 that is missing, empty or not a number (a material value
// also when it is not a positive finite number), and otherwise when it has
// more fields than columns.
TableLine readTableLine(std::string_view line, const ColumnMap& columns = ColumnMap{});

// What shapes a table of rows: the analysis of each beam, and the output
// columns beyond the dimensions and the frequencies.
struct TableSettings {
    // The mode count, the material of a row without its own, and whether to
    // compute the sensitivities (then df1_dH1 .. columns).
    AnalysisSettings analysis{};
    bool shapes = false;   // m1_w1 .. mK_w8
    bool mass = false;     // mass_kg
    bool material = false; // E_GPa, rho_kg_m3 echoed (a material was chosen); a material column implies it
};

// The kinds of output column, in the order they come.
enum class ColumnKind : std::uint8_t {
    line,        // the input line's number
    dimension,   // index 0 .. 9: L_mm, b_mm, H1_mm .. H8_mm
    modulus,     // E_GPa
    density,     // rho_kg_m3
    frequency,   // fK_Hz of mode K
    deflection,  // mK_wJ: deflection J (1 .. 8) of mode K
    sensitivity, // dfK_dP of mode K: index 0 .. 7 H1 .. H8, 8 L, 9 b, 10 E, 11 rho
    mass,        // mass_kg
    status,      // the status word
};

inline constexpr int kSensitivityLength = kElementCount;
inline constexpr int kSensitivityWidth = kElementCount + 1;
inline constexpr int kSensitivityModulus = kElementCount + 2;
inline constexpr int kSensitivityDensity = kElementCount + 3;

struct OutputColumn {
    ColumnKind kind = ColumnKind::line;
    std::int8_t mode = 0;  // 1-based, for frequency, deflection and sensitivity
    std::int8_t index = 0; // see ColumnKind
};

// The most columns a row can have: the line, ten dimensions, the material,
// and for each of 16 modes its frequency, 8 deflections and 12 slopes, the
// mass and the status.
inline constexpr std::size_t kMaxOutputColumns = 1 + kFieldCount + 2 + kMaxModeCount * (1 + kElementCount + 12) + 2;

// The output columns of a table, in their order: line, L_mm .. H8_mm,
// [E_GPa, rho_kg_m3], f1_Hz .. fK_Hz, [m1_w1 .. mK_w8], [df1_dH1 .. df1_db
// [df1_dE, df1_drho], .. for each mode], [mass_kg], status. The material
// columns (and the slopes by E and rho) are there when a material is in
// play: chosen in the settings, or carried by the lines.
class OutputColumns {
public:
    OutputColumns(const TableSettings& settings, bool materialColumns);

    std::span<const OutputColumn> all() const { return {columns_.data(), count_}; }
    std::size_t size() const { return count_; }
    bool material() const { return material_; }

private:
    void add(ColumnKind kind, int mode = 0, int index = 0);

    std::array<OutputColumn, kMaxOutputColumns> columns_{};
    std::size_t count_ = 0;
    bool material_ = false;
};

// Everything a row is made from: the settings, where the input fields stand
// and the output columns, all fixed once the header (or its absence) is known.
struct TableLayout {
    TableLayout(const TableSettings& tableSettings, const ColumnMap& inputColumns)
        : settings(tableSettings), input(inputColumns), output(tableSettings, inputColumns.hasMaterial())
    {
    }

    TableSettings settings;
    ColumnMap input;
    OutputColumns output;
};

// Most bytes one row of a table with these settings can take, its line end
// included, whatever columns a header adds.
std::size_t maxRowBytes(const TableSettings& settings);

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

// The header row: the names of the output columns, comma separated.
void appendHeaderRow(const OutputColumns& columns, RowText& out);

// The name of one output column: "f2_Hz", "df1_dH3", "mass_kg".
void appendColumnName(const OutputColumn& column, RowText& out);

// The row of a beam that was analysed: its values as read, the material it
// was analysed with, the frequencies (shapes, slopes, mass) as computed,
// failed or not, and the status word.
void appendBeamRow(std::uint64_t lineNumber, const BeamMillimetres& beam, const Material& material,
                   const BeamAnalysis& analysis, const OutputColumns& columns, RowText& out);

// The row of a line that is not a beam: its number, empty value columns and
// "bad-input:" with the field or the reason.
void appendBadRow(std::uint64_t lineNumber, BadField badField, const OutputColumns& columns, RowText& out);

// The storage of one analysis, for the rows of one thread.
struct RowWork {
    AnalysisWorkspace workspace{};
    BeamAnalysis analysis{};
};

// The row of input line `lineNumber`, whatever it holds: a line too long to
// be kept (`tooLong`, `text` unused), a line that is not a beam, or a beam,
// read and analysed as `layout` says (its own material columns win over the
// settings' material). Returns whether the row failed: its status is not ok.
bool appendLineRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, const TableLayout& layout,
                   RowWork& work, RowText& out);

// The BadField of input field `field` (0 .. 11: L, b, H1 .. H8, E, rho).
BadField badFieldOf(int field);

// The name of a field (L, b, H1 .. H8, E_GPa, rho_kg_m3), or
// too-many-fields, too-long; the text after "bad-input:".
std::string_view badFieldText(BadField field);

} // namespace beam
