#include <gtest/gtest.h>

TEST(Placeholder, program) { SUCCEED(); }
