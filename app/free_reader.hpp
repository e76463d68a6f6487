#pragma once

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "app/diagnostics.hpp"

namespace beam {

// Standard input taken line by line. A line ends at LF, at CR LF or at a lone
// CR; the line end never belongs to the line. A last line without a line end
// still counts. Lines may be of any length.
class LineSource {
public:
    explicit LineSource(std::istream& in);

    // Takes the next line; false at end of input.
    bool next();
    const std::string& line() const { return line_; }

private:
    std::istream& in_;
    std::string line_;
    // What the stream gave up to its next LF; it may hold several lines
    // ended by a lone CR, taken one by one from chunkPos_.
    std::string chunk_;
    std::size_t chunkPos_ = 0;
    bool chunkPending_ = false;
};

enum class ReadOutcome { done, endOfRun };

// One free-form read: starts on a new line and sets `targets` in order from
// the values typed; a target without a value keeps what it holds. Returns
// endOfRun when a diagnostic ended the run (end of input, or a stop limit).
ReadOutcome readFreeValues(LineSource& input, std::span<double> targets, DiagnosticLog& log);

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
