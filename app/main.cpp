#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <langinfo.h>
#include <unistd.h>

#include "app/run_sequence.hpp"
#include "app/version.hpp"

namespace {


constexpr std::string_view kHelp =
    "Usage: beamvib\r\n"
    "\r\n"
    "Free vibration of a stepped steel cantilever beam by the finite-element method\r\n"
    "(eight elements, E = 206 GPa, density 7900 kg/m^3).\r\n"
    "\r\n"
    "Type the length and the width in millimetres, then the eight segment\r\n"
    "thicknesses H1 .. H8 in millimetres (H1 at the clamped end), separated by\r\n"
    "blanks or commas. The three lowest natural frequencies are shown on the\r\n"
    "console; VERA01.CSV in the current folder receives the dimensions, the\r\n"
    "frequencies, the node positions and the mode shapes.\r\n"
    "\r\n"
    "Exit status: 0 no diagnostics, 4 warnings, 8 errors, 16 the run was ended\r\n"
    "(end of input, too many errors, or the result file could not be written).\r\n"
    "\r\n"
    "  --help     show this text\r\n"
    "  --version  show the version\r\n"
    "See beamvib(1) for the input rules.\r\n";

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

// Writes the help or version text; a text that cannot be written is said
// on standard error, with the exit status of a run that was ended.
int answer(std::string_view text)
{
    beam::DescriptorSink out(STDOUT_FILENO);
    if (out.write(text)) return 0;
    beam::DescriptorSink(STDERR_FILENO).write("beamvib: standard output could not be written\r\n");
    return 16;
}

} // namespace

int main(int argc, char** argv)
{
    // The program takes no arguments; these two only answer and leave. Their
    // lines end with CR LF like every console line of the program.
    if (argc > 1) {
        const std::string_view first = argv[1];
        if (first == "--help" || first == "--version") {
            if (first == "--help") return answer(kHelp);
            char line[64];
            const int length = std::snprintf(line, sizeof line, "beamvib %.*s\r\n",
                                             static_cast<int>(beam::kProgramVersion.size()),
                                             beam::kProgramVersion.data());
            return answer(std::string_view(line, static_cast<std::size_t>(length > 0 ? length : 0)));
        }
    }

    // A write past the file size limit is refused like any other write to the
    // result file (diagnostic 950), instead of ending the process by signal
    // with the file cut halfway and nothing said.
    std::signal(SIGXFSZ, SIG_IGN);

    beam::RunOptions options;
    options.encoding = consoleEncoding();
    beam::DescriptorSource in(STDIN_FILENO);
    beam::DescriptorSink out(STDOUT_FILENO);
    beam::DescriptorSink err(STDERR_FILENO);
    return beam::runBeamvib(in, out, err, options);
}
