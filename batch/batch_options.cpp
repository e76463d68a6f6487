#include "batch/batch_options.hpp"

#include <charconv>
#include <string_view>

#include "io/command_line.hpp"

namespace beam {

namespace {

constexpr std::string_view kProgram = "beamvib-batch";

constexpr std::string_view kBatchHelp =
    "Usage: beamvib-batch [OPTION]... [FILE]\n"
    "Analyse many steel cantilever beams, one per line of FILE (standard input\n"
    "when FILE is missing or -), with the same computation and the same numbers\n"
    "as beamvib, and write one CSV row per beam.\n"
    "\n"
    "Each line holds the length L, the width b and the thicknesses H1 .. H8 in\n"
    "millimetres, separated by blanks, tabs or commas. Empty lines and lines\n"
    "beginning with # are skipped. A first line without numbers is a header\n"
    "that names the columns L, b, H1 .. H8 (perhaps with _mm) in any order.\n"
    "\n"
    "  -o, --output=FILE  write the CSV to FILE, replaced only when complete\n"
    "                     (standard output without -o or with -o -)\n"
    "      --modes=K      report the K lowest modes, 1 .. 16 (default 3)\n"
    "      --shapes       add the eight normalised deflections of each mode\n"
    "  -j, --jobs=N       analyse on N threads (default: every core)\n"
    "      --shard=K/N    analyse only the data lines n with (n - 1) mod N = K - 1\n"
    "  -h, --help         show this text and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Row status: ok, bad-input:FIELD, singular-mass, no-convergence, broken-beam.\n"
    "Exit status: 0 every row ok, 8 a row failed, 16 the input or the output\n"
    "could not be read or written, 2 a usage error.\n"
    "See beamvib-batch(1).\n";

// A whole number from `low` to `high`, nothing else around it.
bool wholeNumber(std::string_view text, int low, int high, int& value)
{
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

} // namespace

BatchCommandLine readBatchCommandLine(int argc, char** argv, int defaultJobs)
{
    BatchCommandLine line;
    BatchOptions& options = line.options;
    options.jobs = defaultJobs < 1 ? 1 : defaultJobs > kMaxJobs ? kMaxJobs : defaultJobs;

    const CommandLineOption taken[] = {
        {"output", 'o', true,
         [&options](std::string_view file) -> std::string {
             if (file.empty()) return "the output file name is empty";
             options.output = file == "-" ? std::string() : std::string(file);
             return {};
         }},
        {"jobs", 'j', true,
         [&options](std::string_view count) -> std::string {
             if (wholeNumber(count, 1, kMaxJobs, options.jobs)) return {};
             return "-j needs a whole number of threads from 1 to " + std::to_string(kMaxJobs) + ", not " +
                    quotedArgument(count);
         }},
        {"modes", 0, true,
         [&options](std::string_view count) -> std::string {
             if (wholeNumber(count, 1, kMaxModeCount, options.table.analysis.modeCount)) return {};
             return "--modes needs a whole number from 1 to " + std::to_string(kMaxModeCount) + ", not " +
                    quotedArgument(count);
         }},
        {"shapes", 0, false,
         [&options](std::string_view) -> std::string {
             options.table.shapes = true;
             return {};
         }},
        {"shard", 0, true,
         [&options](std::string_view shard) -> std::string {
             const std::size_t slash = shard.find('/');
             int index = 0;
             int count = 0;
             if (slash == std::string_view::npos || !wholeNumber(shard.substr(slash + 1), 1, 1'000'000'000, count) ||
                 !wholeNumber(shard.substr(0, slash), 1, count, index)) {
                 return "--shard needs K/N with 1 <= K <= N, not " + quotedArgument(shard);
             }
             options.shardIndex = index;
             options.shardCount = count;
             return {};
         }},
    };
    const CommandLineForm form{kProgram, kBatchHelp, 1, taken, "one input file at most, not also"};

    const CommandLineReading reading = readCommandLine(argc, argv, form);
    if (reading.answered) {
        line.answered = true;
        line.exitStatus = reading.exitStatus;
        return line;
    }
    if (reading.operandCount == 1) {
        options.input = reading.operands[0];
        if (options.input.empty()) {
            line.answered = true;
            line.exitStatus = reportUsageError(kProgram, "the input file name is empty");
        }
    }
    return line;
}

} // namespace beam
