#pragma once

// The words in which every front end tells a failed analysis: beamvib's
// diagnostics 951, 952 and 954 and the page's status line say the same
// sentences, with the same list of modes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/decimal_text.hpp"

namespace beam::report {

// The sentences of a failed analysis; {0} and {1} stand for the details.
// Singular mass matrix: {0} the elimination step.
inline constexpr std::string_view kSingularMassSentence =
    "The mass matrix is singular at elimination step {0}, so no frequencies were computed (a segment of "
    "zero or nearly zero thickness, or a length or width that is zero, nearly zero or out of range, does "
    "this). Check the dimensions and run again.";
// No convergence: {0} the condition code.
inline constexpr std::string_view kNoConvergenceSentence =
    "The eigenvalues of the dynamic matrix did not converge (condition code {0}), so no frequencies were "
    "computed. Check the dimensions and run again.";
// Broken beam: {0} the modes (ModeListText), {1} the cause below.
inline constexpr std::string_view kBrokenBeamSentence =
    "No valid result for {0}: {1}, so the values shown are not results. A segment of zero or negative "
    "thickness, or a zero, negative or out-of-range length or width, leaves part of the beam without "
    "support. Check the dimensions and run again.";

// The causes of a broken beam, after its modes.
inline constexpr std::string_view kBrokenModesCause =
    "the eigenvalue is not a positive real number, or the frequency or shape is not finite";
inline constexpr std::string_view kBrokenDimensionCause =
    "the length, the width or a thickness is zero, negative or out of range";
// After "the width b" (an input's words): every input a positive finite
// number, yet one the analysis derives from this one is not finite.
inline constexpr std::string_view kBrokenRangeCause =
    " is out of range (the mass, a matrix or a slope the analysis derives from it is beyond the range of a "
    "double)";
// After "the tip load P": the tip deflection or a stress under it is not finite.
inline constexpr std::string_view kBrokenResponseCause =
    " is out of range (the tip deflection or the bending stress under it is beyond the range of a double)";

// The cause of a broken beam in words, in fixed storage: a dimension or the
// material (`rangeInputWords` empty), an input out of range ("width b"), or
// its modes.
struct BrokenCauseText {
    BrokenCauseText(bool dimension, std::string_view rangeInputWords, std::string_view rangeCause = kBrokenRangeCause)
    {
        if (!dimension) {
            append(kBrokenModesCause);
        } else if (rangeInputWords.empty()) {
            append(kBrokenDimensionCause);
        } else {
            append("the ");
            append(rangeInputWords);
            append(rangeCause);
        }
    }
    void append(std::string_view part)
    {
        for (const char c : part) {
            if (length < text.size()) text[length++] = c;
        }
    }
    std::string_view view() const { return {text.data(), length}; }
    std::array<char, 200> text{};
    std::size_t length = 0;
};

// The modes of a set of bits, bit k - 1 for mode k, in words: "mode 2",
// "modes 1 and 2", "modes 1, 2 and 3".
struct ModeListText {
    explicit ModeListText(std::uint32_t modeBits)
    {
        int count = 0;
        for (std::uint32_t rest = modeBits; rest != 0; rest &= rest - 1) ++count;
        append(count == 1 ? "mode " : "modes ");
        int written = 0;
        for (int mode = 1; mode <= 32; ++mode) {
            if ((modeBits & (std::uint32_t{1} << (mode - 1))) == 0) continue;
            if (written > 0) append(written == count - 1 ? " and " : ", ");
            append(DecimalText(mode).view());
            ++written;
        }
    }
    void append(std::string_view part)
    {
        for (const char c : part) {
            if (length < text.size()) text[length++] = c;
        }
    }
    std::string_view view() const { return {text.data(), length}; }
    std::array<char, 160> text{};
    std::size_t length = 0;
};

} // namespace beam::report
