#include <gtest/gtest.h>

TEST(Placeholder, assembly) { SUCCEED(); }
