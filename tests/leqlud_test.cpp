#include <gtest/gtest.h>

TEST(Placeholder, leqlud) { SUCCEED(); }
