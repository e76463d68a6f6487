#include <gtest/gtest.h>

TEST(Placeholder, diagnostics) { SUCCEED(); }
