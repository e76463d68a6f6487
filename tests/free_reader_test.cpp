#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/diagnostics.hpp"
#include "app/free_reader.hpp"
#include "io/typed_number.hpp"

namespace beam {
namespace {

using namespace std::string_literals; // inputs with NUL bytes

// What every target holds before a read, so that "keeps its value" shows.
constexpr double kKept = -7.25;
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Numbers of the diagnostic lines on the error stream, in order.
std::vector<int> shownNumbers(const std::string& err)
{
    std::vector<int> numbers;
    for (std::size_t at = 0; at < err.size();) {
        const std::size_t end = err.find("\r\n", at);
        if (err.compare(at, 3, "qrz") == 0) numbers.push_back(std::stoi(err.substr(at + 3, 4)));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return numbers;
}

struct Reads {
    std::vector<ReadOutcome> outcomes;
    std::vector<std::vector<double>> values; // per read
    std::string err;
    int exitStatus = 0;
};

// Reads of the given sizes, one after the other, from one input handed to
// the reader `chunk` bytes at a time.
Reads readAll(const std::string& input, std::vector<std::size_t> sizes, std::size_t chunk = 4096,
              int errorAtEnd = 0)
{
    MemorySource in(input, chunk, errorAtEnd);
    MemorySink err;
    DiagnosticLog log(err);
    ConsoleInput source(in);
    Reads reads;
    for (const std::size_t size : sizes) {
        std::vector<double> targets(size, kKept);
        reads.outcomes.push_back(readFreeValues(source, targets, log));
        reads.values.push_back(targets);
        if (reads.outcomes.back() == ReadOutcome::endOfRun) break;
    }
    reads.err = err.text;
    reads.exitStatus = log.exitStatus();
    return reads;
}

struct Case {
    std::string typed;
    std::vector<double> values; // the targets after one read; their count is the read's size
    std::vector<int> shown = {};
};

// One read per case, which must end normally with these values (bit for bit)
// and these diagnostic lines, whether the input arrives in one piece or a
// byte at a time.
void expectReads(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
            const Reads r = readAll(c.typed, {c.values.size()}, chunk);
            ASSERT_EQ(r.outcomes.size(), 1u);
            EXPECT_EQ(r.outcomes[0], ReadOutcome::done) << '"' << c.typed << '"';
            ASSERT_EQ(r.values[0].size(), c.values.size());
            for (std::size_t i = 0; i < c.values.size(); ++i) {
                EXPECT_EQ(bits(r.values[0][i]), bits(c.values[i]))
                    << '"' << c.typed << "\" target " << i << ": " << r.values[0][i] << " expected " << c.values[i];
            }
            EXPECT_EQ(shownNumbers(r.err), c.shown) << '"' << c.typed << "\" in pieces of " << chunk;
        }
    }
}

TEST(ConsoleInput, EveryLineEndAndALastLineWithoutOne)
{
    struct LinesCase {
        std::string input;
        std::vector<std::string> lines;
    };
    const LinesCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\nb\rc\n\nd", {"a", "b", "c", "", "d"}},
        {"a\r\rb\r\n", {"a", "", "b"}},
        {"1\0002\n"s, {"1\0002"s}},
    };
    for (const LinesCase& c : cases) {
        for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
            MemorySource in(c.input, chunk);
            ConsoleInput source(in);
            std::vector<std::string> lines;
            while (source.nextLine()) {
                std::string line;
                for (int b; (b = source.peek()) != ConsoleInput::kLineEnd; source.advance()) {
                    line.push_back(static_cast<char>(b));
                }
                lines.push_back(line);
            }
            EXPECT_EQ(lines, c.lines) << c.input;
            EXPECT_FALSE(source.nextLine());
            EXPECT_EQ(source.readError(), 0);
        }
    }
}

TEST(FreeRead, TypedInputsOfTheDialogue)
{
    const std::vector<double> fives(8, 5.0);
    expectReads({
        {"100 20\n", {100.0, 20.0}},
        {"100,20\n", {100.0, 20.0}},
        {"100\n20\n", {100.0, 20.0}},
        {"100 20 30\n", {100.0, 20.0}},
        {",20\n", {kKept, 20.0}},
        {"100/\n", {100.0, kKept}},
        {"8*5\n", fives},
        {"2*5 6*4\n", {5, 5, 4, 4, 4, 4, 4, 4}},
        {"5,,7 1 2 3 4 5 6\n", {5, kKept, 7, 1, 2, 3, 4, 5}},
        {".5\n", {0.5}},
        {"12x\n", {120.0}, {kInvalidCharacter}},
        {"0*5\n", {kKept, kKept}, {kInvalidRepeatCount}},
    });
    for (const char* typed : {"1e2", "1E2", "1d2", "1D2", "1q2", "1Q2", "1.0+2", "100", "1.e2", "+100", "0100",
                              "10000e-2", ".1e3", "1000-1", "1.0E+02", "0.00000000000000000000001e25"}) {
        expectReads({{typed, {100.0}}});
    }
}

TEST(FreeRead, SeparatorsNullValuesAndSlash)
{
    expectReads({
        {"100 , 20\n", {100.0, 20.0}},
        {"\t100\t\t20\t\n", {100.0, 20.0}},
        {"\n\n   \n\t\n100 20\n", {100.0, 20.0}}, // empty lines are passed over
        {"100,\n20\n", {100.0, 20.0}},           // a comma at the end of a line only closes its value
        {"100\n,20\n", {100.0, 20.0}},           // a comma after a value on the line before closes it
        {"1,\n,3\n", {1.0, kKept, 3.0}},
        {",\n5\n", {kKept, 5.0}},
        {",,5\n", {kKept, kKept, 5.0}},
        {" , , ,\n", {kKept, kKept, kKept}},
        {"1,2,\n", {1.0, 2.0}},
        {"/\n", {kKept, kKept}},
        {"1/2\n", {1.0, kKept}},
        {"1 /2\n", {1.0, kKept}},
        {"1,/\n", {1.0, kKept}},
        {"1\n/\n", {1.0, kKept}},
    });
}

TEST(FreeRead, RepeatForms)
{
    expectReads({
        {"2* 7\n", {kKept, kKept, 7.0}},
        {"2*,7\n", {kKept, kKept, 7.0}},   // the comma is the separator of "2*"
        {"2*,,7\n", {kKept, kKept, kKept}}, // ... and a second one is a null of its own
        {"1*\n7\n", {kKept, 7.0}},          // "r*" at a line end never takes the next line's value
        {"3*/\n", {kKept, kKept, kKept, kKept}},
        {"2*3/\n", {3.0, 3.0, kKept}},
        {"3*1.5\n", {1.5, 1.5}}, // repeats beyond the last target are dropped
        {"002*5\n", {5.0, 5.0}},
        {"2147483648*1\n", {1.0, 1.0}},
        {"99999999999999999999999*2\n", {2.0, 2.0}},
        {"1*2 1*3\n", {2.0, 3.0}},
        {"2*3*4\n", {304.0, 304.0}, {kInvalidCharacter}}, // only the first asterisk counts
    });
}

TEST(FreeRead, InvalidRepeatCountAbandonsTheRead)
{
    // What stands before the asterisk draws no diagnostic of its own, however
    // long it is and whatever it holds.
    const std::string longCount = std::string(100'000, 'x') + "'" + std::string(100'000, '9');
    for (const std::string& typed : std::vector<std::string>{"*5", "0*5", "00*5", "+2*5", "-1*5", "a*5", "2x*5",
                                                             "1e1*5", "*", "'5'*3", "inf*2", "1'*2", longCount + "*5"}) {
        expectReads({{std::string("1 ") + typed + " 9\n", {1.0, kKept, kKept}, {kInvalidRepeatCount}}});
    }
    // The rest of the line is ignored: the next read takes the next line.
    const Reads r = readAll("0*5 77\n88 99\n", {2, 2});
    EXPECT_EQ(r.outcomes, (std::vector<ReadOutcome>{ReadOutcome::done, ReadOutcome::done}));
    EXPECT_EQ(r.values[0], (std::vector<double>{kKept, kKept}));
    EXPECT_EQ(r.values[1], (std::vector<double>{88.0, 99.0}));
    EXPECT_EQ(r.exitStatus, 8);
}

TEST(FreeRead, EachReadStartsOnANewLine)
{
    struct SequenceCase {
        std::string input;
        std::vector<double> first;
        std::vector<double> second;
    };
    const SequenceCase cases[] = {
        {"100 20 30\n1 2 3 4 5 6 7 8\n", {100, 20}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"1/ 5\n6 7\n", {1, kKept}, {6, 7}},
        {"3*1.5\n6 7\n", {1.5, 1.5}, {6, 7}},
        {"1 2,\n,3\n", {1, 2}, {kKept, 3}},
        {"1 2\r\n3 4\r\n", {1, 2}, {3, 4}},
        {"1\r2\r3\r4\r", {1, 2}, {3, 4}},
        {"1 2\n3 4", {1, 2}, {3, 4}},
        {"1 2\r\n\r\n3\r4", {1, 2}, {3, 4}},
    };
    for (const SequenceCase& c : cases) {
        const Reads r = readAll(c.input, {c.first.size(), c.second.size()});
        EXPECT_EQ(r.outcomes, (std::vector<ReadOutcome>{ReadOutcome::done, ReadOutcome::done})) << c.input;
        EXPECT_EQ(r.values[0], c.first) << c.input;
        EXPECT_EQ(r.values[1], c.second) << c.input;
        EXPECT_EQ(r.err, "") << c.input;
    }
}

TEST(FreeRead, EndOfInputEndsTheRun)
{
    struct EndCase {
        std::string input;
        std::vector<std::size_t> sizes;
        std::vector<double> lastValues;
    };
    const EndCase cases[] = {
        {"", {2}, {kKept, kKept}},            // at the first prompt
        {"\n\n \n", {2}, {kKept, kKept}},     // empty lines only
        {"100\n", {2}, {100.0, kKept}},       // in the middle of a read
        {"100,", {2}, {100.0, kKept}},
        {"2*", {3}, {kKept, kKept, kKept}},
        {"100 20\n", {2, 8}, std::vector<double>(8, kKept)}, // the second read finds no line
    };
    for (const EndCase& c : cases) {
        const Reads r = readAll(c.input, c.sizes);
        EXPECT_EQ(r.outcomes.back(), ReadOutcome::endOfRun) << c.input;
        EXPECT_EQ(r.outcomes.size(), c.sizes.size()) << c.input;
        EXPECT_EQ(r.values.back(), c.lastValues) << c.input;
        EXPECT_EQ(r.err, "qrz0021i-s An endfile record was detected in a READ statement (unit=5).\r\n"
                         "qrz0903i-u Error number 0021 was detected. maximum error count exceeded.\r\n")
            << c.input;
        EXPECT_EQ(r.exitStatus, 16);
    }
}

TEST(FreeRead, InputThatCannotBeReadEndsTheRunWithTheSystemsReason)
{
    const std::string unreadable = "qrz0955i-u Standard input could not be read: Input/output error. The run was "
                                   "ended before anything was computed; check where standard input comes from, "
                                   "then run again.\r\n";
    struct ErrorCase {
        std::string input; // what is read before the error
        std::vector<std::size_t> sizes;
        std::vector<double> lastValues;
    };
    const ErrorCase cases[] = {
        {"", {2}, {kKept, kKept}},
        {"100", {2}, {100.0, kKept}},     // a value cut by the error still counts, as at the end of input
        {"100 20\n", {2, 8}, std::vector<double>(8, kKept)},
        {"100 20 30", {2, 8}, std::vector<double>(8, kKept)}, // met while passing over the rest of a line
    };
    for (const ErrorCase& c : cases) {
        const Reads r = readAll(c.input, c.sizes, 1, EIO);
        EXPECT_EQ(r.outcomes.back(), ReadOutcome::endOfRun) << c.input;
        EXPECT_EQ(r.outcomes.size(), c.sizes.size()) << c.input;
        EXPECT_EQ(r.values.back(), c.lastValues) << c.input;
        EXPECT_EQ(r.err, unreadable) << c.input; // not end of input, and no 903
        EXPECT_EQ(r.exitStatus, 16);
    }
}

TEST(FreeRead, NumberForms)
{
    expectReads({
        {"1-2", {0.01}},
        {"1.5+1", {15.0}},
        {"-5", {-5.0}},
        {"+5", {5.0}},
        {"-.5", {-0.5}},
        {"5.", {5.0}},
        {"007", {7.0}},
        {"0.1", {0.1}},
        {"1e-5", {1e-5}},
        {"1E+005", {1e5}},
        {"123456789012345678901234567890", {123456789012345678901234567890.0}},
        {"0.000000000000000000000000000001e30", {1.0}},
        // a saturated exponent stays saturated when digits follow
        {"1e99999999999999999999999999999999-9999999999999999999999999999999", {kMax}, {173, 176}},
        // digits still missing at the end read as zero, without a diagnostic
        {"1e", {1.0}},
        {"1e+", {1.0}},
        {"1+", {1.0}},
        {".", {0.0}},
        {"+", {0.0}},
        {"-", {-0.0}},
        {"-0", {-0.0}},
        {"-0e999999", {-0.0}},
        {"0e-999999", {0.0}},
        // words, in any case, with an optional sign
        {"inf", {kInf}},
        {"-INF", {-kInf}},
        {"+Infinity", {kInf}},
        {"-iNfInItY", {-kInf}},
        {"NaN", {std::numeric_limits<double>::quiet_NaN()}},
        {"+nan", {std::numeric_limits<double>::quiet_NaN()}},
        {"-NAN", {-std::numeric_limits<double>::quiet_NaN()}},
    });
    // The negative NaN is a quiet NaN with its sign bit set.
    const Reads r = readAll("-nan", {1});
    EXPECT_EQ(bits(r.values[0][0]), 0xFFF8000000000000u);
}

TEST(FreeRead, ConversionIsCorrectlyRoundedForAnyNumberOfDigits)
{
    const std::string zeros(1000, '0');
    expectReads({
        {"9007199254740993", {9007199254740992.0}}, // halfway: to even
        {"9007199254740995", {9007199254740996.0}},
        {"9007199254740993." + zeros + "1", {9007199254740994.0}}, // just above halfway
        {"9007199254740993" + zeros + "e-1000", {9007199254740992.0}},
        {"0." + zeros + "9007199254740993" + zeros + "1e1016", {9007199254740994.0}},
        {"2.2250738585072014e-308", {std::numeric_limits<double>::min()}},
        {"1.7976931348623157e308", {kMax}},
        {"1.7976931348623158e308", {kMax}},      // below the point halfway to the next power of two
        {"4.9406564584124654" + zeros + "e-324", {0.0}, {kOutOfRange}}, // subnormal: underflows
    });
}

TEST(FreeRead, OutOfRangeValues)
{
    expectReads({
        {"1e999", {kMax}, {kOutOfRange}},
        {"-1e999", {-kMax}, {kOutOfRange}},
        {"1.7976931348623159e308", {kMax}, {kOutOfRange}}, // rounds to infinity
        {"1e99999999999999999999999", {kMax}, {kOutOfRange}},
        {"1e-400", {0.0}, {kOutOfRange}},
        {"-1e-400", {0.0}, {kOutOfRange}},                 // positive zero
        {"2.225073858507201e-308", {0.0}, {kOutOfRange}},  // would be subnormal
        {"4.9e-324", {0.0}, {kOutOfRange}},
        {"1e-99999999999999999999999", {0.0}, {kOutOfRange}},
        {"1e999 7", {kMax, 7.0}, {kOutOfRange}},           // the read goes on
    });
    // The value is shown as typed, before any replacement, in lower case; one
    // of more than 40 characters by its first 40 and its length.
    const std::string forty = "1234567890123456789012345678901234567890";
    struct ShownCase {
        std::string typed;
        std::string shown;
    };
    const ShownCase shownCases[] = {
        {"1E99X", "1e99x"},
        {forty.substr(0, 36) + "e999", forty.substr(0, 36) + "e999"},
        {forty + "E999", forty + "...(44 characters)"},
        {"'" + forty + "e999'", forty.substr(0, 39).insert(0, 1, '\'') + "...(46 characters)"},
        {forty.substr(0).insert(0, "2*") + "e999", forty + "...(44 characters)"}, // the value after the count
        {forty + std::string(1'000'000, '0'), forty + "...(1000040 characters)"},
    };
    for (const ShownCase& c : shownCases) {
        const Reads r = readAll(c.typed + "\n", {1});
        const std::size_t line = r.err.find("qrz0176i-e ");
        ASSERT_NE(line, std::string::npos) << c.typed.substr(0, 60);
        EXPECT_EQ(r.err.substr(line), "qrz0176i-e Real number (" + c.shown + ")is out of range (unit=5).\r\n");
        EXPECT_EQ(bits(r.values[0][0]), bits(kMax));
    }
}

TEST(FreeRead, TenthOutOfRangeValueEndsTheRun)
{
    // Five in the first read, the tenth is the fifth value of the second.
    const std::string five = "1e999 1e999 1e999 1e999 1e999";
    const Reads r = readAll(five + "\n" + five + " 1e999 7\n", {5, 7});
    ASSERT_EQ(r.outcomes, (std::vector<ReadOutcome>{ReadOutcome::done, ReadOutcome::endOfRun}));
    EXPECT_EQ(r.values[1], (std::vector<double>{kMax, kMax, kMax, kMax, kMax, kKept, kKept}));
    EXPECT_EQ(shownNumbers(r.err), (std::vector<int>{176, 176, 176, 176, 176, 903}));
    EXPECT_NE(r.err.find("Error number 0176 was detected."), std::string::npos);
    EXPECT_EQ(r.exitStatus, 16);
}

TEST(FreeRead, TenthInvalidRepeatCountEndsTheRun)
{
    std::string typed;
    for (int i = 0; i < 10; ++i) typed += "0*1\n";
    const Reads r = readAll(typed, std::vector<std::size_t>(10, 2));
    ASSERT_EQ(r.outcomes.size(), 10u);
    EXPECT_EQ(r.outcomes[8], ReadOutcome::done);
    EXPECT_EQ(r.outcomes[9], ReadOutcome::endOfRun);
    EXPECT_EQ(shownNumbers(r.err), (std::vector<int>{185, 185, 185, 185, 185, 903}));
}

TEST(FreeRead, BadCharactersBecomeZeroDigits)
{
    expectReads({
        {"abc", {0.0}, {173, 173, 173}},
        {"1x5", {105.0}, {173}},
        {"1.2.3", {1.203}, {173}},
        {"1e5.3", {kMax}, {173, 176}}, // 1e503
        {"+-5", {5.0}, {173}},
        {"1e+-5", {1e5}, {173}},
        {"1++2", {100.0}, {173}},
        {".e5", {0.05}, {173}},
        {"e5", {5.0}, {173}},
        {"(1)", {10.0}, {173, 173}}, // parentheses are characters like any other
        {"1.5,x", {1.5, 0.0}, {173}},
        // a word that fails: each of its letters is a bad character
        {"inx", {0.0}, {173, 173, 173}},
        {"INFX", {0.0}, {173, 173, 173, 173}},
        {"nan5", {5.0}, {173, 173, 173}},
        {"-in", {-0.0}, {173, 173}},
        {"1inf", {1000.0}, {173, 173, 173}},
        {"i", {0.0}, {173}},
    });
}

TEST(FreeRead, BadCharacterShownSafely)
{
    const Reads r = readAll("1\0002\xE9 ~\x7F\n"s, {2});
    EXPECT_EQ(r.values[0], (std::vector<double>{1020.0, 0.0}));
    EXPECT_EQ(r.err, "qrz0173i-w Invalid decimal character X'00' was detected (unit=5).\r\n"
                     "qrz0173i-w Invalid decimal character X'E9' was detected (unit=5).\r\n"
                     "qrz0173i-w Invalid decimal character ~ was detected (unit=5).\r\n"
                     "qrz0173i-w Invalid decimal character X'7F' was detected (unit=5).\r\n");
    EXPECT_EQ(r.exitStatus, 4);
}

TEST(FreeRead, InvalidCharactersShownFiveTimesAndAllCounted)
{
    MemorySource in("xxxxxxx 2\n");
    MemorySink err;
    DiagnosticLog log(err);
    ConsoleInput source(in);
    std::vector<double> targets(2, kKept);
    EXPECT_EQ(readFreeValues(source, targets, log), ReadOutcome::done);
    EXPECT_EQ(targets, (std::vector<double>{0.0, 2.0}));
    log.writeSummary();
    EXPECT_EQ(shownNumbers(err.text), (std::vector<int>(5, 173)));
    EXPECT_NE(err.text.find("        0173            w            7\r\ntotal error count = 7\r\n"),
              std::string::npos);
}

TEST(FreeRead, QuotedValues)
{
    expectReads({
        {"'12.5' 3", {12.5, 3.0}, {182}},
        {"\"7\" '8'", {7.0, 8.0}, {182}}, // shown once, counted every time
        {"'1 2'", {1.0, 20.0}, {182, 173}}, // quotes do not protect a blank
        {"'5\"", {50.0}, {182, 173}},       // a closing quote of the other kind is a bad character
        {"2*'5'", {5.0, 5.0}, {182}},
        {"'", {0.0}, {182}},
        {"''", {0.0}, {182}},
        {"'-inf'", {-kInf}, {182}},
        {"1'", {10.0}, {173}},
    });
    const Reads r = readAll("'1E999'", {1});
    EXPECT_NE(r.err.find("Real number ('1e999')is out of range"), std::string::npos);
    EXPECT_EQ(r.exitStatus, 8);
}

TEST(FreeRead, LongLinesAndLongValuesReadInLinearTime)
{
    // A 10 MB line: a value of five million leading zeros, then five million blanks.
    const std::string longLine = std::string(5'000'000, '0') + "100" + std::string(5'000'000, ' ') + "20\n";
    expectReads({{longLine, {100.0, 20.0}}});

    // A value of a million significant digits, just above a halfway point.
    expectReads({{"9007199254740993." + std::string(1'000'000, '0') + "1", {9007199254740994.0}}});

    // A value of a million bad characters: each one counted.
    const std::string manyBad = std::string(1'000'000, 'x') + " 3\n";
    MemorySource in(manyBad);
    MemorySink err;
    DiagnosticLog log(err);
    ConsoleInput source(in);
    std::vector<double> targets(2, kKept);
    EXPECT_EQ(readFreeValues(source, targets, log), ReadOutcome::done);
    EXPECT_EQ(targets, (std::vector<double>{0.0, 3.0}));
    err.text.clear();
    log.writeSummary();
    EXPECT_NE(err.text.find("total error count = 1000000\r\n"), std::string::npos);
}

} // namespace
} // namespace beam

namespace beam {
namespace {

// A field of a table of beams reads as the dialogue reads the same value,
// but anything the dialogue would mend or pass over silently is no number.
TEST(ConvertField, NumbersAsTheDialogueReadsThemAndNothingElse)
{
    struct Case {
        const char* text;
        NumberKind kind;
        double value;
    };
    const Case cases[] = {
        {"100", NumberKind::number, 100.0},
        {"8.25", NumberKind::number, 8.25},
        {".5", NumberKind::number, 0.5},
        {"1.", NumberKind::number, 1.0},
        {"1d2", NumberKind::number, 100.0},
        {"1.0+2", NumberKind::number, 100.0},
        {"+007", NumberKind::number, 7.0},
        {"-0", NumberKind::number, -0.0},
        {"-Infinity", NumberKind::number, -kInf},
        {"1e400", NumberKind::tooLarge, kMax},
        {"-1e400", NumberKind::tooLarge, -kMax},
        {"1e-400", NumberKind::tooSmall, 0.0},
        {"", NumberKind::notANumber, 0.0},
        {"12x", NumberKind::notANumber, 0.0},
        {"abc", NumberKind::notANumber, 0.0},
        {"1.2.3", NumberKind::notANumber, 0.0},
        {"-", NumberKind::notANumber, 0.0},
        {".", NumberKind::notANumber, 0.0},
        {"1e", NumberKind::notANumber, 0.0},
        {"1e+", NumberKind::notANumber, 0.0},
        {"'12'", NumberKind::notANumber, 0.0},
        {"8*10", NumberKind::notANumber, 0.0},
        {"infx", NumberKind::notANumber, 0.0},
        {"H1_mm", NumberKind::notANumber, 0.0},
    };
    for (const Case& c : cases) {
        const FieldValue field = convertField(c.text);
        EXPECT_EQ(field.kind, c.kind) << c.text;
        if (c.kind != NumberKind::notANumber) {
            EXPECT_EQ(bits(field.value), bits(c.value)) << c.text;
        }
    }
    const FieldValue nan = convertField("NaN");
    EXPECT_EQ(nan.kind, NumberKind::number);
    EXPECT_TRUE(std::isnan(nan.value));
}

// The digits of a long field decide its rounding as they do in the dialogue.
TEST(ConvertField, LongFieldRoundsAsTheDialogue)
{
    const std::string halfway = "9007199254740993." + std::string(900, '0') + "1"; // just above halfway
    const Reads reads = readAll(halfway + "\n", {1});
    const FieldValue field = convertField(halfway);
    ASSERT_EQ(field.kind, NumberKind::number);
    EXPECT_EQ(bits(field.value), bits(reads.values[0][0]));
    EXPECT_EQ(field.value, 9007199254740994.0);
}

} // namespace
} // namespace beam

namespace beam {
namespace {

// Decimal strings near and exactly at the points halfway between two
// doubles, and long strings of digits, each with the double Python's float()
// gives for it (a correctly rounded conversion), made by python3 at test
// time: "text<TAB>bits in hexadecimal" per line.
constexpr const char* kRoundingCases = R"PY(
import random
from decimal import Decimal, getcontext
getcontext().prec = 3000
random.seed(20261220)
out = []
def case(text):
    out.append("%s\t%016x" % (text, __import__("struct").unpack("<Q", __import__("struct").pack("<d", float(text)))[0]))
def plain(d):
    # the exact decimal expansion of d, as digits with a point and no exponent
    return format(d, "f")
for _ in range(300):
    e = random.choice([random.randint(-300, 300), random.randint(-20, 20)])
    x = random.uniform(1, 10) * 10.0 ** e
    lower = Decimal(x)
    upper = Decimal(__import__("math").nextafter(x, float("inf")))
    half = (lower + upper) / 2
    h = plain(half)
    if "." not in h:
        h += "."
    case(h)                       # exactly halfway: to the even neighbour
    case(h + "0" * 200 + "1")     # just above halfway, beyond 800 digits when it is long
    below = plain(half - Decimal(10) ** (half.adjusted() - 1200))
    case(below)                   # just below halfway, far beyond the kept digits
    case("0." + "0" * 30 + h.replace(".", "") + "e" + str(30 + len(h.split(".")[0])))
for _ in range(100):
    n = random.randint(780, 1500)
    digits = "".join(random.choice("0123456789") for _ in range(n))
    case(digits[:1] + "." + digits[1:] + "e" + str(random.randint(-320, 300)))
    case("0" * random.randint(0, 900) + digits[:20] + "e-" + str(random.randint(0, 300)))
print("\n".join(out))
)PY";

TEST(ConvertField, RoundsAsPythonFloatOnLongDigitStringsAndHalfwayCases)
{
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    const std::string script = ::testing::TempDir() + "beamvib_rounding_cases.py";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs(kRoundingCases, f);
        std::fclose(f);
    }
    std::string table;
    if (FILE* pipe = ::popen(("python3 " + script).c_str(), "r")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) table.append(buffer, n);
        ASSERT_EQ(::pclose(pipe), 0);
    }
    std::size_t cases = 0;
    for (std::size_t at = 0; at < table.size();) {
        std::size_t end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        const std::string line = table.substr(at, end - at);
        at = end + 1;
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string text = line.substr(0, tab);
        const double expected = std::bit_cast<double>(std::stoull(line.substr(tab + 1), nullptr, 16));
        const FieldValue field = convertField(text);
        if (std::isinf(expected)) {
            EXPECT_EQ(field.kind, NumberKind::tooLarge) << text;
            continue;
        }
        if (expected < std::numeric_limits<double>::min()) { // 0 or subnormal: out of range here
            EXPECT_EQ(field.kind, NumberKind::tooSmall) << text;
            continue;
        }
        ASSERT_EQ(field.kind, NumberKind::number) << text;
        EXPECT_EQ(bits(field.value), bits(expected)) << text;
        if (cases % 16 == 0) { // the dialogue's reader, the value arriving in pieces
            const Reads r = readAll(text + "\n", {1}, 7);
            EXPECT_EQ(bits(r.values[0][0]), bits(expected)) << text;
        }
        ++cases;
    }
    EXPECT_GT(cases, 1000u);
}

} // namespace
} // namespace beam
