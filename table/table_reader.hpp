#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "table/table_row.hpp"

namespace beam {

// What the reader found in the input.
enum class TableItemKind {
    beamLine, // a line to convert with readTableLine and the reader's columns()
    tooLong,  // a line longer than kMaxLineBytes: a bad row, its bytes not kept
    header,   // the first line, without numbers: columns() now names the fields
    badHeader // a header that lacks a field's column or names one twice: no row can be read
};

// Why a header cannot be read.
enum class HeaderProblem : std::uint8_t { none, missingColumn, repeatedColumn };

struct TableItem {
    TableItemKind kind = TableItemKind::beamLine;
    std::uint64_t lineNumber = 0; // 1-based, every line counted, skipped ones too
    std::uint64_t lineEnd = 0;    // input offset just after the line and its line end
    std::string_view text;        // beamLine: the line without its line end; valid until the next call
    HeaderProblem problem = HeaderProblem::none; // badHeader
    int column = -1; // badHeader: the input (its row of kBeamInputs) whose column is missing or repeated
};

// The input a header's column names among the table's first `rows` rows,
// perhaps in quotes (namedInput: its column or one of its names, in any
// case: L, l_mm, E, rho_kg_m3); -1 for another column.
int headerInput(std::string_view column, int rows = kBeamInputCount);

// Splits a table of beams into lines and tells the header from the data:
//
//   - Lines end with LF; a CR before the LF is part of the line end. The
//     last line needs no line end.
//   - A UTF-8 byte order mark at the start of the input is dropped, however
//     the bytes arrive.
//   - A line is known by its first character that is not a blank, wherever
//     it stands: none (an empty line, or blanks only, of any length) or '#'
//     (a comment, of any length) and it is skipped; any other line longer
//     than kMaxLineBytes, its line end not counted, is tooLong.
//   - The first line that is not skipped is a header when none of its fields
//     is a number, quoted or not. The header's columns name the inputs
//     (headerInput) in any order: every required one (L, b, H1 .. H8), and
//     perhaps others (a row's own material, E_GPa and rho_kg_m3); other
//     columns are passed over. Without a header the required inputs stand
//     in the table's order.
//
// Fed with the input's bytes in pieces of any size, it yields the same items
// as for the whole input at once. Holds at most one line, in storage taken
// at its creation; a line that lies whole within the bytes fed is not copied.
// One reader serves one input on one thread.
class TableReader {
public:
    // A header names the first `rows` rows of the table of inputs: those of
    // the analysis, or with kInputRowCount a design's limits too.
    explicit TableReader(int rows = kBeamInputCount);

    // The next bytes of the input. They stay the caller's, and must stay as
    // they are until next() asks for more.
    void feed(std::string_view bytes);
    // The input has ended.
    void finish();

    enum class Step { item, needInput, end };
    // The next item: item (and `item` is set), needInput (feed() or finish()
    // first), or end (the input is done).
    Step next(TableItem& item);

    // Where each input stands in a line: by position until a header says
    // otherwise.
    const ColumnMap& columns() const { return columns_; }

private:
    bool takeLine(std::string_view& line, std::uint64_t& lineEnd);
    std::string_view gathered();
    void keep(std::string_view part);
    bool yieldLine(std::string_view line, bool tooLong, std::uint64_t lineEnd, TableItem& item);
    void readHeader(std::string_view line, TableItem& item);

    std::unique_ptr<char[]> line_; // the part of a line that began in earlier bytes
    std::size_t kept_ = 0;         // bytes of it held
    std::uint64_t lineBytes_ = 0;  // bytes of the line so far, kept or not
    int firstDropped_ = -1;        // first non-blank byte beyond those kept, -1 for none
    bool lastWasCr_ = false;       // the line so far ends with CR

    std::string_view pending_;   // bytes fed and not yet split
    std::uint64_t offset_ = 0;   // input offset of pending_'s first byte
    std::size_t bomMatched_ = 0; // bytes of a byte order mark matched at the start
    bool atStart_ = true;        // still within the input's first three bytes
    bool finished_ = false;
    bool ended_ = false;

    std::uint64_t lineNumber_ = 0;
    bool decided_ = false; // the first line that is not skipped has been seen
    int rows_ = kBeamInputCount;
    ColumnMap columns_;
};

} // namespace beam
