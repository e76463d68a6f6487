#include "report/record_editing.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <system_error>

namespace beam::report {
namespace {

// The largest double, 1.797...e308, has 309 integer digits. A field that can
// show any digits at all has fewer decimals than columns, and no field of a
// record is wider than the record, so the fixed-point text of any magnitude
// fits in 309 integer digits, the point and kMaxRecordLength decimals.
constexpr std::size_t kLargestIntegerDigits = 309;
constexpr std::size_t kConversionLength = kLargestIntegerDigits + 1 + kMaxRecordLength;

void fill(char* out, int width, char c)
{
    for (int i = 0; i < width; ++i) out[i] = c;
}

// The field of a value that does not fit.
void fillAsterisks(char* out, int width) { fill(out, width, '*'); }

// The text to_chars gives for `magnitude` in fixed notation with `decimals`
// digits after the point (integer digits, "0" for none, then "." and the
// decimals when there are any), for magnitudes below 2^52 and at most three
// decimals; nullptr for any other, left to to_chars. The magnitude is
// m / 2^s exactly, with an integer m below 2^53 and s >= 1, so m * 10^d stays
// below 2^63 and the rounding is done on integers: the quotient by 2^s, up
// when the remainder is more than half of 2^s, or exactly half and the
// quotient odd.
char* smallFixedDigits(double magnitude, int decimals, char* out)
{
    if (decimals < 0 || decimals > 3 || !(magnitude < 0x1p52)) return nullptr;
    constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000};
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biasedExponent = static_cast<int>(bits >> 52); // the sign bit is clear
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074; // subnormal
    if (biasedExponent != 0) {
        m |= std::uint64_t{1} << 52;
        shift = 1075 - biasedExponent;
    }
    const std::uint64_t scaled = m * kPowersOfTen[decimals];
    // From 2^64 on, half of 2^s exceeds `scaled`: the quotient 0 stays.
    std::uint64_t rounded = 0;
    if (shift < 64) {
        rounded = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
    }

    std::uint64_t integerPart = rounded / kPowersOfTen[decimals];
    std::uint64_t fraction = rounded % kPowersOfTen[decimals];
    std::array<char, 20> reversed;
    int count = 0;
    do {
        reversed[static_cast<std::size_t>(count++)] = static_cast<char>('0' + integerPart % 10);
        integerPart /= 10;
    } while (integerPart != 0);
    while (count > 0) *out++ = reversed[static_cast<std::size_t>(--count)];
    if (decimals == 0) return out;
    *out++ = '.';
    for (int i = decimals - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return out + decimals;
}

// Walks one layout, or the body of one repeat group, appending to `text`.
// Items are taken in order from `items`; `next` is the first one not taken.
class RecordWalk {
public:
    explicit RecordWalk(std::span<const RecordItem> items) : items_(items) {}

    void walk(std::span<const LayoutElement> elements);
    const RecordText& text() const { return text_; }

private:
    void appendLiteral(std::string_view literalText);
    void appendField(const LayoutElement& field);
    std::size_t columnsLeft() const { return kMaxRecordLength - text_.length; }

    std::span<const RecordItem> items_;
    std::size_t next_ = 0;
    RecordText text_{};
};

void RecordWalk::walk(std::span<const LayoutElement> elements)
{
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const LayoutElement& element = elements[i];
        switch (element.kind) {
        case FieldKind::literal:
            appendLiteral(element.text);
            break;
        case FieldKind::integer:
        case FieldKind::fixed:
            appendField(element);
            break;
        case FieldKind::groupBegin: {
            // Find the groupEnd that closes this group (an unclosed group
            // runs to the end of the layout), run the body, go on after it.
            std::size_t end = i + 1;
            for (int depth = 1; end < elements.size(); ++end) {
                if (elements[end].kind == FieldKind::groupBegin) ++depth;
                if (elements[end].kind == FieldKind::groupEnd && --depth == 0) break;
            }
            const auto body = elements.subspan(i + 1, end - (i + 1));
            for (int pass = 0; pass < element.repeat; ++pass) walk(body);
            i = end;
            break;
        }
        case FieldKind::groupEnd:
            // A groupEnd without its groupBegin closes nothing.
            break;
        }
    }
}

void RecordWalk::appendLiteral(std::string_view literalText)
{
    for (char c : literalText) {
        if (columnsLeft() == 0) return;
        text_.bytes[text_.length++] = c;
    }
}

void RecordWalk::appendField(const LayoutElement& field)
{
    // The field takes its item even when the record has no room left, so
    // that the items stay paired with the fields they belong to.
    const RecordItem* item = next_ < items_.size() ? &items_[next_] : nullptr;
    ++next_;
    if (field.width <= 0) return;
    const auto width = static_cast<std::size_t>(field.width);
    char* out = text_.bytes.data() + text_.length;

    if (width > columnsLeft()) {
        // A layout longer than a record: what is left of the record is the
        // start of a field that cannot be shown.
        fillAsterisks(out, static_cast<int>(columnsLeft()));
        text_.length = kMaxRecordLength;
        return;
    }
    if (field.kind == FieldKind::integer && item != nullptr && item->isInteger) {
        editInteger(item->integer, field.width, out);
    } else if (field.kind == FieldKind::fixed && item != nullptr && !item->isInteger) {
        editFixed(item->real, field.width, field.decimals, out);
    } else {
        // No item, or one of the other kind: the layout and its items
        // disagree, and the record still keeps its length.
        fillAsterisks(out, field.width);
    }
    text_.length += width;
}

} // namespace

// editInteger: the integer field Iw.
//   value  in   any 32-bit integer, INT32_MIN included
//   width  in   w, the number of columns; nothing is written when w <= 0
//   out    out  out[0 .. w-1]: the digits of |value| without leading zeros,
//               "-" before them when negative, right-aligned; w asterisks
//               when sign and digits need more than w columns
void editInteger(std::int32_t value, int width, char* out)
{
    if (width <= 0) return;

    // The magnitude in unsigned arithmetic: -INT32_MIN has no int32 value.
    const bool negative = value < 0;
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (negative) magnitude = 0u - magnitude;

    // Digits from the last one backwards; zero gives the single digit 0.
    std::array<char, 10> reversed{};
    int digitCount = 0;
    do {
        reversed[static_cast<std::size_t>(digitCount++)] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0u);

    const int length = digitCount + (negative ? 1 : 0);
    if (length > width) {
        fillAsterisks(out, width);
        return;
    }
    int column = width - length;
    fill(out, column, ' ');
    if (negative) out[column++] = '-';
    for (int i = digitCount - 1; i >= 0; --i) out[column++] = reversed[static_cast<std::size_t>(i)];
}

// editFixed: the fixed-point field Fw.d.
//   value     in   any double: NaN, infinity, zero of either sign, subnormal
//   width     in   w, the number of columns; nothing is written when w <= 0
//   decimals  in   d, the digits after the point; d < 0 gives asterisks
//   out       out  out[0 .. w-1], by these rules in this order:
//                  NaN, infinity: "NaN" / "Inf", "-" first when the sign bit
//                    is set, left-aligned and blank-filled;
//                  zero: "." and d zeros, "0" before the point when w >= d+2,
//                    never a sign, right-aligned;
//                  other values: |value| rounded to d decimals from the
//                    double's exact binary value, to nearest, halfway cases
//                    to the even digit; "-" only when negative and the
//                    rounded digits are not all 0; integer digits without
//                    leading zeros, a lone "0" before the point when the
//                    integer part is zero and a column is free for it;
//                    right-aligned;
//                  w asterisks whenever the text needs more than w columns.
void editFixed(double value, int width, int decimals, char* out)
{
    if (width <= 0) return;
    const bool signBit = std::signbit(value);

    // NaN and infinity: the word, with its sign, at the left end.
    if (std::isnan(value) || std::isinf(value)) {
        const std::string_view word = std::isnan(value) ? "NaN" : "Inf";
        const int length = static_cast<int>(word.size()) + (signBit ? 1 : 0);
        if (length > width) {
            fillAsterisks(out, width);
            return;
        }
        int column = 0;
        if (signBit) out[column++] = '-';
        for (char c : word) out[column++] = c;
        fill(out + column, width - column, ' ');
        return;
    }

    // Every other value needs at least the point and its d decimals.
    if (decimals < 0 || decimals >= width) {
        fillAsterisks(out, width);
        return;
    }

    // Zero of either sign: no sign, and "0." when there is room for the 0.
    if (value == 0.0) {
        const int length = decimals + 1 + (width >= decimals + 2 ? 1 : 0);
        int column = width - length;
        fill(out, column, ' ');
        if (width >= decimals + 2) out[column++] = '0';
        out[column++] = '.';
        fill(out + column, decimals, '0');
        return;
    }

    // The magnitude rounded to d decimals: the fields of the records by
    // integer arithmetic, any other by to_chars in fixed notation with a
    // precision, which gives the correctly rounded text of the double's exact
    // value, halfway cases to even; the buffer holds the widest possible
    // result. Only the bytes before `end` are read.
    std::array<char, kConversionLength> converted;
    const char* end = smallFixedDigits(std::fabs(value), decimals, converted.data());
    if (end == nullptr) {
        const auto result = std::to_chars(converted.data(), converted.data() + converted.size(), std::fabs(value),
                                          std::chars_format::fixed, decimals);
        if (result.ec != std::errc{}) {
            // Only for a field wider than a record.
            fillAsterisks(out, width);
            return;
        }
        end = result.ptr;
    }

    // Split into integer digits (leading zeros dropped) and fraction digits;
    // with d = 0 there is no point in the converted text.
    const char* first = converted.data();
    const char* point = first;
    while (point != end && *point != '.') ++point;
    const char* fraction = point == end ? end : point + 1;
    const char* integerDigits = first;
    while (integerDigits != point && *integerDigits == '0') ++integerDigits;

    bool roundedToZero = integerDigits == point;
    for (const char* c = fraction; c != end; ++c) roundedToZero = roundedToZero && *c == '0';

    // Sign only for a negative value that does not round to zero.
    const bool minus = signBit && !roundedToZero;
    const int integerCount = static_cast<int>(point - integerDigits);
    int length = (minus ? 1 : 0) + integerCount + 1 + decimals;
    // A zero integer part shows its "0" only in a column that is still free.
    const bool leadingZero = integerCount == 0 && length + 1 <= width;
    if (leadingZero) ++length;
    // Tested after rounding: a carry can push the text past the field.
    if (length > width) {
        fillAsterisks(out, width);
        return;
    }

    int column = width - length;
    fill(out, column, ' ');
    if (minus) out[column++] = '-';
    if (leadingZero) out[column++] = '0';
    for (const char* c = integerDigits; c != point; ++c) out[column++] = *c;
    out[column++] = '.';
    for (const char* c = fraction; c != end; ++c) out[column++] = *c;
}

// editRecord: one record of a layout.
//   layout  in  the layout's elements, walked once from the first; literals
//               copy their text, groupBegin(n) ... groupEnd runs the enclosed
//               elements n times (groups may nest), fields edit items
//   items   in  one item per field in the order the fields are met: an
//               integer for Iw, a double for Fw.d
//   return      the record without its line ending. A field whose item is
//               missing or of the other kind is asterisks; a layout longer
//               than kMaxRecordLength is cut there, a field crossing the cut
//               shows asterisks up to it. Neither happens in this program.
RecordText editRecord(RecordLayout layout, std::span<const RecordItem> items)
{
    RecordWalk walk(items);
    walk.walk(layout);
    return walk.text();
}

// writeRecord: the record and its carriage return and line feed, handed to
// the destination in one write.
void writeRecord(ByteSink& destination, const RecordText& text)
{
    std::array<char, kMaxRecordLength + 2> line{};
    const std::size_t length = text.length < kMaxRecordLength ? text.length : kMaxRecordLength;
    for (std::size_t i = 0; i < length; ++i) line[i] = text.bytes[i];
    line[length] = '\r';
    line[length + 1] = '\n';
    destination.write(std::string_view(line.data(), length + 2));
}

} // namespace beam::report
