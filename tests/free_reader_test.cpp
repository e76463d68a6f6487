#include <gtest/gtest.h>

TEST(Placeholder, free_reader) { SUCCEED(); }
