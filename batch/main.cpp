// beamvib-batch: many beams, one per line, analysed as beamvib analyses one.
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/batch_options.hpp"
#include "batch/batch_run.hpp"
#include "batch/output_file.hpp"

namespace {

constexpr int kUsageError = 2;
constexpr int kRowFailed = 8;
constexpr int kNotReadOrWritten = 16;

// The temporary output file, for the signal handler to remove: a fixed
// buffer, since a handler may not allocate.
std::array<char, 4096> gTemporaryPath{};
volatile std::sig_atomic_t gHaveTemporary = 0;

extern "C" void removeTemporaryAndDie(int signal)
{
    if (gHaveTemporary != 0) ::unlink(gTemporaryPath.data());
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void noteTemporary(const std::string& path)
{
    gHaveTemporary = 0;
    if (path.empty() || path.size() >= gTemporaryPath.size()) return;
    std::memcpy(gTemporaryPath.data(), path.c_str(), path.size() + 1);
    gHaveTemporary = 1;
}

bool writeText(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// "beamvib-batch: cannot read 'in.txt': Is a directory"
int notReadOrWritten(const char* what, const std::string& name, int error)
{
    writeText(STDERR_FILENO, "beamvib-batch: cannot " + std::string(what) + " " + name + ": " +
                                 std::strerror(error) + "\n");
    return kNotReadOrWritten;
}

int answer(std::string_view text)
{
    if (writeText(STDOUT_FILENO, text)) return 0;
    return notReadOrWritten("write", "standard output", errno);
}

std::string shown(const std::string& path) { return "'" + path + "'"; }

} // namespace

int main(int argc, char** argv)
{
    // A reader that goes away is a refused write like any other.
    std::signal(SIGPIPE, SIG_IGN);

    const unsigned cores = std::thread::hardware_concurrency();
    const beam::CommandLine line = beam::parseCommandLine(argc, argv, cores == 0 ? 1 : static_cast<int>(cores));
    switch (line.action) {
    case beam::CommandAction::help: return answer(beam::kBatchHelp);
    case beam::CommandAction::version: return answer(beam::batchVersionText());
    case beam::CommandAction::usageError:
        writeText(STDERR_FILENO, line.problem + "\n" + beam::kTryHelp);
        return kUsageError;
    case beam::CommandAction::run: break;
    }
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

    beam::OutputFile file;
    const std::string outputName = options.output.empty() ? "standard output" : shown(options.output);
    if (!options.output.empty()) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, removeTemporaryAndDie);
        if (!file.create(options.output)) return notReadOrWritten("create", outputName, file.error());
        noteTemporary(file.temporaryPath());
        streams.output = file.fd();
    }

    const beam::BatchOutcome outcome = beam::runBatch(options, streams);

    int status = outcome.failedRows > 0 ? kRowFailed : 0;
    if (outcome.readError != 0) {
        status = notReadOrWritten("read", inputName, outcome.readError);
    } else if (outcome.writeError != 0) {
        status = notReadOrWritten("write", outputName, outcome.writeError);
    } else if (!options.output.empty() && !file.commit()) {
        status = notReadOrWritten("write", outputName, file.error());
    }
    gHaveTemporary = 0;
    file.discard();
    return status;
}
