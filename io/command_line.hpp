#pragma once

// The command line of the project's executables: -h/--help and -V/--version
// answer and leave, wherever they stand; any other option, or an argument the
// executable does not take, is a usage error (exit status 2) said on
// standard error before anything else is done. The texts are command-line
// texts, not console records: their lines end with LF.

#include <string>
#include <string_view>

namespace beam {

// Exit status of a command line that the executable cannot carry out.
inline constexpr int kUsageErrorStatus = 2;

// Exit status when the help or version text cannot be written, the status of
// a run that was ended.
inline constexpr int kAnswerNotWrittenStatus = 16;

// What an executable takes on its command line.
struct CommandLineForm {
    std::string_view program;  // its name, as in "Try 'beamvib --help'."
    std::string_view help;     // the whole --help text, LF ended lines
    int maxOperands = 0;       // arguments that are not options
};

// What the command line asks. When `answered` is set the executable leaves
// at once with `exitStatus`; otherwise it does its work, with `operandCount`
// operands in `operands` (the first of them at operands[0]).
struct CommandLineReading {
    bool answered = false;
    int exitStatus = 0;
    int operandCount = 0;
    char** operands = nullptr;
};

// The --version text of `program`: its name and the project's version, then
// the copyright and licence line.
std::string versionText(std::string_view program);

// Reads argv[1 .. argc-1] in the form of `form`, answering --help and
// --version on standard output and usage errors on standard error. argv may
// be reordered (operands after options), as getopt_long does.
CommandLineReading readCommandLine(int argc, char** argv, const CommandLineForm& form);

// beamvib's command line: it takes no operands, the beam comes from
// standard input.
CommandLineReading readBeamvibCommandLine(int argc, char** argv);

} // namespace beam
