#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace beam {

// The text of the progress line: "\r 42.0 % done, 51234 beams/s, 0:01:23 left "
// for `inputDone` bytes of an input of `inputSize`, `rows` written in
// `seconds`. An input that has grown past the size it had at the start
// (a study still being written) has no share or time left to show: "\rinput
// size changed, 51234 beams/s ". Never more than 100 % or a negative time.
// `rowsWord` is what a row is ("designs" for beamvib-design's).
std::string_view progressText(std::uint64_t inputDone, std::uint64_t inputSize, std::uint64_t rows, double seconds,
                              std::array<char, 128>& storage, std::string_view rowsWord = "beams");

// The progress line of a run on a terminal, rewritten in place at most ten
// times a second, and cleared (blanks over it, the cursor back at its
// start) before any message and at the end of the run.
class ProgressLine {
public:
    // None when `fd` is -1 or the input's size is not known (0).
    ProgressLine(int fd, std::uint64_t inputSize, std::string_view rowsWord = "beams");

    // After the rows up to input offset `inputDone` were written, `rows` in all.
    void update(std::uint64_t inputDone, std::uint64_t rows);
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    int fd_;
    std::uint64_t inputSize_;
    Clock::time_point started_;
    Clock::time_point lastShown_;
    std::size_t shownLength_ = 0; // 0 while nothing is shown
    std::string_view rowsWord_;
};

} // namespace beam
