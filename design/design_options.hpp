#pragma once

#include <array>
#include <string>

#include "optimise/design_problem.hpp"

namespace beam {

// How one design is shown: on a terminal the summary, elsewhere the CSV row,
// unless --summary or --csv says which.
enum class DesignFormat { automatic, summary, csv };

struct DesignOptions {
    // The problem of every design: in one-problem mode with the beam (and
    // perhaps the start) from the operands; in table mode each line gives
    // L, b, the start and perhaps the material.
    DesignProblem problem;
    std::array<bool, kElementCount> fixAtStart{}; // --fix Hj without a value: the start's Hj
    bool materialChosen = false; // a material option was given (the CSV echoes it)
    int modeCount = 0;           // --modes; 0: three, or the highest mode a limit names
    bool optimality = false;     // --optimality: the first-order check and each limit's standing shown

    bool table = false;          // --table: one problem a line
    std::string input = "-";     // the table; "-": standard input
    std::string output;          // -o: the CSV's file; empty: standard output
    std::string resultFile;      // --result-file: the design's result file
    int frontCount = 0;          // --front: the points of the mass-frequency front; 0: none
    std::string picture;         // --picture: the front's picture
    DesignFormat format = DesignFormat::automatic;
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

// Reads the command line with the project's one command-line reader;
// `defaultJobs` is the thread count of a table without -j (every core).
DesignCommandLine readDesignCommandLine(int argc, char** argv, int defaultJobs);

} // namespace beam
