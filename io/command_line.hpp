#pragma once

// The command line of the project's executables: -h/--help and -V/--version
// answer and leave, wherever they stand; any other option, or an argument the
// executable does not take, is a usage error (exit status 2) said on
// standard error before anything else is done. The texts are command-line
// texts, not console records: their lines end with LF.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace beam {

// Exit status of a command line that the executable cannot carry out.
inline constexpr int kUsageErrorStatus = 2;

// Exit status when the help or version text cannot be written, the status of
// a run that was ended.
inline constexpr int kAnswerNotWrittenStatus = 16;

// An option an executable takes besides -h/--help and -V/--version. One
// with a value is given as -o FILE, -oFILE, --output FILE or --output=FILE.
// The same entry is read from the command line and shown in --help.
struct CommandLineOption {
    std::string_view name;      // the long name: "output" for --output
    char letter = 0;            // the short form: 'o' for -o; 0 when it has none
    std::string_view valueName; // what its value is, "FILE" in --output=FILE; empty: it takes none
    std::string help;           // what it does, for --help: lines without their LF, LF between them
    // Takes the option as it is met on the line, with its value (empty for
    // an option without one). Returns the usage error's text when the value
    // is not one the option takes, otherwise an empty text.
    std::function<std::string(std::string_view value)> take;

    bool takesValue() const { return !valueName.empty(); }
};

// What an executable takes on its command line, and its --help text around
// the list of its options.
struct CommandLineForm {
    std::string_view program;  // its name, as in "Try 'beamvib --help'."
    std::string_view synopsis; // the --help text above the option list, LF ended lines
    std::string_view epilogue; // the --help text below it, from its blank line on
    int maxOperands = 0;       // arguments that are not options
    std::span<const CommandLineOption> options = {};
    // The start of the usage error for an operand beyond maxOperands.
    std::string_view surplusOperand = "unexpected argument";
};

// The width of an option's description in --help where a program makes it
// from a table (an input's option, the slopes' columns): that of the
// longest descriptions written by hand.
inline constexpr std::size_t kHelpWidth = 52;

// `text` broken at blanks into lines of at most `width` characters, LF
// between them: a line end in `text` counts as a blank, and a word longer
// than `width` stands alone on its line.
std::string wrappedText(std::string_view text, std::size_t width = kHelpWidth);

// The --help text of a form: the synopsis, one entry for each option and
// for -h/--help and -V/--version ("  -o, --output=FILE  what it does", the
// descriptions in one column), and the epilogue.
std::string helpText(const CommandLineForm& form);

// What the command line asks. When `answered` is set the executable leaves
// at once with `exitStatus`; otherwise it does its work, with `operandCount`
// operands in `operands` (the first of them at operands[0]).
struct CommandLineReading {
    bool answered = false;
    int exitStatus = 0;
    int operandCount = 0;
    char** operands = nullptr;
};

// An argument or a file name as it goes into a message, so that no control
// byte reaches the terminal: printable ASCII and well-formed UTF-8 stay as
// they are; a byte below 0x20, 0x7f, a C1 control (raw 0x80 .. 0x9f, or its
// UTF-8 form C2 80 .. C2 9F) and every byte that is not part of well-formed
// UTF-8 are shown as \xhh.
std::string shownText(std::string_view text);

// The same in single quotes: 'beam.txt'.
std::string quotedArgument(std::string_view text);

// Says a usage error of `program` on standard error: "program: problem" and
// the line "Try 'program --help'."; returns kUsageErrorStatus.
int reportUsageError(std::string_view program, std::string_view problem);

// The --version text of `program`: its name and the project's version, then
// the copyright and licence line.
std::string versionText(std::string_view program);

// Reads argv[1 .. argc-1] in the form of `form`, answering --help and
// --version on standard output and usage errors on standard error. Each
// option of the form is taken in the order of the line; the first fault
// met (an unknown option, a missing or refused value, a surplus operand) is
// the one said, unless --help or --version stands anywhere on the line. argv
// may be reordered (operands after options), as getopt_long does.
CommandLineReading readCommandLine(int argc, char** argv, const CommandLineForm& form);

} // namespace beam
