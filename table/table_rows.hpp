#pragma once

#include <string_view>

#include "table/table_reader.hpp"
#include "table/table_row.hpp"

namespace beam {

// The decisions every front end of a table of beams makes on the reader's
// items, made once for beamvib-batch and the page alike:
//
//   - the header row is due as soon as the first line that is not skipped
//     has said whether it is a header, or at the end of an input without
//     such a line, and only then: never before, never twice;
//   - from then on the rows read their fields with columns();
//   - a beam line and a line too long to be kept each become a row, in
//     input order;
//   - a header that cannot be read ends the table before any row.
//
// Fed as the reader is fed, in pieces of any size. One table on one thread.
class TableRows {
public:
    // A header names the first `rows` rows of the table of inputs (TableReader).
    explicit TableRows(int rows = kBeamInputCount) : reader_(rows) {}

    enum class Step {
        needInput, // feed() or finish() first
        header,    // write the header row now
        row,       // write the row of `item` (a beamLine or a tooLong item)
        badHeader, // `item` says why the header cannot be read; nothing follows
        end,       // the input is done
    };

    void feed(std::string_view bytes) { reader_.feed(bytes); }
    void finish() { reader_.finish(); }

    // The next step; `item` is set for a row and a bad header, its text valid
    // until the next call.
    Step next(TableItem& item);

    // Where each field stands in a line, from the header step on.
    const ColumnMap& columns() const { return reader_.columns(); }

private:
    TableReader reader_;
    bool headerDue_ = true;
    bool firstRowHeld_ = false; // the first line, met before its header step
    bool ended_ = false;        // a header that cannot be read
    TableItem firstRow_;
};

} // namespace beam
