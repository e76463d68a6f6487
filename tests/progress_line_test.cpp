// The text of beamvib-batch's progress line: the share done, the rate and the
// time left, and what it says where no share or time can be known.

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "table/progress_line.hpp"

namespace beam {
namespace {

TEST(ProgressLineTest, NeverMoreThanTheWholeOrANegativeTime)
{
    struct Case {
        const char* name;
        std::uint64_t done, size, rows;
        double seconds;
        std::string text;
    };
    const Case cases[] = {
        {"a share done", 420, 1000, 21'000, 10.0, "\r 42.0 % done, 2100 beams/s, 0:00:14 left "},
        {"hours left", 1, 1000, 50, 10.0, "\r  0.1 % done, 5 beams/s, 2:46:30 left "},
        {"the whole", 1000, 1000, 50'000, 20.0, "\r100.0 % done, 2500 beams/s, 0:00:00 left "},
        {"no time yet", 420, 1000, 64, 0.0, "\r 42.0 % done, 0 beams/s, 0:00:00 left "},
        // The input grew while it was read (its size at the start was 1000).
        {"past the size at the start", 6980, 1000, 70'000, 20.0, "\rinput size changed, 3500 beams/s "},
        {"one byte past it", 1001, 1000, 100, 1.0, "\rinput size changed, 100 beams/s "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<char, 128> storage{};
        EXPECT_EQ(progressText(c.done, c.size, c.rows, c.seconds, storage), c.text);
    }
}

} // namespace
} // namespace beam
