/*
 * Pins the exact bytes of a free-format record: one leading blank, the items in order, a blank
 * between an integer and whatever follows it, then CR LF.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/console_channel.hpp"
#include "app/console_texts.hpp"
#include "app/free_record.hpp"

namespace beam {
namespace {

std::string record(std::initializer_list<FreeItem> items)
{
    // A new sink for each call, so an expected string is the whole output of one record.
    MemorySink out;
    writeFreeRecord(out, items);
    return out.text;
}

TEST(FreeRecord, IntegerAfterTextHasNoBlankBeforeItAndNoneAtTheEnd)
{
    EXPECT_EQ(record({std::string_view("NL="), std::int32_t{8}}), " NL=8\r\n");
}

TEST(FreeRecord, BlankAfterAnIntegerSeparatesItFromWhatFollows)
{
    EXPECT_EQ(record({std::string_view("NL="), std::int32_t{8}, std::string_view("x")}), " NL=8 x\r\n");
    // The first blank opens the record; the second is owed by the 1, and the 2 at the end leaves
    // none.
    EXPECT_EQ(record({std::int32_t{1}, std::int32_t{2}}), " 1 2\r\n");
    EXPECT_EQ(record({std::string_view("a"), std::string_view("b")}), " ab\r\n");
}

TEST(FreeRecord, NegativeAndExtremeIntegers)
{
    EXPECT_EQ(record({std::int32_t{-12}}), " -12\r\n");
    EXPECT_EQ(record({std::int32_t{0}}), " 0\r\n");
    // The magnitude 2147483648 does not fit in int32_t, so negating before conversion would
    // overflow.
    EXPECT_EQ(record({std::int32_t{INT32_MIN}}), " -2147483648\r\n");
    EXPECT_EQ(record({std::int32_t{INT32_MAX}}), " 2147483647\r\n");
}

TEST(FreeRecord, CodePage932TextPassesByteForByte)
{
    const std::string expected = " " + std::string(kTitle) + "\r\n";
    EXPECT_EQ(record({kTitle}), expected);
    EXPECT_EQ(expected.size(), 1u + 32u + 2u);
    // 0x5C is the second byte of some double-byte characters: it must not be
    // taken for anything but a byte.
    const char bytes[] = {'\x95', '\x5C', '\x00', '\x81'};
    // The view carries its length, 4, so the NUL is data; the expected NUL is appended separately
    // because a string built from a bare literal stops there.
    EXPECT_EQ(record({std::string_view(bytes, sizeof bytes)}), std::string(" \x95\x5C", 3) + std::string(1, '\0') + "\x81\r\n");
}

} // namespace
} // namespace beam
