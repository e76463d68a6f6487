#pragma once

// The exact conversion of a typed number: the digits as written, rounded
// once to the nearest double, however many of them there are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace beam {

// Significant digits kept for the conversion. Any double, and any point
// halfway between two doubles, is written exactly in at most 767 significant
// digits, so the first 800 digits and one non-zero digit standing for the
// dropped ones round exactly as the full value does.
constexpr std::size_t kKeptDigits = 800;

enum class Range { inside, tooLarge, tooSmall };

struct Conversion {
    double value;
    Range range;
};

// The value a conversion that left its range stands for: the largest double
// of its sign when too large, 0 when too small.
double outOfRangeValue(Range range, bool negative);

// Infinity or NaN when `rest`, all that follows the sign, is one of the words
// INF, INFINITY and NAN, in any case.
std::optional<double> namedMagnitude(std::string_view rest);

// Whether `text`, the letters held so far, can still grow into one of the
// words INF, INFINITY and NAN.
bool beginsNamedWord(std::string_view text);

// A decimal digit.
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A letter that can begin one of those words.
inline bool beginsWord(char c) { return c == 'I' || c == 'i' || c == 'N' || c == 'n'; }

// Scans one number left to right. What may stand at a place depends only on
// the characters before it, so a character that does not fit can be replaced
// by the digit 0 where it stands and the scan goes on: the same result as
// examining the corrected value again from its start.
class NumberScan {
public:
    // Takes the next character; false when it does not fit where it stands
    // (nothing is changed then).
    bool take(char c);

    // Before the first digit or point of the mantissa (a sign may stand before).
    bool atMantissaStart() const { return place_ == Place::start || place_ == Place::afterSign; }
    bool negative() const { return negative_; }
    // What was taken is a whole number as written: digits in the mantissa
    // and, after an exponent letter or sign, digits in the exponent.
    bool complete() const
    {
        return place_ == Place::integerDigits || place_ == Place::fraction || place_ == Place::exponentDigits;
    }

    // The value of what was taken; digits still missing at the end count as 0.
    Conversion finish() const;

private:
    enum class Place {
        start,          // nothing yet
        afterSign,      // sign of the mantissa
        integerDigits,  // digits before any point
        barePoint,      // a point with no digit before it: a digit must follow
        fraction,       // a point after digits, or digits after the point
        exponentLetter, // E, D or Q in either case
        exponentSign,   // sign of the exponent
        exponentDigits,
    };

    void mantissaDigit(char c, bool inFraction);
    void exponentDigit(char c);

    Place place_ = Place::start;
    bool negative_ = false;
    // Significant mantissa digits, the first kKeptDigits, in fixed storage:
    // a value allocates nothing however many digits it has.
    std::array<char, kKeptDigits> digits_; // only the first digitCount_ are set and read
    std::size_t digitCount_ = 0;
    bool droppedNonZero_ = false;     // a non-zero digit beyond those
    std::int64_t integerDigits_ = 0;  // significant digits before the point
    std::int64_t fractionZeros_ = 0;  // zeros after the point before the first significant digit
    bool exponentNegative_ = false;
    std::int64_t exponent_ = 0;       // saturated at kExponentCap
};

// One field of a table of beams (a value without separators), converted
// exactly as the dialogue converts a typed value, but strictly and without
// diagnostics: a field that holds any character that does not fit a number
// where it stands, a quote, a repeat count, or a number that ends where
// digits are still due (`-`, `1e`) is not a number. A number beyond the
// range of a double keeps the value the dialogue gives it (the largest
// double of its sign, or 0), and says so.
enum class NumberKind { number, tooLarge, tooSmall, notANumber };
struct FieldValue {
    double value;
    NumberKind kind;
};
FieldValue convertField(std::string_view text);

} // namespace beam
