// Any doubles (every bit pattern: NaN of either sign, infinities, subnormals)
// and 32-bit integers into the fields the records use (F5.1, F7.3, F10.1,
// F10.3, I5) and into the five result layouts. Checks that a field is exactly
// its width of allowed characters, that a finite value that fits reads back
// as the value rounded to d decimals (against the C library's correctly
// rounded %.*f), and that every record keeps its length and columns, also
// when its items are missing or of the wrong kind.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "app/console_channel.hpp"
#include "report/record_editing.hpp"
#include "report/result_records.hpp"

#include "tests/fuzz/fuzz_check.hpp"

namespace {

using beam::fuzzing::check;
using beam::fuzzing::fail;
namespace report = beam::report;

std::string describe(double value, int width, int decimals, const std::string& field)
{
    char text[160];
    std::snprintf(text, sizeof text, "%a (%.17g) in F%d.%d gave [%s]", value, value, width, decimals,
                  field.c_str());
    return text;
}

bool allowedInField(char c)
{
    return (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '-' || c == '*' || c == 'N' || c == 'a' ||
           c == 'I' || c == 'n' || c == 'f';
}

constexpr std::size_t kGuard = 8;
constexpr char kGuardByte = '#';

// The field as edited into exactly `width` columns of a guarded buffer.
template <class Edit>
std::string guardedField(int width, Edit edit, const std::string& what)
{
    std::vector<char> buffer(static_cast<std::size_t>(width) + 2 * kGuard, kGuardByte);
    edit(buffer.data() + kGuard);
    for (std::size_t i = 0; i < kGuard; ++i) {
        check(buffer[i] == kGuardByte && buffer[buffer.size() - 1 - i] == kGuardByte,
              "a field was written outside its columns", what);
    }
    std::string field(buffer.data() + kGuard, static_cast<std::size_t>(width));
    for (const char c : field) check(allowedInField(c), "a character a field may not hold", what + " [" + field + "]");
    return field;
}

// The Fw.d field built from the C library's %.*f of the magnitude, which is
// correctly rounded from the exact binary value, halfway cases to even.
std::string expectedFixed(double value, int width, int decimals)
{
    if (std::isnan(value) || std::isinf(value)) {
        std::string word = std::signbit(value) ? "-" : "";
        word += std::isnan(value) ? "NaN" : "Inf";
        if (static_cast<int>(word.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
        return word + std::string(static_cast<std::size_t>(width) - word.size(), ' ');
    }
    std::vector<char> text(400);
    std::snprintf(text.data(), text.size(), "%.*f", decimals, std::fabs(value));
    std::string digits = text.data();
    const bool allZero = digits.find_first_of("123456789") == std::string::npos;
    std::string field = (std::signbit(value) && !allZero) ? "-" + digits : digits;
    // "0." loses its 0 when the column is not free.
    if (static_cast<int>(field.size()) > width) {
        const std::size_t zero = field.find("0.");
        if (zero == (field[0] == '-' ? 1u : 0u)) field.erase(zero, 1);
    }
    if (static_cast<int>(field.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - field.size(), ' ') + field;
}

void checkFixed(double value, int width, int decimals)
{
    const std::string what = describe(value, width, decimals, "");
    const std::string field =
        guardedField(width, [&](char* out) { report::editFixed(value, width, decimals, out); }, what);
    const std::string expected = expectedFixed(value, width, decimals);
    check(field == expected, "field differs from the rounded %.*f text",
          describe(value, width, decimals, field) + ", expected [" + expected + "]");

    // A finite value that fits reads back as the value rounded to d decimals.
    if (std::isfinite(value) && field.find('*') == std::string::npos) {
        char rounded[400];
        std::snprintf(rounded, sizeof rounded, "%.*f", decimals, value);
        const double back = std::strtod(field.c_str(), nullptr);
        const double reference = std::strtod(rounded, nullptr);
        check(back == reference, "the field does not read back as the rounded value",
              describe(value, width, decimals, field));
        check(field.find('.') == static_cast<std::size_t>(width - decimals - 1), "the point is not in its column",
              describe(value, width, decimals, field));
    }
}

void checkInteger(std::int32_t value, int width)
{
    const std::string what = std::to_string(value) + " in I" + std::to_string(width);
    const std::string field = guardedField(width, [&](char* out) { report::editInteger(value, width, out); }, what);
    std::string digits = std::to_string(value);
    const std::string expected = static_cast<int>(digits.size()) > width
                                     ? std::string(static_cast<std::size_t>(width), '*')
                                     : std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
    check(field == expected, "integer field", what + " gave [" + field + "]");
}

struct LayoutForm {
    const report::RecordLayout* layout;
    std::size_t length;
    std::size_t fieldCount;
    bool integerFirst;    // the first field is I5
    bool commas;          // a comma stands between the fields
    int width;            // of the real fields
    int decimals;
    std::string_view name;
};

const LayoutForm kLayouts[] = {
    {&report::kDimensionEchoLayout, 22, 2, false, true, 10, 1, "dimension echo"},
    {&report::kThicknessEchoLayout, 48, 8, false, true, 5, 1, "thickness echo"},
    {&report::kConsoleFrequencyLayout, 16, 2, true, false, 10, 3, "console frequency"},
    {&report::kFileFrequencyLayout, 17, 2, true, true, 10, 3, "file frequency"},
    {&report::kNodeRowLayout, 72, 9, false, true, 7, 3, "node row"},
};

// The record of `form`, checked field by field against editFixed and
// editInteger of the same items at their columns.
void checkRecord(const LayoutForm& form, const std::vector<report::RecordItem>& items, bool itemsMatch)
{
    const report::RecordText text = report::editRecord(*form.layout, items);
    const std::string record(text.view());
    const std::string what = std::string(form.name) + " [" + record + "]";
    check(record.size() == form.length, "a record of the wrong length", what);
    check(record[0] == ' ', "a record that does not begin with a blank", what);
    for (const char c : record) check(allowedInField(c) || c == ',', "a character a record may not hold", what);

    std::size_t column = 1;
    for (std::size_t f = 0; f < form.fieldCount; ++f) {
        const bool integer = form.integerFirst && f == 0;
        const int width = integer ? 5 : form.width;
        if (f > 0 && form.commas) {
            check(record[column] == ',', "a comma missing between fields", what);
            ++column;
        }
        const std::string field = record.substr(column, static_cast<std::size_t>(width));
        if (itemsMatch) {
            const report::RecordItem& item = items[f];
            const std::string alone =
                integer ? guardedField(width, [&](char* out) { report::editInteger(item.integer, width, out); }, what)
                        : guardedField(width,
                                       [&](char* out) { report::editFixed(item.real, width, form.decimals, out); },
                                       what);
            check(field == alone, "a field of the record differs from the field edited alone", what);
        }
        column += static_cast<std::size_t>(width);
    }
    check(column == form.length, "the fields do not fill the record", what);

    beam::MemorySink line;
    report::writeRecord(line, text);
    check(line.text == record + "\r\n", "report::writeRecord does not give the record and CR LF", what);
}

struct FieldForm {
    int width;
    int decimals;
};
constexpr FieldForm kFixedFields[] = {{5, 1}, {7, 3}, {10, 1}, {10, 3}};

double anyDouble(FuzzedDataProvider& data)
{
    // Every bit pattern; or a multiple of 1/16 up to the widest field, which
    // holds every halfway case of one and three decimals; or a decimal value
    // near the field boundaries.
    switch (data.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        return std::bit_cast<double>(data.ConsumeIntegral<std::uint64_t>());
    case 1:
        return static_cast<double>(data.ConsumeIntegralInRange<std::int64_t>(-20'000'000'000, 20'000'000'000)) /
               16.0;
    default: {
        const double mantissa =
            static_cast<double>(data.ConsumeIntegralInRange<std::int64_t>(-999'999'999, 999'999'999));
        const int exponent = data.ConsumeIntegralInRange<int>(0, 9);
        return mantissa / std::pow(10.0, exponent);
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);

    // Single fields.
    for (int n = 0; n < 4 && data.remaining_bytes() > 0; ++n) {
        const FieldForm form = data.PickValueInArray(kFixedFields);
        checkFixed(anyDouble(data), form.width, form.decimals);
        checkInteger(data.ConsumeIntegral<std::int32_t>(), 5);
    }

    // Whole records: the right items, then items missing or of the other kind.
    const LayoutForm& form = data.PickValueInArray(kLayouts);
    std::vector<report::RecordItem> items;
    for (std::size_t f = 0; f < form.fieldCount; ++f) {
        if (form.integerFirst && f == 0) {
            items.emplace_back(data.ConsumeIntegral<std::int32_t>());
        } else {
            items.emplace_back(anyDouble(data));
        }
    }
    checkRecord(form, items, true);

    std::vector<report::RecordItem> odd;
    const std::size_t count = data.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t k = 0; k < count; ++k) {
        if (data.ConsumeBool()) {
            odd.emplace_back(data.ConsumeIntegral<std::int32_t>());
        } else {
            odd.emplace_back(anyDouble(data));
        }
    }
    checkRecord(form, odd, false);
    return 0;
}
