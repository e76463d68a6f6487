#pragma once

// The many-beams panel's table: bytes of an input table in, the rows of
// beamvib-batch's output out, chunk by chunk, with the batch's default shape
// (three modes, no shapes).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "solve/beam_analysis.hpp"
#include "table/table_row.hpp"

namespace beam::web {

class TableStream {
public:
    TableStream();

    // Starts a new table: the output holds the header row.
    void begin();

    // Takes the next bytes of the input; `last` after the final ones, where
    // a last line without a line end still counts. The output then holds
    // the rows of the lines that ended in these bytes.
    void feed(std::string_view bytes, bool last);

    std::string_view output() const { return output_; }
    std::uint64_t rows() const { return rows_; }
    std::uint64_t failedRows() const { return failedRows_; }

private:
    void appendToLine(std::string_view part);
    void endLine();
    void writeRow(std::uint64_t lineNumber, std::string_view line, bool tooLong);

    RowShape shape_{};
    std::string output_;
    std::string row_;  // storage of one row, maxRowBytes(shape_) long
    std::string line_; // the current line, at most kMaxLineBytes of it
    bool lineTooLong_ = false;
    bool atStart_ = true;          // no byte of the input taken yet, but those of a byte order mark
    std::size_t bomMatched_ = 0;   // bytes of it held so far
    bool seenContent_ = false;
    std::uint64_t lineNumber_ = 0;
    std::uint64_t rows_ = 0;
    std::uint64_t failedRows_ = 0;
    AnalysisWorkspace workspace_{};
    BeamAnalysis analysis_{};
};

} // namespace beam::web
