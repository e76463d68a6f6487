#include <gtest/gtest.h>

TEST(Placeholder, record_editing) { SUCCEED(); }
