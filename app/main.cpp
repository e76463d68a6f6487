#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

#include <langinfo.h>
#include <unistd.h>

#include "app/run_sequence.hpp"
#include "io/command_line.hpp"
#include "io/decimal_text.hpp"
#include "io/exception_guard.hpp"
#include "io/replaced_file.hpp"
#include "model/material.hpp"

namespace {

// The --help text around the option list. The material's numbers are the
// model's own.
std::string helpSynopsis()
{
    return std::string("Usage: beamvib [OPTION]\n"
                       "Free vibration of a stepped steel cantilever beam by the finite-element method\n"
                       "(eight elements, E = ") +
           std::string(beam::ShortestDecimal(beam::kSteel.modulusGpa).view()) + " GPa, density " +
           std::string(beam::ShortestDecimal(beam::kSteel.densityKgM3).view()) +
           " kg/m^3).\n"
           "\n"
           "Reads from standard input the length and the width in millimetres, then the\n"
           "eight segment thicknesses H1 .. H8 in millimetres (H1 at the clamped end),\n"
           "separated by blanks or commas. Writes the three lowest natural frequencies in\n"
           "hertz to standard output, diagnostics to standard error, and the dimensions,\n"
           "frequencies, node positions and mode shapes to VERA01.CSV in the current\n"
           "folder.\n"
           "\n"
           "Options:\n";
}

constexpr std::string_view kHelpEpilogue =
    "\n"
    "Exit status:\n"
    "  0   no diagnostics\n"
    "  4   warnings only\n"
    "  8   errors (values out of range, invalid repeat counts, no solution,\n"
    "      a broken beam)\n"
    "  16  the run was ended (end of input, standard input that cannot be read,\n"
    "      too many errors, or the result file or standard output could not be\n"
    "      written)\n"
    "  2   usage error: an option or argument that beamvib does not take\n"
    "\n"
    "See beamvib(1) for the input rules.\n";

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
    // Memory the system will not give ends the run with a line that says so,
    // never with an exception out of main; the result file of the run is
    // then given up, and an older one stays as it was.
    return beam::runCatchingExceptions("beamvib", "\r\n", [argc, argv] {
        // The beam comes from standard input; the command line only asks for
        // help or the version: beamvib takes no operands.
        const std::string synopsis = helpSynopsis();
        if (const beam::CommandLineReading line =
                beam::readCommandLine(argc, argv, {"beamvib", synopsis, kHelpEpilogue, 0});
            line.answered) {
            return line.exitStatus;
        }

        // A console whose reader has gone, or a write past the file size
        // limit, is a refused write (953, 950); a run ended by a signal
        // leaves no unfinished result file behind.
        beam::installSignalHandlers();

        beam::RunOptions options;
        options.encoding = consoleEncoding();
        beam::DescriptorSource in(STDIN_FILENO);
        beam::DescriptorSink out(STDOUT_FILENO);
        beam::DescriptorSink err(STDERR_FILENO);
        return beam::runBeamvib(in, out, err, options);
    });
}
