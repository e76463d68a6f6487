#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "report/record_editing.hpp"
#include "report/status_words.hpp"

namespace beam {

// Diagnostic numbers met by the run.
inline constexpr int kEndOfInput = 21;
inline constexpr int kInvalidCharacter = 173;
inline constexpr int kOutOfRange = 176;
inline constexpr int kCharacterConstant = 182;
inline constexpr int kInvalidRepeatCount = 185;
inline constexpr int kErrorCountExceeded = 903;
inline constexpr int kResultFileRefused = 950;
inline constexpr int kMassMatrixSingular = 951;
inline constexpr int kEigenNoConvergence = 952;
inline constexpr int kConsoleRefused = 953;
inline constexpr int kBrokenBeam = 954;
inline constexpr int kInputUnreadable = 955;

// A value as typed, as diagnostic 176 shows it: whole when it has at most
// kShownLength characters, otherwise its first kShownLength characters
// followed by "..." and its length, as in "1234567890...(1000 characters)".
// Takes the value a character at a time and keeps only what it shows.
class ShownValue {
public:
    static constexpr std::size_t kShownLength = 40;

    void append(char c)
    {
        if (length_ < static_cast<std::int64_t>(kShownLength)) head_[static_cast<std::size_t>(length_)] = c;
        ++length_;
    }
    std::int64_t length() const { return length_; }
    // The characters shown as typed.
    std::string_view head() const;
    // "", or "...(n characters)" after a head that is not the whole value;
    // valid until the next change.
    std::string_view rest();

private:
    std::array<char, kShownLength> head_{};
    std::array<char, 40> rest_{};
    std::int64_t length_ = 0;
};

// Counts the diagnostics of one run, writes their lines to the error stream
// and knows the exit status they add up to.
class DiagnosticLog {
public:
    explicit DiagnosticLog(report::ByteSink& err);

    // One occurrence of diagnostic `number`; `details` fill its placeholders
    // in order. Writes its line while the print limit allows, counts it, and
    // when its stop limit is reached writes 903 for it. Returns true when the
    // run must end now.
    bool report(int number, std::initializer_list<std::string_view> details = {});

    // Highest level code met (0, 4, 8, 12 or 16); 0 when nothing was reported.
    int exitStatus() const;

    bool empty() const;

    // The error summary; writes nothing when nothing was reported.
    void writeSummary() const;

private:
    // Rows of the catalogue, in ascending diagnostic number.
    static constexpr std::size_t kCatalogueSize = 12;

    report::ByteSink& err_;
    std::array<std::int64_t, kCatalogueSize> counts_{}; // occurrences so far, by catalogue row
    int exitStatus_ = 0;
};

} // namespace beam
