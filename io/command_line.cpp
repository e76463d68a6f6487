#include "io/command_line.hpp"

#include <cstring>
#include <string>

#include <getopt.h>
#include <unistd.h>

#include "io/version.hpp"
#include "io/whole_write.hpp"

namespace beam {

namespace {

constexpr std::string_view kBeamvibHelp =
    "Usage: beamvib [OPTION]\n"
    "Free vibration of a stepped steel cantilever beam by the finite-element method\n"
    "(eight elements, E = 206 GPa, density 7900 kg/m^3).\n"
    "\n"
    "Reads from standard input the length and the width in millimetres, then the\n"
    "eight segment thicknesses H1 .. H8 in millimetres (H1 at the clamped end),\n"
    "separated by blanks or commas. Writes the three lowest natural frequencies in\n"
    "hertz to standard output, diagnostics to standard error, and the dimensions,\n"
    "frequencies, node positions and mode shapes to VERA01.CSV in the current\n"
    "folder.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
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

// An argument as the user typed it, in quotes, with control bytes shown as
// \xhh so that none reaches the terminal.
std::string quotedArgument(std::string_view argument)
{
    constexpr char kHex[] = "0123456789abcdef";
    std::string text = "'";
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0f];
        } else {
            text += c;
        }
    }
    return text + "'";
}

// The help or the version text on standard output; one that cannot be
// written is said on standard error, as a run that was ended.
int answer(std::string_view program, std::string_view text)
{
    const int reason = writeWhole(STDOUT_FILENO, text);
    if (reason == 0) return 0;
    const std::string line =
        std::string(program) + ": standard output could not be written: " + std::strerror(reason) + "\n";
    writeWhole(STDERR_FILENO, line);
    return kAnswerNotWrittenStatus;
}

int usageError(std::string_view program, const std::string& problem)
{
    const std::string lines = std::string(program) + ": " + problem + "\nTry '" + std::string(program) + " --help'.\n";
    writeWhole(STDERR_FILENO, lines);
    return kUsageErrorStatus;
}

// What getopt_long refused at argv[at]: an unknown option, or one of ours
// with a value attached.
std::string refusedOption(const char* element, int shortOption)
{
    const std::string_view text = element;
    if (text.starts_with("--")) {
        const std::size_t equals = text.find('=');
        if (shortOption != 0 && equals != std::string_view::npos)
            return "option " + quotedArgument(text.substr(0, equals)) + " takes no value";
        return "unknown option " + quotedArgument(text);
    }
    return "unknown option " + quotedArgument(std::string("-") + static_cast<char>(shortOption));
}

} // namespace

std::string versionText(std::string_view program)
{
    return std::string(program) + " " + std::string(kProgramVersion) +
           "\nCopyright (c) 2026 the beamvib developers. MIT License.\n";
}

CommandLineReading readCommandLine(int argc, char** argv, const CommandLineForm& form)
{
    static const option kLongOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };

    // One pass over the whole line: the first of --help and --version wins
    // wherever it stands, otherwise the first fault is the one said. getopt
    // stops at each operand ("+"), which is then moved down to the front of
    // argv past the program name, in its order.
    int request = 0;
    std::string fault;
    int operandCount = 0;
    bool optionsEnded = false;
    ::opterr = 0;
    ::optind = 0; // start afresh, also on a second reading in one process
    while (true) {
        // The element getopt_long works on: a cluster of short options keeps
        // optind at its element until its last letter.
        const int element = ::optind == 0 ? 1 : ::optind;
        int option = -1;
        if (!optionsEnded) {
            option = ::getopt_long(argc, argv, "+hV", kLongOptions, nullptr);
            if (option == -1 && ::optind > element) optionsEnded = true; // "--" was taken
        }
        if (option == -1) {
            const int operand = ::optind;
            if (operand >= argc) break;
            if (operandCount < form.maxOperands) {
                argv[1 + operandCount] = argv[operand];
            } else if (fault.empty()) {
                fault = "unexpected argument " + quotedArgument(argv[operand]);
            }
            ++operandCount;
            ::optind = operand + 1;
            continue;
        }
        if ((option == 'h' || option == 'V') && request == 0) request = option;
        if (option == '?' && fault.empty()) fault = refusedOption(argv[element], ::optopt);
    }

    CommandLineReading reading;
    if (request == 'h') {
        reading.answered = true;
        reading.exitStatus = answer(form.program, form.help);
    } else if (request == 'V') {
        reading.answered = true;
        reading.exitStatus = answer(form.program, versionText(form.program));
    } else if (!fault.empty()) {
        reading.answered = true;
        reading.exitStatus = usageError(form.program, fault);
    } else {
        reading.operandCount = operandCount;
        reading.operands = argv + 1;
    }
    return reading;
}

CommandLineReading readBeamvibCommandLine(int argc, char** argv)
{
    return readCommandLine(argc, argv, {"beamvib", kBeamvibHelp, 0});
}

} // namespace beam
