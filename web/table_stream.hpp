#pragma once

// The many-beams panel's table: bytes of an input table in, the rows of
// beamvib-batch's output out, chunk by chunk, with the settings the batch
// takes from its options. The lines, the byte order mark, the header and
// when its row is due are the shared table reader's (TableRows); this only
// writes the rows it asks for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "solve/beam_analysis.hpp"
#include "table/table_rows.hpp"
#include "table/table_row.hpp"

namespace beam::web {

class TableStream {
public:
    TableStream();

    // Starts a new table with these settings.
    void begin(const TableSettings& settings = TableSettings{});

    // Takes the next bytes of the input; `last` after the final ones. The
    // output then holds what these bytes completed: the header row once the
    // first line has said whether it is a header, then the rows of the lines
    // that ended.
    void feed(std::string_view bytes, bool last);

    std::string_view output() const { return output_; }
    std::uint64_t rows() const { return rows_; }
    std::uint64_t failedRows() const { return failedRows_; }

    // A header that cannot be read ends the table with no row, as it ends
    // beamvib-batch: which problem, the input concerned (its row of
    // kBeamInputs, -1 for none) and the line.
    HeaderProblem headerProblem() const { return headerProblem_; }
    int headerColumn() const { return headerColumn_; }
    std::uint64_t headerLine() const { return headerLine_; }

private:
    void writeHeader();
    void writeRow(const TableItem& item);

    std::unique_ptr<TableRows> table_;
    std::unique_ptr<TableLayout> layout_; // the settings, and the columns once the header is known
    std::string output_;
    std::string row_; // storage of one row, maxRowBytes of the settings long
    HeaderProblem headerProblem_ = HeaderProblem::none;
    int headerColumn_ = -1;
    std::uint64_t headerLine_ = 0;
    std::uint64_t rows_ = 0;
    std::uint64_t failedRows_ = 0;
    RowWork work_{};
};

} // namespace beam::web
