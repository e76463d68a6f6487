#include <clocale>
#include <cstring>

#include <langinfo.h>
#include <unistd.h>

#include "app/run_sequence.hpp"
#include "io/command_line.hpp"
#include "io/replaced_file.hpp"

namespace {

// The stored code page 932 texts are right for a pipe, a file and a code
// page 932 console; a terminal that shows UTF-8 gets them in UTF-8.
beam::ConsoleEncoding consoleEncoding()
{
    if (::isatty(STDOUT_FILENO) != 1) return beam::ConsoleEncoding::cp932;
    beam::ConsoleEncoding encoding = beam::ConsoleEncoding::cp932;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = ::nl_langinfo(CODESET);
        if (codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) {
            encoding = beam::ConsoleEncoding::utf8;
        }
    }
    // Nothing else of the run depends on the user's locale.
    std::setlocale(LC_CTYPE, "C");
    return encoding;
}

} // namespace

int main(int argc, char** argv)
{
    // The beam comes from standard input; the command line only asks for
    // help or the version.
    if (const beam::CommandLineReading line = beam::readBeamvibCommandLine(argc, argv); line.answered) {
        return line.exitStatus;
    }

    // A console whose reader has gone, or a write past the file size limit,
    // is a refused write (953, 950); a run ended by a signal leaves no
    // unfinished result file behind.
    beam::installSignalHandlers();

    beam::RunOptions options;
    options.encoding = consoleEncoding();
    beam::DescriptorSource in(STDIN_FILENO);
    beam::DescriptorSink out(STDOUT_FILENO);
    beam::DescriptorSink err(STDERR_FILENO);
    return beam::runBeamvib(in, out, err, options);
}
