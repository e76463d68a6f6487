#pragma once

#include <string>

#include "table/table_options.hpp"
#include "table/table_row.hpp"

namespace beam {

struct BatchOptions {
    std::string input = "-";  // "-": standard input
    std::string output;       // empty (or "-" on the line): standard output
    TableSettings table;      // the analysis and the output columns
    int jobs = 1;             // worker threads
    int shardIndex = 1;       // this run analyses the data lines n with
    int shardCount = 1;       // (n - 1) mod shardCount = shardIndex - 1
};

// What the command line asks of beamvib-batch. When `answered` is set the
// help, the version or a usage error has been said and the batch leaves at
// once with `exitStatus`; otherwise it runs with `options`.
struct BatchCommandLine {
    bool answered = false;
    int exitStatus = 0;
    BatchOptions options;
};

// Reads the command line with the project's one command-line reader;
// `defaultJobs` is the thread count when -j is not given (every core).
BatchCommandLine readBatchCommandLine(int argc, char** argv, int defaultJobs);

} // namespace beam
