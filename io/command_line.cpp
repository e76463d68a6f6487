#include "io/command_line.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <getopt.h>
#include <unistd.h>

#include "io/version.hpp"
#include "io/whole_write.hpp"

namespace beam {

namespace {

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

// The option of the form that getopt_long returned as `value`: each has
// its letter or, without one, kFirstLongOnly and its place in the form.
constexpr int kFirstLongOnly = 1000;

const CommandLineOption* formOption(const CommandLineForm& form, int value)
{
    for (std::size_t i = 0; i < form.options.size(); ++i) {
        const CommandLineOption& o = form.options[i];
        if ((o.letter != 0 && value == static_cast<unsigned char>(o.letter)) ||
            (o.letter == 0 && value == kFirstLongOnly + static_cast<int>(i)))
            return &o;
    }
    return nullptr;
}

// The option named in the element at fault: a long option as typed, up to
// any '=', a short one by its letter (it may stand in a cluster).
std::string optionAsTyped(std::string_view element, int letter)
{
    if (element.starts_with("--")) return quotedArgument(element.substr(0, element.find('=')));
    return quotedArgument(std::string("-") + static_cast<char>(letter));
}

// What getopt_long refused in `element`: an unknown option, one of ours with
// a value attached that takes none, or one whose value is missing.
std::string refusedOption(std::string_view element, int option, int letter)
{
    if (option == ':') return "option " + optionAsTyped(element, letter) + " needs an argument";
    if (element.starts_with("--") && letter != 0 && element.find('=') != std::string_view::npos)
        return "option " + optionAsTyped(element, letter) + " takes no argument";
    if (element.starts_with("--")) return "unknown option " + quotedArgument(element);
    return "unknown option " + optionAsTyped(element, letter);
}

// The bytes of the character that `text` starts with when it may be shown as
// it is: printable ASCII, or a well-formed UTF-8 sequence of a character
// from U+00A0 on. 0 for a control byte (C0, DEL, or C1 in its UTF-8 form
// C2 80 .. C2 9F, which a terminal obeys as it obeys ESC [) and for a byte
// that does not begin a well-formed sequence (a raw C1 byte 80 .. 9F among
// them): each of those is shown as \xhh.
std::size_t shownCharacterLength(std::string_view text)
{
    const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
    // The lead byte gives the length and the range of the second byte
    // (which rules out overlong forms, surrogates and code points past
    // U+10FFFF); every later byte is 80 .. BF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        if (lead == 0xc2) low = 0xa0; // C2 80 .. C2 9F: the C1 controls
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    }
    return length;
}

// The options every executable takes, as --help lists them last.
const CommandLineOption kAnswerOptions[] = {
    {"help", 'h', {}, "show this text and exit", {}},
    {"version", 'V', {}, "show the version and exit", {}},
};

// "  -o, --output=FILE" or "      --modes=K": an option as --help shows it.
std::string optionForm(const CommandLineOption& o)
{
    std::string form = o.letter != 0 ? std::string("  -") + o.letter + ", --" : std::string("      --");
    form += o.name;
    if (o.takesValue()) {
        form += '=';
        form += o.valueName;
    }
    return form;
}

} // namespace

std::string wrappedText(std::string_view text, std::size_t width)
{
    std::string wrapped;
    std::size_t lineStart = 0; // where the last line begins in `wrapped`
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\n') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        if (wrapped.size() > lineStart) {
            if (wrapped.size() - lineStart + 1 + word.size() > width) {
                wrapped += '\n';
                lineStart = wrapped.size();
            } else {
                wrapped += ' ';
            }
        }
        wrapped += word;
        at = end;
    }
    return wrapped;
}

std::string helpText(const CommandLineForm& form)
{
    std::size_t column = 0;
    const auto widen = [&column](const CommandLineOption& o) { column = std::max(column, optionForm(o).size()); };
    for (const CommandLineOption& o : form.options) widen(o);
    for (const CommandLineOption& o : kAnswerOptions) widen(o);
    column += 2;

    std::string text(form.synopsis);
    const auto list = [&text, column](const CommandLineOption& o) {
        std::string entry = optionForm(o);
        entry.resize(column, ' ');
        // Each line of the description starts in the column.
        for (const char c : o.help) {
            entry += c;
            if (c == '\n') entry.append(column, ' ');
        }
        text += entry;
        text += '\n';
    };
    for (const CommandLineOption& o : form.options) list(o);
    for (const CommandLineOption& o : kAnswerOptions) list(o);
    text += form.epilogue;
    return text;
}

std::string shownText(std::string_view text)
{
    constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = shownCharacterLength(text.substr(at));
        if (length > 0) {
            shown += text.substr(at, length);
            at += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at++]);
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0x0f];
    }
    return shown;
}

std::string quotedArgument(std::string_view text)
{
    std::string quoted(1, '\'');
    quoted += shownText(text);
    quoted += '\'';
    return quoted;
}

int reportUsageError(std::string_view program, std::string_view problem)
{
    const std::string lines =
        std::string(program) + ": " + std::string(problem) + "\nTry '" + std::string(program) + " --help'.\n";
    writeWhole(STDERR_FILENO, lines);
    return kUsageErrorStatus;
}

std::string versionText(std::string_view program)
{
    return std::string(program) + " " + std::string(kProgramVersion) +
           "\nCopyright (c) 2026 the beamvib developers. MIT License.\n";
}

CommandLineReading readCommandLine(int argc, char** argv, const CommandLineForm& form)
{
    // The options getopt_long is to know: help and version, then the form's.
    // The long names are kept as NUL-terminated copies while it reads.
    std::vector<std::string> names;
    names.reserve(form.options.size());
    std::vector<option> longOptions = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
    };
    // "+": getopt stops at each operand; ":": a missing value is told apart.
    std::string letters = "+:hV";
    for (std::size_t i = 0; i < form.options.size(); ++i) {
        const CommandLineOption& o = form.options[i];
        const int value = o.letter != 0 ? static_cast<unsigned char>(o.letter) : kFirstLongOnly + static_cast<int>(i);
        names.emplace_back(o.name);
        longOptions.push_back({names.back().c_str(), o.takesValue() ? required_argument : no_argument, nullptr, value});
        if (o.letter != 0) {
            letters += o.letter;
            if (o.takesValue()) letters += ':';
        }
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // One pass over the whole line: the first of --help and --version wins
    // wherever it stands, otherwise the first fault is the one said. getopt
    // stops at each operand, which is then moved down to the front of argv
    // past the program name, in its order.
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
            option = ::getopt_long(argc, argv, letters.c_str(), longOptions.data(), nullptr);
            if (option == -1 && ::optind > element) optionsEnded = true; // "--" was taken
        }
        if (option == -1) {
            const int operand = ::optind;
            if (operand >= argc) break;
            if (operandCount < form.maxOperands) {
                argv[1 + operandCount] = argv[operand];
            } else if (fault.empty()) {
                fault = std::string(form.surplusOperand) + " " + quotedArgument(argv[operand]);
            }
            ++operandCount;
            ::optind = operand + 1;
            continue;
        }
        if (option == 'h' || option == 'V') {
            if (request == 0) request = option;
        } else if (option == '?' || option == ':') {
            if (fault.empty()) fault = refusedOption(argv[element], option, ::optopt);
        } else if (const CommandLineOption* taken = formOption(form, option); taken != nullptr && fault.empty()) {
            // After a fault the line is only searched for --help and --version.
            fault = taken->take(::optarg != nullptr ? std::string_view(::optarg) : std::string_view());
        }
    }

    CommandLineReading reading;
    if (request == 'h') {
        reading.answered = true;
        reading.exitStatus = answer(form.program, helpText(form));
    } else if (request == 'V') {
        reading.answered = true;
        reading.exitStatus = answer(form.program, versionText(form.program));
    } else if (!fault.empty()) {
        reading.answered = true;
        reading.exitStatus = reportUsageError(form.program, fault);
    } else {
        reading.operandCount = operandCount;
        reading.operands = argv + 1;
    }
    return reading;
}

} // namespace beam
