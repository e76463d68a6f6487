#include "app/free_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace beam {

LineSource::LineSource(std::istream& in) : in_(in) {}

bool LineSource::next()
{
    // The stream is read up to LF with getline, which scans its buffer a block
    // at a time; CRs inside what it gave are line ends of their own.
    if (!chunkPending_) {
        if (!std::getline(in_, chunk_)) return false;
        chunkPos_ = 0;
        chunkPending_ = true;
    }
    const std::size_t cr = chunk_.find('\r', chunkPos_);
    if (cr == std::string::npos) {
        if (chunkPos_ == 0) {
            line_.swap(chunk_);
        } else {
            line_.assign(chunk_, chunkPos_, std::string::npos);
        }
        chunkPending_ = false;
        return true;
    }
    line_.assign(chunk_, chunkPos_, cr - chunkPos_);
    chunkPos_ = cr + 1;
    // A CR that ends the chunk came before LF (CR LF) or before the end of
    // input: either way it ends this line and nothing follows it.
    if (chunkPos_ == chunk_.size()) chunkPending_ = false;
    return true;
}

namespace {

// Significant digits kept for the conversion. Any double, and any point
// halfway between two doubles, is written exactly in at most 767 significant
// digits, so the first 800 digits and one non-zero digit standing for the
// dropped ones round exactly as the full value does.
constexpr std::size_t kKeptDigits = 800;

// Exponent digits accumulate up to here and no further (saturation): any
// decimal exponent beyond it is far outside the range of a double.
constexpr std::int64_t kExponentCap = 1'000'000'000'000'000;

// A value whose leading digit stands at 10^e with |e| beyond this is out of
// range without a conversion.
constexpr std::int64_t kFarOutside = 400;

bool endsValue(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSign(char c) { return c == '+' || c == '-'; }
bool isExponentLetter(char c)
{
    return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}
bool beginsWord(char c) { return c == 'I' || c == 'i' || c == 'N' || c == 'n'; }

// The offending character as diagnostic 173 shows it: itself when it is a
// printable ASCII character, otherwise its byte in hexadecimal.
std::string shownCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte <= 0x7E) return std::string(1, c);
    char shown[8];
    std::snprintf(shown, sizeof shown, "X'%02X'", static_cast<unsigned>(byte));
    return shown;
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

// Infinity or NaN when `rest`, all that follows the sign, is one of the words.
std::optional<double> namedMagnitude(std::string_view rest)
{
    if (equalIgnoringCase(rest, "inf") || equalIgnoringCase(rest, "infinity"))
        return std::numeric_limits<double>::infinity();
    if (equalIgnoringCase(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

enum class Range { inside, tooLarge, tooSmall };

struct Conversion {
    double value;
    Range range;
};

// The value a conversion that left its range stands for: the largest double
// of its sign when too large, 0 when too small.
double outOfRangeValue(Range range, bool negative)
{
    if (range == Range::tooSmall) return 0.0;
    return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
}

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
    std::array<char, kKeptDigits> digits_{};
    std::size_t digitCount_ = 0;
    bool droppedNonZero_ = false;     // a non-zero digit beyond those
    std::int64_t integerDigits_ = 0;  // significant digits before the point
    std::int64_t fractionZeros_ = 0;  // zeros after the point before the first significant digit
    bool exponentNegative_ = false;
    std::int64_t exponent_ = 0;       // saturated at kExponentCap
};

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

    // Normalised text d.ddd...e<scale>, converted with correct rounding; it
    // is built on the stack: the digits, a point, a 1 for the dropped digits,
    // and the exponent.
    std::array<char, kKeptDigits + 32> text{};
    std::size_t length = 0;
    text[length++] = digits_[0];
    if (digitCount_ > 1 || droppedNonZero_) {
        text[length++] = '.';
        for (std::size_t i = 1; i < digitCount_; ++i) text[length++] = digits_[i];
        if (droppedNonZero_) text[length++] = '1';
    }
    text[length++] = 'e';
    length = static_cast<std::size_t>(std::to_chars(text.data() + length, text.data() + text.size(), scale).ptr -
                                      text.data());

    double magnitude = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + length, magnitude);
    if (result.ec == std::errc::result_out_of_range) return {0.0, scale >= 0 ? Range::tooLarge : Range::tooSmall};
    if (std::isinf(magnitude)) return {0.0, Range::tooLarge};
    if (magnitude < std::numeric_limits<double>::min()) return {0.0, Range::tooSmall};
    return {negative_ ? -magnitude : magnitude, Range::inside};
}

// Converts one value as typed (without a repeat count) into `value`, with
// the diagnostics it draws. Returns true when a stop limit ended the run.
bool convertValue(std::string_view typed, DiagnosticLog& log, double& value)
{
    std::string_view body = typed;
    if (!body.empty() && (body.front() == '\'' || body.front() == '"')) {
        // A character constant where a number is wanted: read what stands
        // between the quotes as the number.
        if (log.report(kCharacterConstant)) return true;
        const char quote = body.front();
        body.remove_prefix(1);
        if (!body.empty() && body.back() == quote) body.remove_suffix(1);
    }

    NumberScan scan;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (scan.atMantissaStart() && beginsWord(c)) {
            if (const auto magnitude = namedMagnitude(body.substr(i))) {
                value = std::copysign(*magnitude, scan.negative() ? -1.0 : 1.0);
                return false;
            }
            // Not one of the words: its first letter is a bad character.
        }
        if (scan.take(c)) continue;
        if (log.report(kInvalidCharacter, {shownCharacter(c)})) return true;
        scan.take('0'); // a digit fits at every place
    }

    const Conversion conversion = scan.finish();
    switch (conversion.range) {
    case Range::inside:
        value = conversion.value;
        return false;
    case Range::tooLarge:
    case Range::tooSmall:
        value = outOfRangeValue(conversion.range, scan.negative());
        break;
    }
    return log.report(kOutOfRange, {typed});
}

// The repeat count before an asterisk: one or more decimal digits with a
// value above 0, saturated at INT_MAX. 0 when the count is not valid.
int repeatCount(std::string_view text)
{
    if (text.empty()) return 0;
    std::int64_t count = 0;
    for (const char c : text) {
        if (!isDigit(c)) return 0;
        count = std::min<std::int64_t>(count * 10 + (c - '0'), std::numeric_limits<int>::max());
    }
    return static_cast<int>(count);
}

ReadOutcome endOfInput(DiagnosticLog& log)
{
    log.report(kEndOfInput); // its stop limit is 1: the run ends here
    return ReadOutcome::endOfRun;
}

} // namespace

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

ReadOutcome readFreeValues(LineSource& input, std::span<double> targets, DiagnosticLog& log)
{
    if (!input.next()) return endOfInput(log);

    std::size_t next = 0;    // the target the next value goes to
    bool valueOpen = false;  // a value stands before, not yet closed by a comma
    std::size_t pos = 0;
    while (next < targets.size()) {
        const std::string& line = input.line();
        if (pos == line.size()) { // a line end separates like a blank
            if (!input.next()) return endOfInput(log);
            pos = 0;
            continue;
        }
        const char c = line[pos];
        if (c == ' ' || c == '\t') {
            ++pos;
            continue;
        }
        if (c == ',') {
            ++pos;
            if (valueOpen) {
                valueOpen = false;
            } else {
                ++next; // null value: the target keeps what it holds
            }
            continue;
        }
        if (c == '/') return ReadOutcome::done;

        const std::size_t start = pos;
        while (pos < line.size() && !endsValue(line[pos])) ++pos;
        const std::string_view item(line.data() + start, pos - start);
        valueOpen = true;

        const std::size_t star = item.find('*');
        if (star == std::string_view::npos) {
            if (convertValue(item, log, targets[next])) return ReadOutcome::endOfRun;
            ++next;
            continue;
        }

        // r*v gives v to r targets, r* leaves r targets as they are; repeats
        // beyond the last target are dropped.
        const int count = repeatCount(item.substr(0, star));
        if (count == 0) return log.report(kInvalidRepeatCount) ? ReadOutcome::endOfRun : ReadOutcome::done;
        const std::size_t repeats = std::min(static_cast<std::size_t>(count), targets.size() - next);
        const std::string_view repeated = item.substr(star + 1);
        if (!repeated.empty()) {
            double value = 0.0;
            if (convertValue(repeated, log, value)) return ReadOutcome::endOfRun;
            std::fill_n(targets.begin() + static_cast<std::ptrdiff_t>(next), repeats, value);
        }
        next += repeats;
    }
    return ReadOutcome::done;
}

} // namespace beam
