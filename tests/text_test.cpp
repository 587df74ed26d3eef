// The byte-string routines, on both code pages.
#include <gtest/gtest.h>

#include "text/text.h"

namespace kirune {
namespace {

TEST(TextTest, Smoke)
{
    EXPECT_EQ(TrimBlanks("  a b \t"), "a b");
}

}  // namespace
}  // namespace kirune
