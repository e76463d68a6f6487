#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "inputs/beam_inputs.hpp"
#include "solve/beam_analysis.hpp"

namespace beam {

// The longest input line the batch holds, without its line end; a longer
// line is a bad-input row and its bytes are not kept.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

// What one input line holds.
enum class LineKind {
    skipped, // empty, blanks only, or a comment (first non-blank character '#')
    beam,    // the values of a beam
    bad,     // anything else; `fault` says what
};

// Why a line is not a beam: an input (a row of the table of inputs) that is
// missing, empty, not a number or beyond the range of a double, or not what
// its rule allows; or the whole line.
struct LineFault {
    enum Kind : std::uint8_t { none, badInput, tooManyFields, tooLong };
    Kind kind = none;
    int input = -1; // badInput: its row of kBeamInputs

    static constexpr LineFault ofInput(int row) { return {badInput, row}; }
    bool operator==(const LineFault&) const = default;
};

// The word of a fault, after "bad-input:": the input's word (L, b, H1 ..
// H8, E_GPa, rho_kg_m3, ...), too-many-fields, too-long.
std::string_view lineFaultWord(LineFault fault);

struct TableLine {
    LineKind kind = LineKind::skipped;
    // The beam and its settings: the defaults given to the reader, with the
    // line's own values over them.
    BeamInputs inputs{};
    LineFault fault{};
};

// Where the inputs stand in a line: input i in column column[i], counted
// from 0, or -1 when the line has no such column (only an input that is
// not required may lack one); a line with more than columnCount fields has
// too many. The default is by position: the required inputs (L, b, H1 ..
// H8) in the table's order, in as many columns.
struct ColumnMap {
    constexpr ColumnMap()
    {
        column.fill(-1);
        inColumnOrder.fill(-1);
        for (int i = 0; i < kBeamInputCount; ++i) {
            if (!beamInput(i).required) continue;
            column[static_cast<std::size_t>(i)] = columnCount;
            inColumnOrder[static_cast<std::size_t>(present++)] = static_cast<std::int8_t>(i);
            ++columnCount;
        }
    }

    // Every row of the table of inputs (a design's table reads the limits
    // of its lines too).
    std::array<std::int32_t, kInputRowCount> column{};
    std::int32_t columnCount = 0;
    // The inputs that have a column, in the order of their columns, so that
    // one pass over a line meets them in turn.
    std::array<std::int8_t, kInputRowCount> inColumnOrder{};
    std::int32_t present = 0;

    // The inputs the lines carry.
    InputSet inputs() const
    {
        InputSet set;
        for (int i = 0; i < kInputRowCount; ++i) {
            if (column[static_cast<std::size_t>(i)] >= 0) set.add(i);
        }
        return set;
    }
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
// inputs from the columns `columns` names, and converts each as the dialogue
// converts a typed value, strictly; the other columns are passed over
// unread. The line's inputs are `defaults` with the values of the line over
// them. A line is bad at the first input, in the table's order, that is
// missing, empty or not a number, or whose rule refuses it (a dimension is
// taken whatever its number), and otherwise when it has more fields than
// columns.
TableLine readTableLine(std::string_view line, const ColumnMap& columns = ColumnMap{},
                        const BeamInputs& defaults = BeamInputs{});

// What shapes a table of rows: the analysis of each beam, and the output
// columns beyond the inputs and the frequencies.
struct TableSettings {
    // The mode count, whether to compute the sensitivities (then df1_dH1 ..
    // columns), and the material (and every other setting) of a row
    // without a column of its own.
    AnalysisSettings analysis{};
    bool shapes = false; // m1_w1 .. mK_w8
    bool mass = false;   // mass_kg
    // The inputs an option gave (--material gives E and rho): their columns
    // are echoed, as are those a header names.
    InputSet given{};
};

// The kinds of output column, in the order they come.
enum class ColumnKind : std::uint8_t {
    line,        // the input line's number
    input,       // the value of an input (index: its row of kBeamInputs): L_mm, E_GPa
    frequency,   // fK_Hz of mode K
    deflection,  // mK_wJ: deflection J (1 .. 8) of mode K
    sensitivity, // dfK_dP of mode K by the input P (index: its row): df1_dH3
    tipDeflection,    // tip_deflection_mm, under the tip load
    maxStress,        // max_stress_MPa, the largest bending stress under it
    maxStressSegment, // max_stress_segment, where it is (1 .. 8; 0 for no response)
    mass,        // mass_kg
    status,      // the status word
};

struct OutputColumn {
    ColumnKind kind = ColumnKind::line;
    std::int8_t mode = 0;  // 1-based, for frequency, deflection and sensitivity
    std::int8_t index = 0; // see ColumnKind
};

// The most columns a row can have: the line, every input, and for each of
// 16 modes its frequency, 8 deflections and every slope, the static
// response, the mass and the status.
inline constexpr std::size_t kMaxOutputColumns =
    1 + kBeamInputCount + kMaxModeCount * (1 + kElementCount + kSlopeCount) + 3 + 2;

// The output columns of a table, in their order: line, the echoed inputs in
// the table's order (L_mm .. H8_mm, [E_GPa, rho_kg_m3]), f1_Hz .. fK_Hz,
// [m1_w1 .. mK_w8], [the slopes of each mode by the echoed inputs, in the
// slope order: df1_dH1 .. df1_dH8, df1_dL, df1_db [df1_dE, df1_drho], ..],
// [tip_deflection_mm, max_stress_MPa, max_stress_segment], [mass_kg],
// status. An input that is not required is echoed (and its slope given)
// when an option or a column gives it or one of its group; the static
// response comes with the tip load, the setting it asks for.
class OutputColumns {
public:
    OutputColumns(const TableSettings& settings, InputSet columnInputs);

    std::span<const OutputColumn> all() const { return {columns_.data(), count_}; }
    std::size_t size() const { return count_; }
    // The inputs whose columns are echoed.
    InputSet echoed() const { return echoed_; }
    // The settings of the rows: the table's, with what the echoed inputs ask for.
    const AnalysisSettings& analysis() const { return analysis_; }

private:
    void add(ColumnKind kind, int mode = 0, int index = 0);

    std::array<OutputColumn, kMaxOutputColumns> columns_{};
    std::size_t count_ = 0;
    InputSet echoed_{};
    AnalysisSettings analysis_{};
};

// Everything a row is made from: the settings, where the inputs stand and
// the output columns, all fixed once the header (or its absence) is known.
struct TableLayout {
    TableLayout(const TableSettings& tableSettings, const ColumnMap& inputColumns)
        : settings(tableSettings), input(inputColumns), output(tableSettings, inputColumns.inputs())
    {
    }

    // What a line's inputs are before its own values: the settings', with
    // what the inputs given ask for (the tip load's static response).
    BeamInputs defaults() const { return BeamInputs{BeamMillimetres{}, output.analysis()}; }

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

// The name of one output column: f2_Hz, df1_dH3, mass_kg.
void appendColumnName(const OutputColumn& column, RowText& out);
std::string columnName(const OutputColumn& column);

// The row of a beam that was analysed: the inputs it was analysed with, the
// frequencies (shapes, slopes, mass) as computed, failed or not, and the
// status word.
void appendBeamRow(std::uint64_t lineNumber, const BeamInputs& inputs, const BeamAnalysis& analysis,
                   const OutputColumns& columns, RowText& out);

// The row of a line that is not a beam: its number, empty value columns and
// "bad-input:" with the input or the reason.
void appendBadRow(std::uint64_t lineNumber, LineFault fault, const OutputColumns& columns, RowText& out);

// The storage of one analysis, for the rows of one thread: the other
// theory's analysis for a notice's words.
struct RowWork {
    AnalysisWorkspace workspace{};
    BeamAnalysis analysis{};
    BeamAnalysis shear{};
};

// Most bytes of one notice of appendLineRow, its line end included.
inline constexpr std::size_t kMaxNoteBytes = 512;

// The kinds of a row's notice, each counted apart once kShownNotes of it
// were shown (table/table_pipeline.hpp). A notice line begins with its
// kind's byte, which is not shown: '0' + the kind.
enum class NoteKind : std::uint8_t {
    bendingModel, // the bending model more than 1 % off
    outOfRange,   // an input that leaves its beam without a result
};
inline constexpr int kNoteKinds = 2;
constexpr char noteKindByte(NoteKind kind) { return static_cast<char>('0' + static_cast<int>(kind)); }

// The row of input line `lineNumber`, whatever it holds: a line too long to
// be kept (`tooLong`, `text` unused), a line that is not a beam, or a beam,
// read and analysed as `layout` says (its own columns win over the
// settings). Returns whether the row failed: its status is not ok. With a
// `note`, a beam analysed with the bending model whose reported frequencies
// lie more than 1 % from the shear-deformable theory's gets a line there
// ("line 12: the bending-beam model is more than 1 % off at ...; --theory=
// timoshenko includes them"), and a beam that has no result for an input
// alone (failedAnalysisInput) one that names it ("line 3: b = 1e+308 mm puts
// the beam's mass or matrices beyond the range of a double"); the row is
// the same bytes either way.
bool appendLineRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, const TableLayout& layout,
                   RowWork& work, RowText& out, RowText* note = nullptr);

// The notice of one beam analysed with the bending model, when it is beyond
// the tolerance: "0line 12: the bending-beam model ...\n" into `note`
// (counted cheaply first, then measured with the other theory). Returns
// whether there was one.
bool appendBendingNote(std::uint64_t lineNumber, const BeamInputs& inputs, const BeamAnalysis& analysis,
                       AnalysisWorkspace& workspace, BeamAnalysis& shear, RowText& note);

// The notice of a beam that has no result for one input alone
// (failedAnalysisInput, with `trial` and `workspace` for its trials):
// "1line 3: m_tip = 1e+30 kg is out of range: ...\n" into `note`. Returns
// whether there was one.
bool appendOutOfRangeNote(std::uint64_t lineNumber, const BeamInputs& inputs, const BeamAnalysis& analysis,
                          AnalysisWorkspace& workspace, BeamAnalysis& trial, RowText& note);

} // namespace beam
