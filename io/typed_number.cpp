#include "io/typed_number.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

namespace beam {

namespace {

// Exponent digits accumulate up to here and no further (saturation): any
// decimal exponent beyond it is far outside the range of a double.
constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;

// A value whose leading digit stands at 10^e with |e| beyond this is out of
// range without a conversion.
constexpr std::int64_t kFarOutside = 400;

bool isSign(char c) { return c == '+' || c == '-'; }
bool isExponentLetter(char c)
{
    return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}

bool equalIgnoringCase(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i]) return false;
    }
    return true;
}

} // namespace

// Infinity or NaN when `rest`, all that follows the sign, is one of the words.
std::optional<double> namedMagnitude(std::string_view rest)
{
    if (equalIgnoringCase(rest, "inf") || equalIgnoringCase(rest, "infinity"))
        return std::numeric_limits<double>::infinity();
    if (equalIgnoringCase(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

// The value a conversion that left its range stands for: the largest double
// of its sign when too large, 0 when too small.
double outOfRangeValue(Range range, bool negative)
{
    if (range == Range::tooSmall) return 0.0;
    return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
}

// Whether `text`, the letters held so far, can still grow into one of the
// words INF, INFINITY and NAN.
bool beginsNamedWord(std::string_view text)
{
    for (const std::string_view word : {std::string_view("infinity"), std::string_view("nan")}) {
        if (text.size() <= word.size() && equalIgnoringCase(text, word.substr(0, text.size()))) return true;
    }
    return false;
}

bool NumberScan::take(char c)
{
    switch (place_) {
    case Place::start:
        if (isSign(c)) {
            negative_ = c == '-';
            place_ = Place::afterSign;
            return true;
        }
        [[fallthrough]];
    case Place::afterSign:
        if (isDigit(c)) {
            mantissaDigit(c, false);
            place_ = Place::integerDigits;
            return true;
        }
        if (c == '.') {
            place_ = Place::barePoint;
            return true;
        }
        return false;
    case Place::barePoint:
        if (isDigit(c)) {
            mantissaDigit(c, true);
            place_ = Place::fraction;
            return true;
        }
        return false;
    case Place::integerDigits:
    case Place::fraction:
        if (isDigit(c)) {
            mantissaDigit(c, place_ == Place::fraction);
            return true;
        }
        if (c == '.' && place_ == Place::integerDigits) {
            place_ = Place::fraction;
            return true;
        }
        if (isExponentLetter(c)) {
            place_ = Place::exponentLetter;
            return true;
        }
        if (isSign(c)) { // exponent written as a sign directly after the mantissa
            exponentNegative_ = c == '-';
            place_ = Place::exponentSign;
            return true;
        }
        return false;
    case Place::exponentLetter:
        if (isSign(c)) {
            exponentNegative_ = c == '-';
            place_ = Place::exponentSign;
            return true;
        }
        [[fallthrough]];
    case Place::exponentSign:
    case Place::exponentDigits:
        if (isDigit(c)) {
            exponentDigit(c);
            place_ = Place::exponentDigits;
            return true;
        }
        return false;
    }
    return false;
}

void NumberScan::mantissaDigit(char c, bool inFraction)
{
    if (digitCount_ == 0 && c == '0') { // leading zero: changes nothing but the position
        if (inFraction) ++fractionZeros_;
        return;
    }
    if (!inFraction) ++integerDigits_;
    if (digitCount_ < kKeptDigits) {
        digits_[digitCount_++] = c;
    } else if (c != '0') {
        droppedNonZero_ = true;
    }
}

void NumberScan::exponentDigit(char c)
{
    exponent_ = std::min(exponent_ * 10 + (c - '0'), kExponentCap);
}

Conversion NumberScan::finish() const
{
    if (digitCount_ == 0) return {negative_ ? -0.0 : 0.0, Range::inside};

    // Decimal exponent of the leading significant digit.
    const std::int64_t leading = integerDigits_ > 0 ? integerDigits_ - 1 : -(fractionZeros_ + 1);
    const std::int64_t scale = leading + (exponentNegative_ ? -exponent_ : exponent_);
    if (scale > kFarOutside) return {0.0, Range::tooLarge};
    if (scale < -kFarOutside) return {0.0, Range::tooSmall};

    // The kept digits as a whole number, a 1 after them for the dropped
    // digits, and the exponent that puts the leading digit back at 10^scale:
    // a text without a decimal point, which the C library's conversion rounds
    // correctly in every locale. It is built on the stack.
    std::array<char, kKeptDigits + 32> text; // only the first `length` are set and read
    std::size_t length = 0;
    for (std::size_t i = 0; i < digitCount_; ++i) text[length++] = digits_[i];
    if (droppedNonZero_) text[length++] = '1';
    const auto lastDigitScale = scale - static_cast<std::int64_t>(length - 1);
    text[length++] = 'e';
    length = static_cast<std::size_t>(
        std::to_chars(text.data() + length, text.data() + text.size() - 1, lastDigitScale).ptr - text.data());
    text[length] = '\0';

    // Beyond the range the conversion gives infinity or a number below the
    // smallest normal double (0 included), whatever it says in errno.
    const double magnitude = std::strtod(text.data(), nullptr);
    if (std::isinf(magnitude)) return {0.0, Range::tooLarge};
    if (magnitude < std::numeric_limits<double>::min()) return {0.0, Range::tooSmall};
    return {negative_ ? -magnitude : magnitude, Range::inside};
}

FieldValue convertField(std::string_view text)
{
    NumberScan scan;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (scan.atMantissaStart() && beginsWord(c)) {
            if (const auto magnitude = namedMagnitude(text.substr(i))) {
                return {std::copysign(*magnitude, scan.negative() ? -1.0 : 1.0), NumberKind::number};
            }
        }
        if (!scan.take(c)) return {0.0, NumberKind::notANumber};
    }
    if (!scan.complete()) return {0.0, NumberKind::notANumber};
    const Conversion conversion = scan.finish();
    switch (conversion.range) {
    case Range::inside: return {conversion.value, NumberKind::number};
    case Range::tooLarge: return {outOfRangeValue(conversion.range, scan.negative()), NumberKind::tooLarge};
    case Range::tooSmall: return {outOfRangeValue(conversion.range, scan.negative()), NumberKind::tooSmall};
    }
    return {0.0, NumberKind::notANumber};
}

} // namespace beam
