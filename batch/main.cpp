// beamvib-batch: many beams, one per line, analysed as beamvib analyses one.
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/batch_options.hpp"
#include "batch/batch_run.hpp"
#include "io/command_line.hpp"
#include "io/replaced_file.hpp"
#include "io/usable_cores.hpp"
#include "io/whole_write.hpp"

namespace {

constexpr int kRowFailed = 8;
constexpr int kNotReadOrWritten = 16;

// "beamvib-batch: cannot read 'in.txt': Is a directory"
int notReadOrWritten(const char* what, const std::string& name, int error)
{
    beam::writeWhole(STDERR_FILENO, "beamvib-batch: cannot " + std::string(what) + " " + name + ": " +
                                 std::strerror(error) + "\n");
    return kNotReadOrWritten;
}

std::string shown(const std::string& path) { return beam::quotedArgument(path); }

} // namespace

int main(int argc, char** argv)
{
    // A reader that goes away, or a write past the file size limit, is a
    // refused write like any other; a run ended by a signal leaves the older
    // output and no temporary file.
    beam::installSignalHandlers();

    const beam::BatchCommandLine line = beam::readBatchCommandLine(argc, argv, beam::usableCores());
    if (line.answered) return line.exitStatus;
    const beam::BatchOptions& options = line.options;

    beam::BatchStreams streams;
    const bool fromStandardInput = options.input == "-";
    const std::string inputName = fromStandardInput ? "standard input" : shown(options.input);
    if (!fromStandardInput) {
        streams.input = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (streams.input < 0) return notReadOrWritten("open", inputName, errno);
    }
    struct stat input {};
    const bool regularInput = ::fstat(streams.input, &input) == 0 && S_ISREG(input.st_mode);
    if (regularInput) streams.inputSize = static_cast<std::uint64_t>(input.st_size);
    if (regularInput && ::isatty(STDERR_FILENO) == 1) streams.progress = STDERR_FILENO;

    beam::ResultFile file;
    const std::string outputName = options.output.empty() ? "standard output" : shown(options.output);
    if (!options.output.empty()) {
        if (!file.open(options.output.c_str())) return notReadOrWritten("create", outputName, file.failedError());
        streams.outputFile = &file;
    }

    const beam::BatchOutcome outcome = beam::runBatch(options, streams);

    int status = outcome.failedRows > 0 ? kRowFailed : 0;
    if (outcome.headerProblem != beam::HeaderProblem::none) {
        // "beamvib-batch: the header on line 1 of 'in.txt' has no column H3"
        const std::string column(beam::badFieldText(outcome.headerColumn));
        status = beam::reportUsageError("beamvib-batch",
                                        "the header on line " + std::to_string(outcome.headerLine) + " of " +
                                            inputName +
                                            (outcome.headerProblem == beam::HeaderProblem::missingColumn
                                                 ? " has no column " + column
                                                 : " names the column " + column + " twice"));
    } else if (outcome.readError != 0) {
        status = notReadOrWritten("read", inputName, outcome.readError);
    } else if (outcome.writeError != 0) {
        status = notReadOrWritten("write", outputName, outcome.writeError);
    } else if (!options.output.empty() && !file.close()) {
        status = notReadOrWritten("write", outputName, file.failedError());
    }
    // Anything but a complete output leaves the older file as it was: the
    // file's destructor gives up what was not closed.
    return status;
}
