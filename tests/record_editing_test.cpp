#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/record_editing.hpp"

// Every allocation of this test program is counted, so that a test can show
// that editing a record allocates nothing.
namespace {
std::atomic<long> allocationCount{0};
}

// Out of line, so that the compiler does not pair an inlined free with a new.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace beam::report {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Guard columns around an edited field: editing must write exactly w bytes.
constexpr std::size_t kGuard = 16;
constexpr char kGuardByte = '#';

std::string describe(double value, int width, int decimals)
{
    char text[96];
    std::snprintf(text, sizeof text, "%a (%.17g) in F%d.%d", value, value, width, decimals);
    return text;
}

// The field's text, checking that nothing outside its w columns was touched.
template <class Edit>
std::string guardedEdit(int width, Edit edit, const std::string& what)
{
    std::vector<char> buffer(static_cast<std::size_t>(width) + 2 * kGuard, kGuardByte);
    edit(buffer.data() + kGuard);
    for (std::size_t i = 0; i < kGuard; ++i) {
        if (buffer[i] != kGuardByte || buffer[buffer.size() - 1 - i] != kGuardByte) {
            ADD_FAILURE() << what << " wrote outside its field";
            break;
        }
    }
    return {buffer.data() + kGuard, static_cast<std::size_t>(width)};
}

std::string fixedText(double value, int width, int decimals)
{
    return guardedEdit(width, [&](char* out) { editFixed(value, width, decimals, out); },
                       describe(value, width, decimals));
}

std::string integerText(std::int32_t value, int width)
{
    return guardedEdit(width, [&](char* out) { editInteger(value, width, out); },
                       std::to_string(value) + " in I" + std::to_string(width));
}

// One field of the tables below: an Fw.d of a double or an Iw of an integer.
struct FieldCase {
    bool integer;
    double real;
    std::int32_t whole;
    int width;
    int decimals;
    const char* expected;
};

FieldCase F(double value, int width, int decimals, const char* expected)
{
    return {false, value, 0, width, decimals, expected};
}
FieldCase I(std::int32_t value, int width, const char* expected) { return {true, 0.0, value, width, 0, expected}; }

void expectFields(const std::vector<FieldCase>& cases)
{
    for (const FieldCase& c : cases) {
        if (c.integer) {
            EXPECT_EQ(integerText(c.whole, c.width), c.expected) << c.whole << " in I" << c.width;
        } else {
            EXPECT_EQ(fixedText(c.real, c.width, c.decimals), c.expected)
                << describe(c.real, c.width, c.decimals);
        }
    }
}

TEST(FieldEditing, EdgeTable)
{
    expectFields({
        F(8.12, 10, 3, "     8.120"),
        F(0.0, 10, 3, "     0.000"),
        F(-0.0, 10, 3, "     0.000"),
        F(123456.789, 10, 3, "123456.789"),  // six integer digits fill the ten columns
        F(999999.9994, 10, 3, "999999.999"),
        F(1234567.0, 10, 3, "**********"),
        F(1000.0, 10, 1, "    1000.0"),
        F(0.125, 7, 3, "  0.125"),
        F(0.0005, 7, 3, "  0.001"),  // stored slightly above one half of 0.001
        F(-0.0004, 7, 3, "  0.000"), // rounds to zero: no sign
        F(-0.0006, 7, 3, " -0.001"),
        F(-1.0, 7, 3, " -1.000"),
        F(8.25, 5, 1, "  8.2"), // halfway, even digit kept
        F(8.75, 5, 1, "  8.8"), // halfway, even digit reached
        F(9.96, 5, 1, " 10.0"), // carry into a new integer digit
        F(0.25, 5, 1, "  0.2"),
        F(-0.05, 5, 1, " -0.1"), // stored slightly beyond one half of 0.1
        F(-99.9, 5, 1, "-99.9"),
        F(-100.0, 5, 1, "*****"),
        F(std::copysign(kNaN, -1.0), 10, 3, "-NaN      "),
        F(std::copysign(kNaN, 1.0), 10, 3, "NaN       "),
        F(kInf, 7, 3, "Inf    "),
        F(-kInf, 7, 3, "-Inf   "),
        I(1, 5, "    1"),
        I(123456, 5, "*****"),
    });
}

TEST(FieldEditing, ExtremesAndNarrowFields)
{
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const double subnormal = std::numeric_limits<double>::denorm_min();
    expectFields({
        // Integers: the magnitude of INT32_MIN has no int32 value.
        I(kMin, 5, "*****"),
        I(kMin, 10, "**********"),
        I(kMin, 11, "-2147483648"),
        I(kMax, 10, "2147483647"),
        I(-7, 20, "                  -7"),
        I(0, 5, "    0"),
        I(0, 1, "0"),
        I(-1, 1, "*"),
        I(-1234, 5, "-1234"),
        I(-12345, 5, "*****"),
        // The words need their columns too.
        F(std::copysign(kNaN, -1.0), 3, 1, "***"),
        F(std::copysign(kNaN, 1.0), 3, 1, "NaN"),
        F(-kInf, 4, 0, "-Inf"),
        F(-kInf, 3, 0, "***"),
        // Far beyond the field, and beyond any conversion buffer sized for it.
        F(DBL_MAX, 10, 3, "**********"),
        F(-DBL_MAX, 10, 3, "**********"),
        F(1e300, 10, 3, "**********"),
        F(999999.9996, 10, 3, "**********"), // rounding adds a seventh digit
        F(999.96, 5, 1, "*****"),
        // Subnormals round to zero and never show a sign.
        F(subnormal, 10, 3, "     0.000"),
        F(-subnormal, 7, 3, "  0.000"),
        F(-DBL_MIN, 12, 10, "0.0000000000"),
        // Zero, and magnitudes below one, in fields without room for the "0".
        F(0.0, 4, 3, ".000"),
        F(-0.0, 3, 3, "***"),
        F(0.0, 2, 0, "0."),
        F(0.0, 1, 0, "."),
        F(0.5, 4, 3, ".500"),
        F(-0.5, 4, 3, "****"),
        F(-0.5, 5, 3, "-.500"),
        F(-0.5, 6, 3, "-0.500"),
        F(-0.0004, 4, 3, ".000"),
        // No decimals: the point stays, halfway cases go to even.
        F(2.5, 3, 0, " 2."),
        F(3.5, 3, 0, " 4."),
        F(-0.4, 2, 0, "0."),
        F(-0.6, 3, 0, "-1."),
        F(-0.6, 2, 0, "**"),
        // Halfway at two decimals, and a decimals count no field can hold.
        F(0.125, 7, 2, "   0.12"),
        F(0.375, 7, 2, "   0.38"),
        F(1.0, 3, 3, "***"),
        F(1.0, 5, -1, "*****"),
    });
}

// ---- The exact reference: the double's binary value expanded in decimal ----

// A non-negative integer as decimal digits, least significant first.
using BigDecimal = std::vector<std::uint8_t>;

void multiply(BigDecimal& n, std::uint64_t factor)
{
    std::uint64_t carry = 0;
    for (std::uint8_t& digit : n) {
        const std::uint64_t product = digit * factor + carry;
        digit = static_cast<std::uint8_t>(product % 10);
        carry = product / 10;
    }
    for (; carry != 0; carry /= 10) n.push_back(static_cast<std::uint8_t>(carry % 10));
}

// |value| = digits / 10^fractionDigits exactly, digits most significant first.
struct ExactDecimal {
    std::string digits;
    int fractionDigits;
};

ExactDecimal exactDecimal(double value)
{
    // |value| = mantissa * 2^exponent with an integer mantissa.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    BigDecimal n;
    for (std::uint64_t m = mantissa; m != 0; m /= 10) n.push_back(static_cast<std::uint8_t>(m % 10));
    if (n.empty()) n.push_back(0);

    // 2^e for e >= 0; for e < 0, m / 2^-e = m * 5^-e / 10^-e.
    int fractionDigits = 0;
    const std::uint64_t factor = exponent >= 0 ? 2 : 5;
    const int steps = exponent >= 0 ? exponent : -exponent;
    if (exponent < 0) fractionDigits = steps;
    int done = 0;
    for (; done + 13 <= steps; done += 13) multiply(n, factor == 2 ? 8192 : 1220703125); // 2^13, 5^13
    for (; done < steps; ++done) multiply(n, factor);

    std::string digits;
    for (auto it = n.rbegin(); it != n.rend(); ++it) digits.push_back(static_cast<char>('0' + *it));
    // Shortest form: no trailing zeros after the point.
    while (fractionDigits > 0 && digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        --fractionDigits;
    }
    return {digits, fractionDigits};
}

// The field text built from the exact decimal value: rounded half-even at d
// decimals, then the sign, "0" and overflow rules of the fixed-point field.
std::string referenceFixed(double value, int width, int decimals)
{
    const std::string stars(static_cast<std::size_t>(width), '*');
    const bool signBit = std::signbit(value);
    if (std::isnan(value) || std::isinf(value)) {
        std::string word = std::string(signBit ? "-" : "") + (std::isnan(value) ? "NaN" : "Inf");
        if (word.size() > stars.size()) return stars;
        return word + std::string(stars.size() - word.size(), ' ');
    }
    if (decimals + 1 > width) return stars;

    ExactDecimal exact = exactDecimal(value);
    std::string kept = exact.digits;
    if (exact.fractionDigits < decimals) {
        kept.append(static_cast<std::size_t>(decimals - exact.fractionDigits), '0');
    } else if (exact.fractionDigits > decimals) {
        const auto dropped = static_cast<std::size_t>(exact.fractionDigits - decimals);
        if (kept.size() < dropped + 1) kept.insert(0, dropped + 1 - kept.size(), '0');
        const std::string tail = kept.substr(kept.size() - dropped);
        kept.resize(kept.size() - dropped);
        const std::string half = "5" + std::string(dropped - 1, '0');
        const bool tie = tail == half;
        const bool up = tail > half || (tie && (kept.back() - '0') % 2 == 1);
        if (up) {
            std::size_t i = kept.size();
            while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
            if (i == 0) kept.insert(0, "1");
            else ++kept[i - 1];
        }
    }
    const auto d = static_cast<std::size_t>(decimals);
    if (kept.size() < d + 1) kept.insert(0, d + 1 - kept.size(), '0');
    std::string integerPart = kept.substr(0, kept.size() - d);
    const std::string fraction = kept.substr(kept.size() - d);
    integerPart.erase(0, std::min(integerPart.find_first_not_of('0'), integerPart.size()));
    const bool roundedToZero = integerPart.empty() && fraction.find_first_not_of('0') == std::string::npos;

    const std::string sign = signBit && !roundedToZero ? "-" : "";
    std::string text = sign + integerPart + "." + fraction;
    if (integerPart.empty() && text.size() + 1 <= stars.size()) text = sign + "0." + fraction;
    if (text.size() > stars.size()) return stars;
    return std::string(stars.size() - text.size(), ' ') + text;
}

TEST(FieldEditing, ReferenceAgreesWithHandWorkedCases)
{
    // The reference itself, on values whose decimal expansion is known.
    EXPECT_EQ(exactDecimal(0.125).digits, "125");
    EXPECT_EQ(exactDecimal(0.125).fractionDigits, 3);
    EXPECT_EQ(exactDecimal(0.1).digits, "1000000000000000055511151231257827021181583404541015625");
    EXPECT_EQ(exactDecimal(0x1p60).digits, "1152921504606846976");
    EXPECT_EQ(referenceFixed(8.25, 5, 1), "  8.2");
    EXPECT_EQ(referenceFixed(-0.05, 5, 1), " -0.1");
    EXPECT_EQ(referenceFixed(9.96, 5, 1), " 10.0");
}

// The fields of the program's records, and others that stress the rules:
// no decimals, no room for the "0", many decimals, very wide fields.
constexpr std::array<std::array<int, 2>, 12> kFields{{
    {5, 1}, {7, 3}, {10, 1}, {10, 3}, {3, 0}, {4, 2}, {6, 5}, {12, 0}, {25, 17}, {40, 30}, {120, 3}, {127, 100},
}};

class FixedAgreesWithExactReference : public ::testing::Test {
protected:
    void check(double value)
    {
        for (const auto& field : kFields) {
            const std::string expected = referenceFixed(value, field[0], field[1]);
            const std::string actual = fixedText(value, field[0], field[1]);
            ++checked;
            if (actual != expected && ++mismatches <= 20) {
                ADD_FAILURE() << describe(value, field[0], field[1]) << "\n  edited    [" << actual
                              << "]\n  reference [" << expected << "]";
            }
        }
    }
    // A uniform double in [0, 1) from 53 random bits.
    double unit() { return static_cast<double>(random() >> 11) * 0x1p-53; }
    double randomSign(double v) { return (random() & 1) != 0 ? -v : v; }

    std::mt19937_64 random{20240611};
    long checked = 0;
    long mismatches = 0;
};

TEST_F(FixedAgreesWithExactReference, EveryDecadeBothSigns)
{
    // 1e-12 .. 1e12: rounding to zero, every fraction length, and values
    // beyond the width of every narrow field.
    for (int decade = -12; decade <= 12; ++decade) {
        for (int i = 0; i < 300; ++i) {
            const double mantissa = 1.0 + 9.0 * unit();
            check(randomSign(mantissa * std::pow(10.0, decade)));
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << checked;
}

TEST_F(FixedAgreesWithExactReference, RandomBitPatternsOverTheWholeRange)
{
    // Every binade from the subnormals to DBL_MAX, NaN and infinity included.
    for (int i = 0; i < 1500; ++i) check(std::bit_cast<double>(random()));
    for (double v : {DBL_MAX, -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(), 0x1p-1022 * 0.75})
        check(v);
    EXPECT_EQ(mismatches, 0) << "of " << checked;
}

TEST_F(FixedAgreesWithExactReference, HalfwayCasesAndTheirNeighbours)
{
    // Exactly halfway at d decimals means |v| * 10^d = k + 1/2, which a
    // double holds only as m / 2^(d+1) with m odd. Each of those, and the
    // doubles just below and above, at every field with those decimals.
    for (int decimals : {0, 1, 2, 3, 5}) {
        for (int i = 0; i < 400; ++i) {
            // Odd m of 1 to 53 bits, so that small and large halves both occur.
            const int bitsInM = 1 + static_cast<int>(random() % 53);
            std::uint64_t m = (random() >> (64 - bitsInM)) | 1u;
            const double half = std::ldexp(static_cast<double>(m), -(decimals + 1));
            for (double v : {half, std::nextafter(half, 0.0), std::nextafter(half, kInf)}) {
                check(v);
                check(-v);
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << checked;
}

TEST_F(FixedAgreesWithExactReference, AroundTheBinadesWhereTheRoundingChangesItsArithmetic)
{
    // The fields of up to three decimals are rounded on 64-bit integers for
    // magnitudes below 2^52: the binades where the exponent reaches the width
    // of the integers (2^-12 .. 2^-10), where the fraction bits end (2^51 ..
    // 2^53), and the subnormals, each at its ends and at random inside.
    for (int exponent : {-13, -12, -11, -10, -9, 50, 51, 52, 53, -1022, -1060, -1074}) {
        const double low = std::ldexp(1.0, exponent);
        const double high = std::ldexp(1.0, exponent + 1);
        for (double v : {low, std::nextafter(low, 0.0), std::nextafter(low, kInf), std::nextafter(high, 0.0)}) {
            check(v);
            check(-v);
        }
        for (int i = 0; i < 200; ++i) check(randomSign(low + (high - low) * unit()));
    }
    EXPECT_EQ(mismatches, 0) << "of " << checked;
}

// ---- Records ----

// The five layouts of the program's results, built here from the field lists.
constexpr LayoutElement kDimensionEcho[] = {literal(" "), fixedField(10, 1), literal(","), fixedField(10, 1)};
constexpr LayoutElement kThicknessEcho[] = {literal(" "), fixedField(5, 1), groupBegin(7), literal(","),
                                            fixedField(5, 1), groupEnd()};
constexpr LayoutElement kConsoleFrequency[] = {literal(" "), integerField(5), fixedField(10, 3)};
constexpr LayoutElement kFileFrequency[] = {literal(" "), integerField(5), literal(","), fixedField(10, 3)};
constexpr LayoutElement kNodeRow[] = {literal(" "), fixedField(7, 3), groupBegin(8), literal(","),
                                      fixedField(7, 3), groupEnd()};

std::string recordText(RecordLayout layout, const std::vector<RecordItem>& items)
{
    return std::string(editRecord(layout, items).view());
}

TEST(RecordEditing, ExampleRecordsByteForByte)
{
    struct Case {
        RecordLayout layout;
        std::vector<RecordItem> items;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {kDimensionEcho, {1000.0, 50.0}, "     1000.0,      50.0"},
        {kThicknessEcho,
         {12.0, 12.0, 10.5, 10.0, 8.25, 8.0, 6.0, 5.0},
         "  12.0, 12.0, 10.5, 10.0,  8.2,  8.0,  6.0,  5.0"},
        {kConsoleFrequency, {1, 8.12}, "     1     8.120"},
        {kFileFrequency, {1, 8.12}, "     1,     8.120"},
        {kNodeRow,
         {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0},
         "   0.000,  0.125,  0.250,  0.375,  0.500,  0.625,  0.750,  0.875,  1.000"},
        {kNodeRow,
         {0.0, -0.0953, -0.311, -0.532, -0.648, -0.572, -0.272, 0.197, 0.731},
         "   0.000, -0.095, -0.311, -0.532, -0.648, -0.572, -0.272,  0.197,  0.731"},
        // The frequency of a negative eigenvalue.
        {kConsoleFrequency, {1, std::copysign(kNaN, -1.0)}, "     1-NaN      "},
        {kFileFrequency, {1, std::copysign(kNaN, -1.0)}, "     1,-NaN      "},
    };
    for (const Case& c : cases) EXPECT_EQ(recordText(c.layout, c.items), c.expected);
}

TEST(RecordEditing, EveryRecordKeepsItsLengthAndColumnsWhateverTheValues)
{
    struct Case {
        RecordLayout layout;
        std::size_t length;
        bool ordinal;          // the record starts with an Iw item
        std::size_t realCount; // then this many Fw.d items
    };
    const std::vector<Case> cases = {
        {kDimensionEcho, 22, false, 2}, {kThicknessEcho, 48, false, 8}, {kConsoleFrequency, 16, true, 1},
        {kFileFrequency, 17, true, 1},  {kNodeRow, 72, false, 9},
    };
    const std::vector<double> reals = {kNaN, std::copysign(kNaN, -1.0), kInf, -kInf, DBL_MAX, -DBL_MAX, 1e300,
                                       -1e9, -999999.9, -0.0, 0.0, -0.0004, 1e-300, 999.96, -99.95};
    const std::vector<std::int32_t> integers = {std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max(), -1, 0, 123456};
    auto itemsOf = [](const Case& c, std::int32_t ordinal, auto realAt) {
        std::vector<RecordItem> items;
        if (c.ordinal) items.emplace_back(ordinal);
        for (std::size_t j = 0; j < c.realCount; ++j) items.emplace_back(realAt(j));
        return items;
    };
    for (const Case& c : cases) {
        // The comma columns of a record of ordinary values.
        const std::string sample = recordText(c.layout, itemsOf(c, 1, [](std::size_t) { return 1.0; }));
        ASSERT_EQ(sample.size(), c.length) << sample;
        for (std::size_t shift = 0; shift < reals.size(); ++shift) {
            const std::string record = recordText(
                c.layout, itemsOf(c, integers[shift % integers.size()],
                                  [&](std::size_t j) { return reals[(j + shift) % reals.size()]; }));
            ASSERT_EQ(record.size(), c.length) << record;
            EXPECT_EQ(record[0], ' ') << record;
            for (std::size_t col = 0; col < record.size(); ++col)
                EXPECT_EQ(record[col] == ',', sample[col] == ',') << "column " << col << " of [" << record << "]";
            EXPECT_EQ(record.find_first_not_of(" 0123456789.,-*NaInf"), std::string::npos) << record;
        }
    }
}

TEST(RecordEditing, GroupsRepeatAndNest)
{
    constexpr LayoutElement nested[] = {literal("["), groupBegin(2), literal("<"), groupBegin(3), integerField(1),
                                        groupEnd(), literal(">"), groupEnd(), groupBegin(0), fixedField(5, 1),
                                        groupEnd(), literal("]")};
    EXPECT_EQ(recordText(nested, {1, 2, 3, 4, 5, 6}), "[<123><456>]");
}

TEST(RecordEditing, LayoutAndItemsThatDisagreeStillKeepTheLength)
{
    // An Iw given a double, an Fw.d given an integer, a field without an item.
    constexpr LayoutElement fields[] = {integerField(3), literal("|"), fixedField(5, 1), literal("|"),
                                        integerField(2)};
    EXPECT_EQ(recordText(fields, {2.5, 7}), "***|*****|**");

    // A layout longer than a record is cut at its maximum length.
    constexpr LayoutElement tooLong[] = {groupBegin(10), literal("1234567890"), groupEnd(), fixedField(40, 1)};
    const std::string record = recordText(tooLong, {1.0});
    ASSERT_EQ(record.size(), kMaxRecordLength);
    EXPECT_EQ(record.substr(100), std::string(kMaxRecordLength - 100, '*'));
}

TEST(RecordEditing, WriteRecordEndsEachRecordWithCarriageReturnLineFeed)
{
    struct Destination final : ByteSink {
        bool write(std::string_view bytes) override
        {
            text.append(bytes);
            ++writes;
            return true;
        }
        std::string text;
        int writes = 0;
    } destination;
    writeRecord(destination, editRecord(kFileFrequency, std::vector<RecordItem>{1, 8.12}));
    writeRecord(destination, editRecord(kConsoleFrequency, std::vector<RecordItem>{2, 52.5}));
    writeRecord(destination, RecordText{});
    EXPECT_EQ(destination.text, std::string("     1,     8.120\r\n     2    52.500\r\n\r\n"));
    EXPECT_EQ(destination.writes, 3); // each record in one piece
}

TEST(RecordEditing, EditsWithoutHeapAllocation)
{
    const std::array<RecordItem, 9> items = {0.0, -0.0953, kNaN, -kInf, DBL_MAX, 1e-300, 8.25, 999.96, 0.731};
    const std::array<RecordItem, 2> frequency = {std::numeric_limits<std::int32_t>::min(), 1e300};
    char field[128];
    const long before = allocationCount.load();
    std::size_t total = 0;
    for (int pass = 0; pass < 10; ++pass) {
        total += editRecord(kNodeRow, items).length;
        total += editRecord(kThicknessEcho, std::span(items).first(8)).length;
        total += editRecord(kFileFrequency, frequency).length;
        editFixed(DBL_MAX, 127, 100, field);
        editFixed(std::numeric_limits<double>::denorm_min(), 127, 100, field);
    }
    EXPECT_EQ(allocationCount.load(), before);
    EXPECT_EQ(total, 10u * (72 + 48 + 17));
}

} // namespace
} // namespace beam::report
