#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "app/console_channel.hpp"
#include "app/diagnostics.hpp"

namespace beam {

// Standard input, read through a buffer of fixed size: the reader works in
// the same memory whatever the input, a line or a value of any length
// included. A line ends at LF, at CR LF or at a lone CR; the line end never
// belongs to the line. A last line without a line end still counts. Before
// it reads, the console's pending output is flushed, so that a prompt is
// shown before the line that answers it is read.
class ConsoleInput {
public:
    static constexpr int kLineEnd = -1;

    explicit ConsoleInput(ByteSource& source, ConsoleOutput* console = nullptr)
        : source_(source), console_(console)
    {
    }
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // Passes over what is left of the current line and begins the next one;
    // false at the end of the input, or when it could not be read.
    bool nextLine();

    // The next byte of the current line (0 to 255), not yet taken; kLineEnd
    // at its end, where the line end itself is taken.
    int peek()
    {
        if (!inLine_) return kLineEnd;
        if (pos_ == end_ && !fill()) {
            inLine_ = false;
            return kLineEnd;
        }
        const char c = buffer_[pos_];
        if (c == '\n' || c == '\r') {
            ++pos_;
            inLine_ = false;
            endedByCarriageReturn_ = c == '\r';
            return kLineEnd;
        }
        return static_cast<unsigned char>(c);
    }
    // Takes the byte peek() gave.
    void advance() { ++pos_; }

    // The system's error number when the input could not be read, else 0.
    int readError() const { return error_; }

private:
    bool fill();

    ByteSource& source_;
    ConsoleOutput* console_;
    std::array<char, 8192> buffer_; // bytes pos_ to end_ hold what is not yet taken
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool inLine_ = false;
    // The last line ended with CR: an LF right after it belongs to that end.
    bool endedByCarriageReturn_ = false;
    bool atEnd_ = false;
    int error_ = 0;
};

enum class ReadOutcome { done, endOfRun };

// One free-form read: starts on a new line and sets `targets` in order from
// the values typed; a target without a value keeps what it holds. Returns
// endOfRun when a diagnostic ended the run (end of input, an input that
// could not be read, or a stop limit).
ReadOutcome readFreeValues(ConsoleInput& input, std::span<double> targets, DiagnosticLog& log);

} // namespace beam
