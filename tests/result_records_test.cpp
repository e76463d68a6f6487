#include <gtest/gtest.h>

TEST(Placeholder, result_records) { SUCCEED(); }
