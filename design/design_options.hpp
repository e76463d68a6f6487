#pragma once

#include <array>
#include <string>

#include "inputs/beam_inputs.hpp"
#include "optimise/design_problem.hpp"

namespace beam {

// How one design is shown: on a terminal the summary, elsewhere the CSV row;
// --summary and --csv ask for either wherever standard output goes, both
// for both.
struct DesignFormat {
    bool summary = false; // --summary
    bool csv = false;     // --csv
};

// Where one design's outputs go, from the options and whether standard
// output is a terminal.
struct DesignOutputs {
    bool csv = false;     // the CSV: into -o's file, or onto standard output
    bool summary = false; // the summary
    // The summary goes to standard error when the CSV has standard output.
    bool summaryOnStandardError = false;
};

struct DesignOptions {
    // The problem of every design: in one-problem mode with the beam (and
    // perhaps the start) from the operands; in table mode each line gives
    // L, b, the start and perhaps the material. Its analysis reports the
    // modes shown.
    DesignProblem problem;
    std::array<bool, kElementCount> fixAtStart{}; // --fix Hj without a value: the start's Hj
    InputSet given{};        // the inputs an option gave (the CSV echoes them)
    int modeCount = 0;       // --modes; 0: three, or the highest mode a limit names
    bool optimality = false; // --optimality: the first-order check and each limit's standing shown

    bool table = false;          // --table: one problem a line
    std::string input = "-";     // the table; "-": standard input
    std::string output;          // -o: the CSV's file; empty: standard output
    std::string resultFile;      // --result-file: the design's result file
    int frontCount = 0;          // --front: the points of the mass-frequency front; 0: none
    std::string picture;         // --picture: the front's picture
    DesignFormat format;
    int jobs = 1;
    int shardIndex = 1;
    int shardCount = 1;
};

// The modes the rows and the summary show: --modes, or at least three and
// every mode a limit names.
int shownModeCount(const DesignOptions& options);

struct DesignCommandLine {
    bool answered = false; // help, version or a usage error said: leave with exitStatus
    int exitStatus = 0;
    DesignOptions options;
};

DesignOutputs designOutputs(const DesignOptions& options, bool terminal);

// Two outputs of one design that would land in one file (-o, --result-file,
// --picture, and standard output or error where the CSV or the summary
// goes): the usage error's text, empty when there are none. Then nothing may
// be written.
std::string sharedOutputFault(const DesignOptions& options, const DesignOutputs& outputs);

// Reads the command line with the project's one command-line reader;
// `defaultJobs` is the thread count of a table without -j (every core).
DesignCommandLine readDesignCommandLine(int argc, char** argv, int defaultJobs);

} // namespace beam
