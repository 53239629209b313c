#include <gtest/gtest.h>

#include "runtime/runtime.h"

TEST(Runtime, Placeholder) { EXPECT_EQ(set_error_number(3), 3); }
