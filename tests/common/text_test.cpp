// The set-up program's string type at its edges: nothing appended to
// nothing is still a string.
#include "text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, EmptyStringsMakeAnEmptyText)
{
    Text fromEmpty(L"");
    EXPECT_STREQ(L"", fromEmpty.c_str());
    Text appended;
    appended.Append(L"", 0).Append(Text());
    EXPECT_STREQ(L"", appended.c_str());
    EXPECT_TRUE(appended.empty());
    appended.Append(L"x");
    EXPECT_STREQ(L"x", appended.c_str());
}

}  // namespace
