// Any bytes as the console input of the two reads of the dialogue (two
// targets, then eight), with the diagnostics written to a string. Checks that
// every read returns, that the error stream is whole CR LF lines of printable
// characters, that the lines shown agree with the counts of the summary and
// the print limits, and that a read ends the run exactly when a stop limit
// (or end of input) says so.

#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/console_channel.hpp"
#include "app/diagnostics.hpp"
#include "app/free_reader.hpp"

#include "tests/fuzz/fuzz_check.hpp"

namespace {

using beam::fuzzing::check;
using beam::fuzzing::fail;

// What the checks below expect of one diagnostic. A row is looked up by the number parsed from a
// printed line and is compared with both the message lines and the summary.
struct Limits {
    char level;
    // The largest of these among the counted diagnostics has to equal the exit status.
    int levelCode;
    std::int64_t printLimit; // -1: always shown
    std::int64_t stopLimit;  // 0: never
};

// The diagnostics the two reads can draw, as the user sees them.
const std::map<int, Limits> kReadDiagnostics = {
    {beam::kEndOfInput, {'s', 12, 1, 1}},         {beam::kInvalidCharacter, {'w', 4, 5, 0}},
    {beam::kOutOfRange, {'e', 8, 5, 10}},         {beam::kCharacterConstant, {'w', 4, 1, 0}},
    {beam::kInvalidRepeatCount, {'e', 8, 5, 10}}, {beam::kErrorCountExceeded, {'u', 16, -1, 0}},
    {beam::kInputUnreadable, {'u', 16, -1, 0}},
};

// Splits the text at CR LF and returns the lines without their ends; empty text gives no lines. A
// CR or LF standing alone does not split, so it stays in its line and fails the printable check.
std::vector<std::string> crLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        check(end != std::string::npos, "the error stream ends inside a line", text.substr(start));
        lines.push_back(text.substr(start, end - start));
        // Steps over both bytes of the line end. After a final CR LF this equals the size, so no
        // empty last line is added.
        start = end + 2;
    }
    for (const std::string& line : lines) {
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            check(byte >= 0x20 && byte <= 0x7E, "a diagnostic line holds a byte that is not printable ASCII",
                  line);
        }
    }
    return lines;
}

// Finds the word anywhere, even inside a longer one, so "info" counts as holding "inf". Only the
// input is folded to lower case; lowerWord must already be lower case.
bool containsWord(std::string_view input, std::string_view lowerWord)
{
    // The sum stands on the left because input.size() - lowerWord.size() would wrap round for an
    // input shorter than the word.
    for (std::size_t i = 0; i + lowerWord.size() <= input.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < lowerWord.size() && same; ++k) {
            char c = input[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == lowerWord[k];
        }
        if (same) return true;
    }
    return false;
}

// Text wider than the column comes back whole, not cut, so comparing it with a column of fixed
// width fails.
std::string rightAligned(const std::string& text, std::size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string fourDigits(int number)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", number);
    return digits;
}

// The test runs one way: the word in the input permits an infinity or NaN but does not demand one.
// Targets that no read filled still hold their initial 0 and pass.
void checkTargets(std::span<const double> targets, std::string_view input)
{
    const bool mayBeInfinite = containsWord(input, "inf");
    const bool mayBeNaN = containsWord(input, "nan");
    for (const double v : targets) {
        // Out of range gives the largest double or 0, never a subnormal.
        check(std::fpclassify(v) != FP_SUBNORMAL, "a value was read as a subnormal number");
        check(!std::isinf(v) || mayBeInfinite, "an infinite value without the word INF");
        check(!std::isnan(v) || mayBeNaN, "a NaN without the word NAN");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Long inputs arrive in pieces of a size taken from the input's length, so
    // that values and line ends cross the reader's buffer in every way; one
    // input in five ends in a read error instead of the end of the input.
    const int errorAtEnd = size % 5 == 0 ? EIO : 0;
    // The piece size lies between 1 and 8191, so it cannot be 0. An input of 10 bytes comes in
    // pieces of up to 11 and ends in EIO; one of 8191 bytes comes byte by byte.
    beam::MemorySource in(input, 1 + size % 8191, errorAtEnd);
    beam::MemorySink err;

    beam::DiagnosticLog log(err);
    beam::ConsoleInput source(in);
    std::array<double, 2> lengthAndWidth{};
    std::array<double, 8> thickness{};

    bool ended = beam::readFreeValues(source, lengthAndWidth, log) == beam::ReadOutcome::endOfRun;
    // Both reads share one source and one log, so counts run on from the first to the second.
    // After an ended run the second read is skipped.
    if (!ended) ended = beam::readFreeValues(source, thickness, log) == beam::ReadOutcome::endOfRun;
    log.writeSummary();
    checkTargets(lengthAndWidth, input);
    checkTargets(thickness, input);

    const int status = log.exitStatus();
    check(status == 0 || status == 4 || status == 8 || status == 12 || status == 16, "exit status not a level code");
    if (ended) check(status == 16, "a run ended by a read does not exit with 16");

    // The diagnostic lines, then the summary.
    const std::vector<std::string> lines = crLfLines(err.text);
    std::map<int, std::int64_t> shown;
    std::size_t i = 0;
    int lastShown = 0;
    // Leaves i at the summary heading; the summary checks count forward from it, and the 903 check
    // looks one line back.
    for (; i < lines.size() && lines[i] != "error summary"; ++i) {
        const std::string& line = lines[i];
        // Columns: 0-2 the prefix, 3-6 the number, 7-8 "i-", 9 the level letter, 10 a blank, then
        // at least one character of text. The size is tested first so that the indexing stays in
        // range.
        check(line.size() > 11 && line.compare(0, 3, "qrz") == 0 && line.compare(7, 2, "i-") == 0 && line[10] == ' ',
              "a diagnostic line without its qrzNNNNi-L part", line);
        const int number = std::atoi(line.substr(3, 4).c_str());
        const auto row = kReadDiagnostics.find(number);
        check(row != kReadDiagnostics.end(), "a diagnostic that no read draws", line);
        check(line[9] == row->second.level, "a diagnostic line with the wrong level letter", line);
        ++shown[number];
        lastShown = number;
    }
    check(lines.empty() == log.empty(), "an error summary without diagnostics, or diagnostics without one");
    if (lines.empty()) {
        check(!ended, "the run was ended without a diagnostic");
        check(status == 0, "exit status without a diagnostic");
        return 0;
    }

    // Asks for the heading, the column line and at least one line more, which also keeps the
    // indexing below within the vector.
    check(i + 2 < lines.size(), "the error summary is missing or cut", err.text);
    check(lines[i + 1] == "error number  error level  error count", "summary column line", lines[i + 1]);
    std::map<int, std::int64_t> counted;
    std::int64_t total = 0;
    int highest = 0;
    std::size_t k = i + 2;
    // Stops one short of the last line, which is left for the total.
    for (; k + 1 < lines.size(); ++k) {
        const std::string& row = lines[k];
        // 38 is 12 + 2 + 11 + 2 + 11: number, gap, level, gap, count, starting at columns 0, 12,
        // 14, 25 and 27.
        check(row.size() == 38 && row.compare(12, 2, "  ") == 0 && row.compare(25, 2, "  ") == 0,
              "a summary row out of its columns", row);
        const int number = std::atoi(row.substr(0, 12).c_str());
        const auto entry = kReadDiagnostics.find(number);
        check(entry != kReadDiagnostics.end(), "a summary row for a diagnostic that no read draws", row);
        // atoi ignores trailing junk, so the number is formatted again and compared with the whole
        // column; the count is treated the same way.
        check(row.substr(0, 12) == rightAligned(fourDigits(number), 12), "summary number column", row);
        check(row.substr(14, 11) == rightAligned(std::string(1, entry->second.level), 11), "summary level column",
              row);
        const std::int64_t count = std::atoll(row.substr(27).c_str());
        check(count > 0 && row.substr(27) == rightAligned(std::to_string(count), 11), "summary count column", row);
        // Strictly ascending, so a number listed twice fails too.
        check(counted.empty() || counted.rbegin()->first < number, "summary rows not in ascending order", row);
        counted[number] = count;
        total += count;
        if (entry->second.levelCode > highest) highest = entry->second.levelCode;
    }
    check(k == lines.size() - 1 && lines[k] == "total error count = " + std::to_string(total),
          "summary total line", lines[k]);
    check(status == highest, "exit status is not the highest level met");

    // Lines shown against the counts and print limits.
    for (const auto& [number, count] : counted) {
        const Limits& limits = kReadDiagnostics.at(number);
        // With a print limit of 5, a count of 7 shows 5 lines and a count of 3 shows 3.
        const std::int64_t expected = limits.printLimit < 0 ? count : std::min(count, limits.printLimit);
        // Indexing shown adds a 0 entry for a number counted but not shown; that number is in
        // counted, so the loop over shown still holds.
        check(shown[number] == expected, "lines shown disagree with the count and the print limit",
              std::to_string(number) + ": shown " + std::to_string(shown[number]) + ", counted " +
                  std::to_string(count));
        // Equality is allowed, since the occurrence that reaches the limit is itself counted.
        if (limits.stopLimit != 0) check(count <= limits.stopLimit, "a diagnostic counted past its stop limit");
    }
    for (const auto& [number, count] : shown) {
        check(counted.count(number) == 1, "a diagnostic shown but not in the summary", std::to_string(number));
    }

    // A stop limit reached is the last thing the reads did: 903 names it.
    const bool stopped = counted.count(beam::kErrorCountExceeded) == 1;
    const bool unreadable = counted.count(beam::kInputUnreadable) == 1;
    // One way only: the reads may get all their values before the source reaches its error.
    check(!unreadable || errorAtEnd != 0, "955 without a read error");
    check(!(unreadable && stopped), "955 and 903 in one run");
    // With the next check, this makes the run end exactly when 903 or 955 was counted.
    check(stopped || unreadable || !ended, "the run ended without 903 or 955");
    check(!(stopped || unreadable) || ended, "903 or 955 without the end of the run");
    if (unreadable) {
        check(lastShown == beam::kInputUnreadable, "955 is not the last diagnostic");
        check(counted.count(beam::kEndOfInput) == 0, "955 and the end of the input in one run");
        return 0;
    }
    if (stopped) {
        check(counted[beam::kErrorCountExceeded] == 1 && lastShown == beam::kErrorCountExceeded,
              "903 is not the single last diagnostic");
        int reached = 0;
        // These are the rows of kReadDiagnostics with a stop limit other than 0; a row given one
        // later belongs here too. Exactly one may stand at its limit, because reaching it ends the
        // run.
        for (const int number : {beam::kEndOfInput, beam::kOutOfRange, beam::kInvalidRepeatCount}) {
            if (counted.count(number) == 1 && counted[number] == kReadDiagnostics.at(number).stopLimit) {
                check(reached == 0, "two diagnostics at their stop limits");
                reached = number;
            }
        }
        check(reached != 0, "903 without a diagnostic at its stop limit");
        // i is the summary heading, so the line before it is the last diagnostic.
        check(lines[i - 1] == "qrz0903i-u Error number " + fourDigits(reached) +
                                  " was detected. maximum error count exceeded.",
              "903 does not name the diagnostic that reached its stop limit", lines[i - 1]);
    } else {
        // The end of the input has a stop limit of 1, so a single occurrence would already have
        // brought 903.
        check(counted.count(beam::kEndOfInput) == 0, "end of input without the end of the run");
    }
    return 0;
}
