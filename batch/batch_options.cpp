#include "batch/batch_options.hpp"

#include <charconv>
#include <cstring>
#include <string_view>

#include <getopt.h>

namespace beam {

namespace {

// Values of the options without a short form, beyond every character.
enum LongOnly { kModesOption = 1000, kShapesOption, kShardOption, kHelpOption, kVersionOption };

// A whole number from `low` to `high`, nothing else around it.
bool wholeNumber(std::string_view text, int low, int high, int& value)
{
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

CommandLine usageError(std::string problem)
{
    CommandLine line;
    line.action = CommandAction::usageError;
    line.problem = "beamvib-batch: " + problem;
    return line;
}

std::string quoted(std::string_view text)
{
    std::string shown(1, '\'');
    shown.append(text);
    shown.push_back('\'');
    return shown;
}

} // namespace

const char* const kBatchHelp =
    "Usage: beamvib-batch [OPTION]... [FILE]\n"
    "Analyse many steel cantilever beams, one per line of FILE (standard input\n"
    "when FILE is missing or -), with the same computation and the same numbers\n"
    "as beamvib, and write one CSV row per beam.\n"
    "\n"
    "Each line holds the length L, the width b and the thicknesses H1 .. H8 in\n"
    "millimetres, separated by blanks, tabs or commas. Empty lines and lines\n"
    "beginning with # are skipped, and so is a first line without numbers (a\n"
    "header).\n"
    "\n"
    "  -o, --output=FILE  write the CSV to FILE, replaced only when complete\n"
    "      --modes=K      report the K lowest modes, 1 .. 16 (default 3)\n"
    "      --shapes       add the eight normalised deflections of each mode\n"
    "  -j, --jobs=N       analyse on N threads (default: every core)\n"
    "      --shard=K/N    analyse only the data lines n with (n - 1) mod N = K - 1\n"
    "      --help         show this text\n"
    "      --version      show the version\n"
    "\n"
    "Row status: ok, bad-input:FIELD, singular-mass, no-convergence, broken-beam.\n"
    "Exit status: 0 every row ok, 8 a row failed, 16 the input or the output\n"
    "could not be read or written, 2 a usage error.\n"
    "See beamvib-batch(1).\n";

CommandLine parseCommandLine(int argc, char** argv, int defaultJobs)
{
    static const option kLongOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"jobs", required_argument, nullptr, 'j'},
        {"modes", required_argument, nullptr, kModesOption},
        {"shapes", no_argument, nullptr, kShapesOption},
        {"shard", required_argument, nullptr, kShardOption},
        {"help", no_argument, nullptr, kHelpOption},
        {"version", no_argument, nullptr, kVersionOption},
        {nullptr, 0, nullptr, 0},
    };

    CommandLine line;
    line.options.jobs = defaultJobs < 1 ? 1 : defaultJobs > kMaxJobs ? kMaxJobs : defaultJobs;
    bool help = false;
    bool version = false;

    opterr = 0; // the messages are ours
    optind = 0; // a fresh scan, also when called again
    for (;;) {
        const int c = getopt_long(argc, argv, ":o:j:", kLongOptions, nullptr);
        if (c == -1) break;
        const std::string_view argument = optarg != nullptr ? optarg : "";
        switch (c) {
        case 'o':
            if (argument.empty()) return usageError("the output file name is empty");
            line.options.output = argument;
            break;
        case 'j':
            if (!wholeNumber(argument, 1, kMaxJobs, line.options.jobs)) {
                return usageError("-j needs a whole number of threads from 1 to " + std::to_string(kMaxJobs) +
                                  ", not " + quoted(argument));
            }
            break;
        case kModesOption:
            if (!wholeNumber(argument, 1, kMaxModeCount, line.options.shape.modeCount)) {
                return usageError("--modes needs a whole number from 1 to 16, not " + quoted(argument));
            }
            break;
        case kShapesOption: line.options.shape.shapes = true; break;
        case kShardOption: {
            const std::size_t slash = argument.find('/');
            int index = 0;
            int count = 0;
            if (slash == std::string_view::npos || !wholeNumber(argument.substr(slash + 1), 1, 1'000'000'000, count) ||
                !wholeNumber(argument.substr(0, slash), 1, count, index)) {
                return usageError("--shard needs K/N with 1 <= K <= N, not " + quoted(argument));
            }
            line.options.shardIndex = index;
            line.options.shardCount = count;
            break;
        }
        case kHelpOption: help = true; break;
        case kVersionOption: version = true; break;
        case ':': return usageError("option " + quoted(argv[optind - 1]) + " needs an argument");
        default:
            // An unknown short option is named by its letter, an unknown long
            // option as typed, a known one given an argument by its name.
            if (optopt > 0 && optopt < 256) {
                return usageError("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
            }
            if (optopt >= kModesOption) {
                const std::string_view typed = argv[optind - 1];
                return usageError("option " + quoted(typed.substr(0, typed.find('='))) + " takes no argument");
            }
            return usageError("unknown option " + quoted(argv[optind - 1]));
        }
    }
    if (help) {
        line.action = CommandAction::help;
        return line;
    }
    if (version) {
        line.action = CommandAction::version;
        return line;
    }
    if (argc - optind > 1) return usageError("one input file at most, not also " + quoted(argv[optind + 1]));
    if (argc - optind == 1) {
        line.options.input = argv[optind];
        if (line.options.input.empty()) return usageError("the input file name is empty");
    }
    return line;
}

} // namespace beam
