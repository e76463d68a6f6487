#include <gtest/gtest.h>

TEST(Placeholder, eigrg) { SUCCEED(); }
