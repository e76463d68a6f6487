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

// The header's optional columns are the table of inputs', in lines as wide
// as the text above them.
std::string synopsis()
{
    constexpr std::size_t kSynopsisWidth = 75;
    return "Usage: beamvib-batch [OPTION]... [FILE]\n"
           "Analyse many cantilever beams, one per line of FILE (standard input when\n"
           "FILE is missing or -), with the same computation and the same numbers as\n"
           "beamvib, and write one CSV row per beam.\n"
           "\n"
           "Each line holds the length L, the width b and the thicknesses H1 .. H8 in\n"
           "millimetres, separated by blanks, tabs or commas. Empty lines and lines\n"
           "beginning with # are skipped. A first line without numbers is a header\n"
           "that names the columns L, b, H1 .. H8 (perhaps with _mm) in any order, and\n" +
           wrappedText("perhaps " + optionalColumnsText() + ".", kSynopsisWidth) + "\n\n";
}

// "Hz/mm", "Hz per kg/m^3": the unit of a slope by the input.
std::string slopeUnit(const BeamInput& input)
{
    const bool compound = input.unit.find('/') != std::string_view::npos;
    return (compound ? "Hz per " : "Hz/") + std::string(input.unit);
}

// The slope columns by the inputs `which`, in their order, each run of one
// unit followed by it, the eight thicknesses as the first and the last:
// "dfK_dH1 .. dfK_dH8, dfK_dL, dfK_db in Hz/mm", "dfK_dE in Hz/GPa and
// dfK_drho in Hz per kg/m^3".
std::string slopeColumns(InputSet which)
{
    std::string text;
    const BeamInput* previous = nullptr;
    for (const int i : kSlopeOrder) {
        const BeamInput& input = beamInput(i);
        if (!which.has(i) || (input.segment > 1 && input.segment < kElementCount)) continue;
        if (previous != nullptr) {
            if (input.segment == kElementCount) {
                text += " ..";
            } else if (input.unit != previous->unit) {
                text += " in " + slopeUnit(*previous) + " and";
            } else {
                text += ",";
            }
            text += " ";
        }
        text += "dfK_d" + std::string(input.slope.name);
        previous = &input;
    }
    if (previous != nullptr) text += " in " + slopeUnit(*previous);
    return text;
}

// --sensitivities' help: the slope columns of every line, then those an
// option or a column of a group (the material) or of an input alone (the
// tip mass) brings, all from the table of inputs.
std::string slopesHelp()
{
    std::string text = "add each mode's slopes " + slopeColumns(requiredInputs());
    InputSet said = requiredInputs();
    std::string more;
    for (const int i : kSlopeOrder) {
        if (said.has(i)) continue;
        const BeamInput& input = beamInput(i);
        InputSet together = groupInputs(input.group);
        together.add(i);
        said = said | together;
        more += (more.empty() ? " (with a " : "; with a ") + std::string(input.group.empty() ? input.words : input.group) +
                " also " + slopeColumns(together);
    }
    if (!more.empty()) text += more + ")";
    return wrappedText(text);
}

std::string epilogue()
{
    // The list is put together in three steps: the word for ok, then the literal bad-input:FIELD,
    // which has no AnalysisStatus value here, then the failures, each led by a comma.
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
        {"sensitivities", 0, {}, slopesHelp(),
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
