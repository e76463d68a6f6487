/*
 * Pins down what a run's diagnostics put on the terminal and what they leave for the end: the
 * exact message bytes, when repeats go silent, when the run must end, the closing summary and the
 * exit status. Each log is built on a MemorySink, and its output is compared through the sink's
 * text. A report call returns true when the run has to stop, and it also feeds the counts behind
 * the summary and the highest level behind the exit status. These build up over the log's life, so
 * every scenario starts with a fresh sink and log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/console_channel.hpp"
#include "app/diagnostics.hpp"

namespace beam {
namespace {

// Compares whole lines, CR LF included, so a change in spacing or wording fails here. Letters of a
// detail may change case on the way out: 1E999 appears as 1e999 in 0176, while VERA01.CSV keeps
// its capitals in 0950.
TEST(DiagnosticLog, LineOfEachCatalogueRow)
{
    struct Case {
        int number;
        // Fills the variable places of the message in order; at most three, since the switch below
        // passes no more.
        std::vector<std::string> details;
        std::string line;
    };
    const Case cases[] = {
        {kInvalidCharacter, {"x"}, "qrz0173i-w Invalid decimal character x was detected (unit=5).\r\n"},
        {kInvalidCharacter, {"X'00'"}, "qrz0173i-w Invalid decimal character X'00' was detected (unit=5).\r\n"},
        {kOutOfRange, {"1E999"}, "qrz0176i-e Real number (1e999)is out of range (unit=5).\r\n"},
        {kOutOfRange, {"'1D+999'"}, "qrz0176i-e Real number ('1d+999')is out of range (unit=5).\r\n"},
        // A control or non-ASCII byte in a typed value never reaches the terminal raw.
        {kOutOfRange, {std::string("1E999\x1b\xE9", 7)},
         "qrz0176i-e Real number (1e999X'1B'X'E9')is out of range (unit=5).\r\n"},
        // A long value: its head shown as typed, then what ShownValue adds, as given.
        {kOutOfRange, {"1E999", "...(1000 characters)"},
         "qrz0176i-e Real number (1e999...(1000 characters))is out of range (unit=5).\r\n"},
        {kCharacterConstant, {},
         "qrz0182i-w A LIST-DIRECTED input data item for a non-character list item is a character constant "
         "(unit=5).\r\n"},
        {kInvalidRepeatCount, {},
         "qrz0185i-e The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data (unit=5).\r\n"},
        {kResultFileRefused, {"VERA01.CSV", "opened", "Permission denied"},
         "qrz0950i-u Result file VERA01.CSV could not be opened: Permission denied. Nothing more was written; "
         "check the folder and the file, then run again.\r\n"},
        {kMassMatrixSingular, {"3"},
         "qrz0951i-e The mass matrix is singular at elimination step 3, so no frequencies were computed (a "
         "segment of zero or nearly zero thickness, or a length or width that is zero, nearly zero or out of "
         "range, does this). Check the dimensions and run again.\r\n"},
        {kEigenNoConvergence, {"20000"},
         "qrz0952i-e The eigenvalues of the dynamic matrix did not converge (condition code 20000), so no "
         "frequencies were computed. Check the dimensions and run again.\r\n"},
        {kBrokenBeam, {"modes 1 and 2", std::string(report::kBrokenModesCause)},
         "qrz0954i-e No valid result for modes 1 and 2: the eigenvalue is not a positive real number, or the "
         "frequency or shape is not finite, so the values shown are not results. A segment of zero or negative "
         "thickness, or a zero, negative or out-of-range length or width, leaves part of the beam without "
         "support. Check the dimensions and run again.\r\n"},
        {kBrokenBeam, {"modes 1, 2 and 3", std::string(report::kBrokenDimensionCause)},
         "qrz0954i-e No valid result for modes 1, 2 and 3: the length, the width or a thickness is zero, "
         "negative or out of range, so the values shown are not results. A segment of zero or negative "
         "thickness, or a zero, negative or out-of-range length or width, leaves part of the beam without "
         "support. Check the dimensions and run again.\r\n"},
        {kInputUnreadable, {"Is a directory"},
         "qrz0955i-u Standard input could not be read: Is a directory. The run was ended before anything was "
         "computed; check where standard input comes from, then run again.\r\n"},
    };
    // A new log per row makes every report the first of its number, so neither the print limit nor
    // the error limit can affect the line.
    for (const Case& c : cases) {
        MemorySink err;
        DiagnosticLog log(err);
        // The views borrow the strings held in the row, which outlives the report call.
        std::vector<std::string_view> views(c.details.begin(), c.details.end());
        bool ends = true;
        // A braced argument list has its length fixed in the source, so a detail count known only
        // at run time needs one call per length.
        switch (views.size()) {
        case 0: ends = log.report(c.number); break;
        case 1: ends = log.report(c.number, {views[0]}); break;
        case 2: ends = log.report(c.number, {views[0], views[1]}); break;
        default: ends = log.report(c.number, {views[0], views[1], views[2]}); break;
        }
        // One occurrence ends the run for none of these rows, not even for the u-level 0950 and
        // 0955.
        EXPECT_FALSE(ends) << c.number;
        EXPECT_EQ(err.text, c.line) << c.number;
    }
}

// The value arrives one character at a time; the first 40 are kept as the head and the rest are
// only counted.
TEST(ShownValue, WholeUpToFortyCharactersThenTheHeadAndTheLength)
{
    struct Case {
        std::size_t length;
        std::string head;
        std::string rest;
    };
    // 49 digits, longer than the 40 kept, so the expected head never reaches the point where the
    // pattern starts again.
    const std::string digits = "1234567890123456789012345678901234567890123456789";
    // 40 and 41 stand on either side of the limit: at 40 the rest is empty, and one more character
    // leaves the head as it was but makes the rest "...(41 characters)".
    const Case cases[] = {
        {0, "", ""},
        {40, digits.substr(0, 40), ""},
        {41, digits.substr(0, 40), "...(41 characters)"},
        {1'000'000, digits.substr(0, 40), "...(1000000 characters)"},
    };
    for (const Case& c : cases) {
        ShownValue shown;
        for (std::size_t i = 0; i < c.length; ++i) shown.append(digits[i % digits.size()]);
        EXPECT_EQ(shown.head(), c.head) << c.length;
        EXPECT_EQ(shown.rest(), c.rest) << c.length;
        EXPECT_EQ(shown.length(), static_cast<std::int64_t>(c.length));
    }
}

TEST(DiagnosticLog, InputThatCannotBeReadEndsTheRunWithoutMaximumErrorCount)
{
    MemorySink err;
    DiagnosticLog log(err);
    EXPECT_FALSE(log.report(kInputUnreadable, {"Is a directory"})); // the reader ends the run itself
    // The status is already 16 although report returned false: level and stop signal are separate
    // results.
    EXPECT_EQ(log.exitStatus(), 16);
    EXPECT_EQ(err.text.find("0903"), std::string::npos);
}

TEST(DiagnosticLog, EndOfInputEndsTheRunAtOnceWith903)
{
    MemorySink err;
    DiagnosticLog log(err);
    // A single occurrence is enough here, unlike 0176 and 0185, which need ten.
    EXPECT_TRUE(log.report(kEndOfInput));
    EXPECT_EQ(log.exitStatus(), 16);
    log.writeSummary();
    // The 0903 line comes from the log itself and is counted as an error of its own, so one report
    // gives a total of 2.
    EXPECT_EQ(err.text,
              "qrz0021i-s An endfile record was detected in a READ statement (unit=5).\r\n"
              "qrz0903i-u Error number 0021 was detected. maximum error count exceeded.\r\n"
              "error summary\r\n"
              "error number  error level  error count\r\n"
              "        0021            s            1\r\n"
              "        0903            u            1\r\n"
              "total error count = 2\r\n");
}

// The print limit belongs to each number: 0173 is shown five times out of seven, 0182 once out of
// three. The summary still counts all ten.
TEST(DiagnosticLog, PrintLimitSilencesButKeepsCounting)
{
    MemorySink err;
    DiagnosticLog log(err);
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(log.report(kInvalidCharacter, {"x"}));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(log.report(kCharacterConstant));
    const std::string line173 = "qrz0173i-w Invalid decimal character x was detected (unit=5).\r\n";
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += line173;
    expected += "qrz0182i-w A LIST-DIRECTED input data item for a non-character list item is a character "
                "constant (unit=5).\r\n";
    EXPECT_EQ(err.text, expected);
    // Emptied so that the next comparison sees the summary alone; the log's counts are not
    // touched.
    err.text.clear();
    log.writeSummary();
    EXPECT_EQ(err.text,
              "error summary\r\n"
              "error number  error level  error count\r\n"
              "        0173            w            7\r\n"
              "        0182            w            3\r\n"
              "total error count = 10\r\n");
    // Both numbers are level w, and repeating them does not raise the status above 4.
    EXPECT_EQ(log.exitStatus(), 4);
}

TEST(DiagnosticLog, TenthOutOfRangeValueEndsTheRun)
{
    MemorySink err;
    DiagnosticLog log(err);
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(log.report(kOutOfRange, {"1e999"})) << i;
    // Nine level e errors give 8; the tenth brings in 0903, whose level u lifts the status to 16.
    EXPECT_EQ(log.exitStatus(), 8);
    EXPECT_TRUE(log.report(kOutOfRange, {"1e999"}));
    EXPECT_EQ(log.exitStatus(), 16);
    std::string expected;
    // Occurrences six to ten are silent, including the one that ends the run, yet the 0903 line is
    // still written after the five.
    for (int i = 0; i < 5; ++i) expected += "qrz0176i-e Real number (1e999)is out of range (unit=5).\r\n";
    expected += "qrz0903i-u Error number 0176 was detected. maximum error count exceeded.\r\n";
    EXPECT_EQ(err.text, expected);
    err.text.clear();
    log.writeSummary();
    EXPECT_EQ(err.text,
              "error summary\r\n"
              "error number  error level  error count\r\n"
              "        0176            e           10\r\n"
              "        0903            u            1\r\n"
              "total error count = 11\r\n");
}

TEST(DiagnosticLog, TenthInvalidRepeatCountEndsTheRun)
{
    MemorySink err;
    DiagnosticLog log(err);
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(log.report(kInvalidRepeatCount));
    EXPECT_TRUE(log.report(kInvalidRepeatCount));
    EXPECT_NE(err.text.find("qrz0903i-u Error number 0185 was detected."), std::string::npos);
}

TEST(DiagnosticLog, OwnDiagnosticsAreAlwaysShownAndNeverStop)
{
    MemorySink err;
    DiagnosticLog log(err);
    // Twelve passes both limits seen with 0176, five lines shown and ten errors allowed.
    for (int i = 0; i < 12; ++i) EXPECT_FALSE(log.report(kMassMatrixSingular, {"1"}));
    std::size_t lines = 0;
    // Each search starts one past the last match; starting at the match itself would find it again
    // forever.
    for (std::size_t at = err.text.find("qrz0951i-e "); at != std::string::npos;
         at = err.text.find("qrz0951i-e ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 12u);
    EXPECT_EQ(err.text.find("0903"), std::string::npos);
    EXPECT_EQ(log.exitStatus(), 8);
}

// Level w gives 4, e gives 8, and s or u gives 16; with nothing reported the status is 0.
TEST(DiagnosticLog, ExitStatusIsTheHighestLevelMet)
{
    struct Case {
        std::vector<int> numbers;
        int status;
    };
    const Case cases[] = {
        {{}, 0},
        {{kInvalidCharacter}, 4},
        {{kCharacterConstant, kInvalidCharacter}, 4},
        {{kInvalidRepeatCount}, 8},
        {{kInvalidRepeatCount, kInvalidCharacter}, 8}, // a later warning does not lower it
        {{kOutOfRange, kEigenNoConvergence}, 8},
        {{kInvalidCharacter, kResultFileRefused}, 16},
        {{kEndOfInput}, 16},
    };
    for (const Case& c : cases) {
        MemorySink err;
        DiagnosticLog log(err);
        // Every number gets three details, as many as 0950 uses; the text is not compared here,
        // only the status.
        for (const int number : c.numbers) log.report(number, {"x", "y", "z"});
        EXPECT_EQ(log.exitStatus(), c.status) << c.numbers.size();
        EXPECT_EQ(log.empty(), c.numbers.empty());
    }
}

TEST(DiagnosticLog, SummaryListsNumbersAscendingWhateverTheOrderMet)
{
    MemorySink err;
    DiagnosticLog log(err);
    log.writeSummary();
    EXPECT_EQ(err.text, ""); // nothing when nothing occurred

    // Met in the order 0950, 0185, 0173, 0185, so neither order of arrival nor its reverse would
    // give the expected table. The two 0185 reports are not adjacent but must share one row with
    // count 2.
    log.report(kResultFileRefused, {"VERA01.CSV", "closed", "No space left on device"});
    log.report(kInvalidRepeatCount);
    log.report(kInvalidCharacter, {"x"});
    log.report(kInvalidRepeatCount);
    // Drops the message lines written by the reports above, leaving only the summary to compare.
    err.text.clear();
    log.writeSummary();
    EXPECT_EQ(err.text,
              "error summary\r\n"
              "error number  error level  error count\r\n"
              "        0173            w            1\r\n"
              "        0185            e            2\r\n"
              "        0950            u            1\r\n"
              "total error count = 4\r\n");
}

} // namespace
} // namespace beam
