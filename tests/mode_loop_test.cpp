#include <gtest/gtest.h>

TEST(Placeholder, mode_loop) { SUCCEED(); }
