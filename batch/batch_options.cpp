#include "batch/batch_options.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/command_line.hpp"
#include "table/table_options.hpp"

namespace beam {

namespace {

constexpr std::string_view kProgram = "beamvib-batch";

// The header's optional columns are the table of inputs'.
std::string synopsis()
{
    return "Usage: beamvib-batch [OPTION]... [FILE]\n"
           "Analyse many cantilever beams, one per line of FILE (standard input when\n"
           "FILE is missing or -), with the same computation and the same numbers as\n"
           "beamvib, and write one CSV row per beam.\n"
           "\n"
           "Each line holds the length L, the width b and the thicknesses H1 .. H8 in\n"
           "millimetres, separated by blanks, tabs or commas. Empty lines and lines\n"
           "beginning with # are skipped. A first line without numbers is a header\n"
           "that names the columns L, b, H1 .. H8 (perhaps with _mm) in any order, and\n"
           "perhaps " +
           optionalColumnsText() + ".\n\n";
}

std::string epilogue()
{
    std::string text = "\nRow status: ";
    for (const AnalysisStatus status : {AnalysisStatus::ok}) text += std::string(statusWord(status)) + ", ";
    text += "bad-input:FIELD";
    for (const AnalysisStatus status :
         {AnalysisStatus::singularMass, AnalysisStatus::noConvergence, AnalysisStatus::brokenBeam}) {
        text += ", " + std::string(statusWord(status));
    }
    return text + ".\n"
                  "Exit status: 0 every row ok, 8 a row failed, 16 the input or the output\n"
                  "could not be read or written, 2 a usage error.\n"
                  "See beamvib-batch(1).\n";
}

} // namespace

BatchCommandLine readBatchCommandLine(int argc, char** argv, int defaultJobs)
{
    BatchCommandLine line;
    BatchOptions& options = line.options;
    options.jobs = defaultJobs < 1 ? 1 : defaultJobs > kMaxJobs ? kMaxJobs : defaultJobs;
    TableSettings& table = options.table;

    InputOptions inputs;

    std::vector<CommandLineOption> taken = {
        outputOption(options.output),
        modesOption(table.analysis.modeCount),
        theoryOption(table.analysis.theory),
        {"shapes", 0, {}, "add the eight normalised deflections of each mode",
         [&table](std::string_view) -> std::string {
             table.shapes = true;
             return {};
         }},
    };
    for (CommandLineOption& option : inputs.options()) taken.push_back(std::move(option));
    taken.insert(taken.end(), {
        {"mass", 0, {}, "add the beam's mass in kilograms (" + columnName(OutputColumn{ColumnKind::mass}) + ")",
         [&table](std::string_view) -> std::string {
             table.mass = true;
             return {};
         }},
        {"sensitivities", 0, {},
         "add each mode's slopes dfK_dH1 .. dfK_dH8, dfK_dL,\ndfK_db in Hz/mm (with a material also dfK_dE in\nHz/GPa and dfK_drho in Hz per kg/m^3)",
         [&table](std::string_view) -> std::string {
             table.analysis.sensitivities = true;
             return {};
         }},
        jobsOption(options.jobs),
        shardOption(options.shardIndex, options.shardCount),
    });
    const std::string before = synopsis();
    const std::string after = epilogue();
    const CommandLineForm form{kProgram, before, after, 1, taken, "one input file at most, not also"};

    const CommandLineReading reading = readCommandLine(argc, argv, form);
    if (reading.answered) {
        line.answered = true;
        line.exitStatus = reading.exitStatus;
        return line;
    }
    table.analysis = inputs.applied(table.analysis);
    table.given = inputs.given();
    if (reading.operandCount == 1) {
        options.input = reading.operands[0];
        if (options.input.empty()) {
            line.answered = true;
            line.exitStatus = reportUsageError(kProgram, "the input file name is empty");
        }
    }
    return line;
}

} // namespace beam
