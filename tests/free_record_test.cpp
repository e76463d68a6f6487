#include <gtest/gtest.h>

TEST(Placeholder, free_record) { SUCCEED(); }
