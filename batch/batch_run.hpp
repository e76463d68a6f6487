#pragma once

#include "batch/batch_options.hpp"
#include "table/table_pipeline.hpp"

namespace beam {

// Where a batch reads and writes, and what came of it: a table run's.
using BatchStreams = TableStreams;
using BatchOutcome = TableOutcome;

// Streams the input through options.jobs analysis threads and writes the
// header and one row per beam line in input order, whatever the thread
// count, through the table pipeline (runTable, which says what the run
// guarantees): a row is the analysis of its line as appendLineRow makes it.
BatchOutcome runBatch(const BatchOptions& options, const BatchStreams& streams);

// The same between the files the options name (runTableFiles); returns the
// exit status.
int runBatchFiles(const BatchOptions& options);

} // namespace beam
