/*
 * Formats a progress line and redraws it in place on a descriptor, deriving the rate, the share
 * and the time left from the rows, the input offset and the elapsed time. Updates that follow the
 * last drawn one too closely are dropped. The longest text drawn is remembered between calls, and
 * clearing uses it to know how much to blank.
 */
#include "table/progress_line.hpp"

#include <algorithm>
#include <cstdio>

#include "io/whole_write.hpp"

namespace beam {

namespace {

constexpr std::chrono::milliseconds kProgressInterval{100};

} // namespace

std::string_view progressText(std::uint64_t inputDone, std::uint64_t inputSize, std::uint64_t rows, double seconds,
                              std::array<char, 128>& storage, std::string_view rowsWord)
{
    // The word as a C string for snprintf, cut to what the line can hold.
    std::array<char, 32> word{};
    // copy adds no terminator; the zero-filled array supplies it, since at most 31 characters are
    // taken.
    rowsWord.copy(word.data(), std::min(rowsWord.size(), word.size() - 1));
    const double rate = seconds > 0.0 ? static_cast<double>(rows) / seconds : 0.0;
    int length = 0;
    if (inputDone > inputSize) {
        length = std::snprintf(storage.data(), storage.size(), "\rinput size changed, %.0f %s/s ", rate, word.data());
    } else {
        const double share = inputSize > 0 ? static_cast<double>(inputDone) / static_cast<double>(inputSize) : 0.0;
        // Assumes the rest goes at the average pace so far: a share of 0.25 after 10 s gives 10 *
        // 0.75 / 0.25 = 30 s.
        const double left = share > 0.0 ? seconds * (1.0 - share) / share : 0.0;
        const long long whole = static_cast<long long>(left + 0.5);
        length = std::snprintf(storage.data(), storage.size(),
                               "\r%5.1f %% done, %.0f %s/s, %lld:%02lld:%02lld left ", 100.0 * share, rate,
                               word.data(), whole / 3600, whole / 60 % 60, whole % 60);
    }
    if (length <= 0) return {};
    // snprintf returns the length the full text would have had, so a cut line is limited to the
    // 127 characters stored.
    return {storage.data(), std::min(static_cast<std::size_t>(length), storage.size() - 1)};
}

// lastShown_ starts one interval in the past so that the first update draws at once. It is
// computed from started_, which must therefore stay declared before it.
ProgressLine::ProgressLine(int fd, std::uint64_t inputSize, std::string_view rowsWord)
    : fd_(inputSize > 0 ? fd : -1), inputSize_(inputSize), started_(Clock::now()),
      lastShown_(started_ - kProgressInterval), rowsWord_(rowsWord)
{
}

void ProgressLine::update(std::uint64_t inputDone, std::uint64_t rows)
{
    if (fd_ < 0) return;
    const Clock::time_point now = Clock::now();
    if (now - lastShown_ < kProgressInterval) return;
    lastShown_ = now;
    std::array<char, 128> storage{};
    const std::string_view text =
        progressText(inputDone, inputSize_, rows, std::chrono::duration<double>(now - started_).count(), storage,
                     rowsWord_);
    // A shorter text leaves the tail of a longer one on the screen, so the maximum is kept, not
    // the latest length.
    shownLength_ = std::max(shownLength_, text.size());
    writeWhole(fd_, text);
}

void ProgressLine::clear()
{
    if (shownLength_ == 0) return;
    std::array<char, 130> blank{};
    blank.fill(' ');
    blank[0] = '\r';
    // The length counts the leading return: 40 gives a return, 39 blanks and a closing return.
    const std::size_t length = std::min(shownLength_, blank.size() - 1);
    blank[length] = '\r';
    writeWhole(fd_, std::string_view(blank.data(), length + 1));
    shownLength_ = 0;
}

} // namespace beam
