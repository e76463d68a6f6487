#pragma once

#include <string>

#include "table/table_row.hpp"

namespace beam {

inline constexpr int kMaxJobs = 1024;

struct BatchOptions {
    std::string input = "-";  // "-": standard input
    std::string output;       // empty: standard output
    RowShape shape;
    int jobs = 1;             // worker threads
    int shardIndex = 1;       // this run analyses the data lines n with
    int shardCount = 1;       // (n - 1) mod shardCount = shardIndex - 1
};

enum class CommandAction { run, help, version, usageError };

struct CommandLine {
    CommandAction action = CommandAction::run;
    BatchOptions options;
    std::string problem; // usageError: one line naming the bad option or argument, without line end
};

// Reads the options with getopt_long; `defaultJobs` is the thread count when
// -j is not given (every core).
CommandLine parseCommandLine(int argc, char** argv, int defaultJobs);

// The text of --help and the line after a usage error, each line ended by
// LF (--version is the project's versionText).
extern const char* const kBatchHelp;
inline constexpr const char* kTryHelp = "Try 'beamvib-batch --help'.\n";

} // namespace beam
