// beamvib-design: the lightest stepped cantilever whose frequencies meet the
// limits, for one beam or for each line of a table.
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "design/design_options.hpp"
#include "design/design_rows.hpp"
#include "design/design_summary.hpp"
#include "io/command_line.hpp"
#include "io/exception_guard.hpp"
#include "io/replaced_file.hpp"
#include "io/usable_cores.hpp"
#include "io/whole_write.hpp"
#include "optimise/design_search.hpp"
#include "optimise/design_words.hpp"
#include "report/result_records.hpp"

namespace {

constexpr std::string_view kProgram = "beamvib-design";
constexpr int kNoDesign = 8;
constexpr int kNotWritten = 16;

// "beamvib-design: cannot write 'out.csv': No space left on device"
int notWritten(const std::string& name, int error)
{
    beam::writeWhole(STDERR_FILENO, std::string(kProgram) + ": cannot write " + name + ": " + std::strerror(error) + "\n");
    return kNotWritten;
}

// Bytes into a file replaced whole, or onto standard output; 0 or the
// exit status of a refusal, said.
int writeOut(const std::string& path, std::string_view bytes)
{
    if (path.empty()) {
        const int error = beam::writeWhole(STDOUT_FILENO, bytes);
        return error == 0 ? 0 : notWritten("standard output", error);
    }
    beam::ResultFile file;
    if (!file.open(path.c_str()) || !file.write(bytes) || !file.close()) {
        return notWritten(beam::quotedArgument(path), file.failedError());
    }
    return 0;
}

// The design's result file, the records beamvib writes for its beam.
int writeResultFile(const std::string& path, const beam::DesignAnswer& answer)
{
    std::array<beam::report::RecordText, beam::report::kResultRecordCount> records;
    beam::report::editResultRecords(answer.beam, answer.analysis, records);
    beam::ResultFile file;
    if (!file.open(path.c_str()) || !beam::report::writeRecords(file, records) || !file.close()) {
        return notWritten(beam::quotedArgument(path), file.failedError());
    }
    return 0;
}

int designOne(const beam::DesignOptions& options)
{
    const beam::DesignOutputs outputs = beam::designOutputs(options, ::isatty(STDOUT_FILENO) == 1);
    // Two outputs in one file: the second would replace the first.
    if (const std::string fault = beam::sharedOutputFault(options, outputs); !fault.empty()) {
        return beam::reportUsageError(kProgram, fault);
    }
    const beam::DesignProblem& problem = options.problem;
    beam::SearchWork work;
    beam::DesignAnswer answer;
    beam::designBeam(problem, work, answer);
    const bool design = answer.status == beam::DesignStatus::optimal;
    int status = design ? 0 : kNoDesign;
    const int modes = beam::shownModeCount(options);

    if (outputs.csv) {
        const beam::DesignColumns columns(
            beam::DesignColumnSettings{false, options.given, modes, options.optimality, &problem});
        std::vector<char> bytes(2 * beam::maxDesignRowBytes(columns));
        beam::RowText text(bytes.data(), bytes.size());
        beam::appendDesignHeader(columns, text);
        beam::appendDesignRow(0, problem, answer, columns, text);
        if (const int refused = writeOut(options.output, text.view()); refused != 0) return refused;
    }
    if (outputs.summary) {
        const beam::SummarySettings shown{modes, options.optimality, design ? options.resultFile : std::string()};
        const int shownOn = outputs.summaryOnStandardError ? STDERR_FILENO : STDOUT_FILENO;
        const int error = beam::writeWhole(shownOn, beam::designSummary(problem, answer, shown));
        if (error != 0) return notWritten(outputs.summaryOnStandardError ? "standard error" : "standard output", error);
    } else if (!design) {
        // The row says it too; a run that gives no design says so where a
        // person looks.
        beam::writeWhole(STDERR_FILENO, std::string(kProgram) + ": " + beam::designStatusWord(answer.status) + ": " +
                                            beam::answerText(problem, answer) + "\n");
    }
    if (!options.resultFile.empty()) {
        if (design) {
            if (const int refused = writeResultFile(options.resultFile, answer); refused != 0) return refused;
        } else {
            beam::writeWhole(STDERR_FILENO, std::string(kProgram) + ": " + beam::quotedArgument(options.resultFile) +
                                                " is not written: there is no design\n");
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Memory the system will not give ends the run with a line that says
    // so; a new output file is then removed and an older one stays.
    return beam::runCatchingExceptions(kProgram, "\n", [argc, argv] {
        // A reader that goes away, or a write past the file size limit, is a
        // refused write like any other; a run ended by a signal leaves the
        // older files and no temporary file.
        beam::installSignalHandlers();

        const beam::DesignCommandLine line = beam::readDesignCommandLine(argc, argv, beam::usableCores());
        if (line.answered) return line.exitStatus;
        const beam::DesignOptions& options = line.options;
        if (!options.table) return designOne(options);

        beam::DesignRows rows(options);
        const beam::TableRunSettings settings{kProgram, options.jobs, options.shardIndex, options.shardCount,
                                              "designs"};
        return beam::runTableFiles(options.input, options.output, settings, rows);
    });
}
