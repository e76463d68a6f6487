#include <gtest/gtest.h>

TEST(Placeholder, element_tables) { SUCCEED(); }
