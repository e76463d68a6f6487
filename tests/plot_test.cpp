#include <gtest/gtest.h>

TEST(Placeholder, plot) { SUCCEED(); }
