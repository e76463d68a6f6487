#include "app/free_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "io/typed_number.hpp"

namespace beam {

bool ConsoleInput::fill()
{
    if (atEnd_ || error_ != 0) return false;
    if (console_ != nullptr) console_->flush();
    const ReadResult got = source_.read(buffer_);
    pos_ = 0;
    end_ = got.count;
    if (got.count > 0) return true;
    if (got.error != 0) {
        error_ = got.error;
    } else {
        atEnd_ = true;
    }
    return false;
}

bool ConsoleInput::nextLine()
{
    if (console_ != nullptr) console_->flush();
    while (inLine_) {
        if (pos_ == end_ && !fill()) return false;
        const char* const from = buffer_.data() + pos_;
        const char* const to = buffer_.data() + end_;
        const char* const lineEnd = std::find_if(from, to, [](char c) { return c == '\n' || c == '\r'; });
        pos_ = static_cast<std::size_t>(lineEnd - buffer_.data());
        if (lineEnd != to) {
            ++pos_;
            inLine_ = false;
            endedByCarriageReturn_ = *lineEnd == '\r';
        }
    }
    if (endedByCarriageReturn_) {
        endedByCarriageReturn_ = false;
        if ((pos_ < end_ || fill()) && buffer_[pos_] == '\n') ++pos_;
    }
    if (pos_ == end_ && !fill()) return false;
    inLine_ = true;
    return true;
}

namespace {

bool endsValue(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// The offending character as diagnostic 173 shows it: itself when it is a
// printable ASCII character, otherwise its byte in hexadecimal.
class ShownCharacter {
public:
    ShownCharacter() = default;
    explicit ShownCharacter(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x21 && byte <= 0x7E) {
            text_[0] = c;
            length_ = 1;
        } else {
            length_ = static_cast<std::size_t>(
                std::snprintf(text_.data(), text_.size(), "X'%02X'", static_cast<unsigned>(byte)));
        }
    }
    std::string_view view() const { return {text_.data(), length_}; }

private:
    std::array<char, 8> text_{};
    std::size_t length_ = 0;
};

// Occurrences of 173 whose characters are kept while diagnostics are held
// back: its print limit in a run, so no later occurrence is ever shown.
constexpr std::size_t kHeldCharactersShown = 5;

// Converts one value as typed (without a repeat count), taking it a character
// at a time as it is read, with the diagnostics it draws.
//
// The meaning of a character can depend on what comes after it, and each
// such case is resolved in fixed storage:
// - a quote that matches the opening one closes the value only when it is its
//   last character: it is held back until the next character shows it is not;
// - a letter I or N where the mantissa begins starts the word INF, INFINITY
//   or NAN only when the rest of the value is that word: the letters are held
//   while they can still be one (at most eight), and read as characters when
//   they cannot;
// - before an asterisk, what was read is a repeat count and draws no
//   diagnostic of its own: the caller says when that is still possible, and
//   the diagnostics are held back until the value ends (the characters of
//   the few 173 lines that can still be shown, and a count).
// None of the diagnostics held back has a stop limit, so holding them back
// never moves the end of the run; they reach the error stream in the order
// the characters that drew them were read.
class ValueConversion {
public:
    explicit ValueConversion(bool holdDiagnostics) : holding_(holdDiagnostics) {}

    void take(char c, DiagnosticLog& log)
    {
        if (!started_) {
            started_ = true;
            if (c == '\'' || c == '"') { // a character constant: what follows is read as the number
                quoted_ = true;
                quote_ = c;
                if (holding_) {
                    heldCharacterConstant_ = true;
                } else {
                    log.report(kCharacterConstant);
                }
                return;
            }
        }
        if (quoteHeld_) { // the held quote was not the last character
            quoteHeld_ = false;
            takeBody(quote_, log);
        }
        if (quoted_ && c == quote_) {
            quoteHeld_ = true;
            return;
        }
        takeBody(c, log);
    }

    // Sets `value` from what was taken (a held closing quote is dropped) and
    // reports the diagnostics held back, then 176 when the value is out of
    // range. Returns true when a stop limit ended the run.
    bool finish(DiagnosticLog& log, ShownValue& typed, double& value)
    {
        releaseHeld(log);
        if (wordLength_ > 0) {
            if (const auto magnitude = namedMagnitude(std::string_view(word_.data(), wordLength_))) {
                value = std::copysign(*magnitude, scan_.negative() ? -1.0 : 1.0);
                return false;
            }
            spellOutWord(log);
        }
        const Conversion conversion = scan_.finish();
        if (conversion.range == Range::inside) {
            value = conversion.value;
            return false;
        }
        value = outOfRangeValue(conversion.range, scan_.negative());
        return log.report(kOutOfRange, {typed.head(), typed.rest()});
    }

private:
    // A character of the value after any opening quote.
    void takeBody(char c, DiagnosticLog& log)
    {
        if (wordLength_ > 0) {
            word_[wordLength_] = c;
            if (wordLength_ < word_.size() - 1 && beginsNamedWord(std::string_view(word_.data(), wordLength_ + 1))) {
                ++wordLength_;
                return;
            }
            spellOutWord(log);
        } else if (scan_.atMantissaStart() && beginsWord(c)) {
            word_[0] = c;
            wordLength_ = 1;
            return;
        }
        takeNumber(c, log);
    }

    // A character of the number: one that does not fit where it stands draws
    // 173 and is read as the digit 0, which fits at every place.
    void takeNumber(char c, DiagnosticLog& log)
    {
        if (scan_.take(c)) return;
        if (holding_ && heldInvalid_ < static_cast<std::int64_t>(kHeldCharactersShown)) {
            heldCharacters_[static_cast<std::size_t>(heldInvalid_)] = ShownCharacter(c);
        }
        if (holding_) {
            ++heldInvalid_;
        } else {
            log.report(kInvalidCharacter, {ShownCharacter(c).view()});
        }
        scan_.take('0');
    }

    // The letters held as a possible word are not one: each is a character
    // of the number (the first does not fit, so none of them starts a word).
    void spellOutWord(DiagnosticLog& log)
    {
        const std::size_t letters = wordLength_;
        wordLength_ = 0;
        for (std::size_t i = 0; i < letters; ++i) takeNumber(word_[i], log);
    }

    void releaseHeld(DiagnosticLog& log)
    {
        if (!holding_) return;
        holding_ = false;
        if (heldCharacterConstant_) log.report(kCharacterConstant);
        for (std::int64_t i = 0; i < heldInvalid_; ++i) {
            const auto index = static_cast<std::size_t>(i);
            log.report(kInvalidCharacter,
                       {index < kHeldCharactersShown ? heldCharacters_[index].view() : std::string_view()});
        }
    }

    bool holding_;
    bool started_ = false;
    bool quoted_ = false;
    char quote_ = 0;
    bool quoteHeld_ = false;
    std::array<char, 9> word_{}; // "infinity" and the character that decides
    std::size_t wordLength_ = 0;
    NumberScan scan_;
    bool heldCharacterConstant_ = false;
    std::int64_t heldInvalid_ = 0;
    std::array<ShownCharacter, kHeldCharactersShown> heldCharacters_{};
};

// What reading one value leads to.
enum class Step { goOn, readEnds, runEnds };

// The part of a value after "r*": r null values when it is empty, else its
// value given to this target and the next r - 1 (those beyond the last
// target are dropped).
Step readRepeatedValue(ConsoleInput& input, std::int64_t count, std::span<double> targets, std::size_t& next,
                       DiagnosticLog& log)
{
    if (count == 0) return log.report(kInvalidRepeatCount) ? Step::runEnds : Step::readEnds;
    const std::size_t repeats = std::min(static_cast<std::size_t>(count), targets.size() - next);

    ShownValue typed;
    ValueConversion conversion(false);
    for (int c; (c = input.peek()) != ConsoleInput::kLineEnd && !endsValue(static_cast<char>(c));) {
        input.advance();
        typed.append(static_cast<char>(c));
        conversion.take(static_cast<char>(c), log);
    }
    if (typed.length() > 0) {
        double value = 0.0;
        if (conversion.finish(log, typed, value)) return Step::runEnds;
        std::fill_n(targets.begin() + static_cast<std::ptrdiff_t>(next), repeats, value);
    }
    next += repeats;
    return Step::goOn;
}

// One value, from its first character up to the one that ends it (not
// taken). When it holds an asterisk, what stands before the first one is a
// repeat count: one or more decimal digits with a value above 0, saturated at
// INT_MAX; anything else there is not a valid count.
Step readValue(ConsoleInput& input, std::span<double> targets, std::size_t& next, DiagnosticLog& log)
{
    ShownValue typed;
    ValueConversion conversion(true); // until it is clear that no asterisk follows
    std::int64_t count = 0;           // 0: not a valid repeat count
    bool digitsOnly = true;
    for (int c; (c = input.peek()) != ConsoleInput::kLineEnd && !endsValue(static_cast<char>(c));) {
        input.advance();
        const char ch = static_cast<char>(c);
        if (ch == '*') return readRepeatedValue(input, digitsOnly ? count : 0, targets, next, log);
        typed.append(ch);
        conversion.take(ch, log);
        if (isDigit(ch)) {
            count = std::min<std::int64_t>(count * 10 + (ch - '0'), std::numeric_limits<int>::max());
        } else {
            digitsOnly = false;
        }
    }
    const bool ended = conversion.finish(log, typed, targets[next]);
    ++next;
    return ended ? Step::runEnds : Step::goOn;
}

// No line where a read needs one: the end of the input, or an input that
// could not be read.
ReadOutcome noMoreInput(const ConsoleInput& input, DiagnosticLog& log)
{
    if (input.readError() != 0) {
        log.report(kInputUnreadable, {std::strerror(input.readError())});
    } else {
        log.report(kEndOfInput); // its stop limit is 1: the run ends here
    }
    return ReadOutcome::endOfRun;
}

} // namespace

ReadOutcome readFreeValues(ConsoleInput& input, std::span<double> targets, DiagnosticLog& log)
{
    if (!input.nextLine()) return noMoreInput(input, log);

    std::size_t next = 0;   // the target the next value goes to
    bool valueOpen = false; // a value stands before, not yet closed by a comma
    while (next < targets.size()) {
        const int c = input.peek();
        if (c == ConsoleInput::kLineEnd) { // a line end separates like a blank
            if (!input.nextLine()) return noMoreInput(input, log);
            continue;
        }
        if (c == ' ' || c == '\t') {
            input.advance();
            continue;
        }
        if (c == ',') {
            input.advance();
            if (valueOpen) {
                valueOpen = false;
            } else {
                ++next; // null value: the target keeps what it holds
            }
            continue;
        }
        if (c == '/') return ReadOutcome::done;

        valueOpen = true;
        switch (readValue(input, targets, next, log)) {
        case Step::goOn: break;
        case Step::readEnds: return ReadOutcome::done;
        case Step::runEnds: return ReadOutcome::endOfRun;
        }
    }
    return ReadOutcome::done;
}

} // namespace beam
