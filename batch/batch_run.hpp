#pragma once

#include <cstdint>

#include "batch/batch_options.hpp"
#include "io/replaced_file.hpp"
#include "table/table_reader.hpp"

namespace beam {

// Where a batch reads and writes: descriptors and a file the caller opened.
struct BatchStreams {
    int input = 0;               // read to its end
    ResultFile* outputFile = nullptr; // the CSV, replaced whole at its close (-o)
    int output = 1;              // the CSV when there is no outputFile
    int progress = -1;           // the progress line, -1 for none
    int notices = -1;            // a line on what the run goes on without (threads), -1 for none
    std::uint64_t inputSize = 0; // bytes of a regular input file, for the progress line
};

struct BatchOutcome {
    std::uint64_t rows = 0;       // rows written after the header
    std::uint64_t failedRows = 0; // rows whose status is not ok
    int readError = 0;            // errno of a read the system refused, 0 when none
    int writeError = 0;           // errno of a write the system refused, 0 when none
    // A header that cannot be read: nothing was written.
    HeaderProblem headerProblem = HeaderProblem::none;
    BadField headerColumn = BadField::none; // the field whose column is missing or named twice
    std::uint64_t headerLine = 0;
};

// Streams the input through options.jobs analysis threads (as many of them
// as the system starts, at least the calling thread, said on
// streams.notices) and writes the header and one row per beam line in input
// order, whatever the thread count.
// Memory is fixed at the start by the thread count and the row shape: a
// bounded window of lines is in flight, and no line is held beyond
// kMaxLineBytes. The lines, the header and the columns are those
// TableReader finds. A refused read or write stops the run at once, the
// reading too; what was written stays written. A header that cannot be
// read stops it before anything is written. The progress line is cleared
// before it returns. Memory the system will not give is met as
// std::bad_alloc, before any row is written.
BatchOutcome runBatch(const BatchOptions& options, const BatchStreams& streams);

} // namespace beam
