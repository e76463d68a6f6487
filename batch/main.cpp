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
#include "io/exception_guard.hpp"
#include "io/replaced_file.hpp"
#include "io/usable_cores.hpp"
#include "io/whole_write.hpp"

namespace {

constexpr const char* kProgram = "beamvib-batch";
constexpr int kRowFailed = 8;
constexpr int kNotReadOrWritten = 16;

// The input and the output of a run, opened, with their names for the
// messages.
struct BatchFiles {
    beam::BatchStreams streams;
    beam::ResultFile output; // -o FILE, replaced whole at its close
    bool outputIsFile = false;
    std::string inputName;   // "standard input", or 'in.txt'
    std::string outputName;  // "standard output", or 'out.csv'
};

// "beamvib-batch: cannot read 'in.txt': Is a directory"
int notReadOrWritten(const char* what, const std::string& name, int error)
{
    beam::writeWhole(STDERR_FILENO, std::string(kProgram) + ": cannot " + what + " " + name + ": " +
                                        std::strerror(error) + "\n");
    return kNotReadOrWritten;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the input and the output. An output that would be written in place
// into the input file itself (by its name, through a link or a redirection)
// is refused before anything is written: the batch would read back its own
// rows. One that replaces the input whole is the input's new content once
// the old one has been read to its end. Returns 0, or the exit status of a
// run that cannot start.
int openFiles(const beam::BatchOptions& options, BatchFiles& files)
{
    beam::BatchStreams& streams = files.streams;
    const bool fromStandardInput = options.input == "-";
    files.inputName = fromStandardInput ? "standard input" : beam::quotedArgument(options.input);
    if (!fromStandardInput) {
        streams.input = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (streams.input < 0) return notReadOrWritten("open", files.inputName, errno);
    }
    struct stat input {};
    const bool regularInput = ::fstat(streams.input, &input) == 0 && S_ISREG(input.st_mode);
    if (regularInput) streams.inputSize = static_cast<std::uint64_t>(input.st_size);
    if (regularInput && ::isatty(STDERR_FILENO) == 1) streams.progress = STDERR_FILENO;
    streams.notices = STDERR_FILENO;

    files.outputIsFile = !options.output.empty();
    files.outputName = files.outputIsFile ? beam::quotedArgument(options.output) : "standard output";
    bool inPlaceIntoInput = false;
    if (files.outputIsFile) {
        if (!files.output.open(options.output.c_str())) {
            return notReadOrWritten("create", files.outputName, files.output.failedError());
        }
        streams.outputFile = &files.output;
        inPlaceIntoInput = regularInput && files.output.writesInPlaceInto(input);
    } else {
        struct stat output {};
        inPlaceIntoInput = regularInput && ::fstat(STDOUT_FILENO, &output) == 0 && sameFile(input, output);
    }
    if (inPlaceIntoInput) {
        files.output.abandon();
        const std::string outputNamed = files.outputIsFile ? "the output " + files.outputName : files.outputName;
        const std::string inputNamed = fromStandardInput ? files.inputName : "the input " + files.inputName;
        return beam::reportUsageError(kProgram, outputNamed + " is " + inputNamed +
                                                    " itself and would be written in place while it is read; "
                                                    "write to another file");
    }
    return 0;
}

// "the header on line 1 of 'in.txt' has no column H3"
std::string headerProblem(const beam::BatchOutcome& outcome, const std::string& inputName)
{
    const std::string column(beam::badFieldText(outcome.headerColumn));
    const std::string where = "the header on line " + std::to_string(outcome.headerLine) + " of " + inputName;
    if (outcome.headerProblem == beam::HeaderProblem::missingColumn) return where + " has no column " + column;
    return where + " names the column " + column + " twice";
}

// The exit status of a run, said on standard error where it is not 0 or 8.
// The output file is closed (and so replaced) only after a complete run;
// anything else leaves the older file as it was, since the file's
// destructor gives up what was not closed.
int finishRun(const beam::BatchOutcome& outcome, BatchFiles& files)
{
    if (outcome.headerProblem != beam::HeaderProblem::none) {
        return beam::reportUsageError(kProgram, headerProblem(outcome, files.inputName));
    }
    if (outcome.readError != 0) return notReadOrWritten("read", files.inputName, outcome.readError);
    if (outcome.writeError != 0) return notReadOrWritten("write", files.outputName, outcome.writeError);
    if (files.outputIsFile && !files.output.close()) {
        return notReadOrWritten("write", files.outputName, files.output.failedError());
    }
    return outcome.failedRows > 0 ? kRowFailed : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Memory the system will not give ends the run with a line that says
    // so; the new output file is then removed and an older one stays.
    return beam::runCatchingExceptions(kProgram, "\n", [argc, argv] {
        // A reader that goes away, or a write past the file size limit, is a
        // refused write like any other; a run ended by a signal leaves the
        // older output and no temporary file.
        beam::installSignalHandlers();

        const beam::BatchCommandLine line = beam::readBatchCommandLine(argc, argv, beam::usableCores());
        if (line.answered) return line.exitStatus;

        BatchFiles files;
        if (const int status = openFiles(line.options, files); status != 0) return status;

        return finishRun(beam::runBatch(line.options, files.streams), files);
    });
}
