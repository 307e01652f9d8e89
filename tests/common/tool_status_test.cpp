// The words set-up gives for each exit status of halvenor-fix.exe: what it
// means for the card, and for a status the tool never gives, that something
// else ended it.
#include "tool_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    DWORD status;
    const wchar_t* words;  // must appear
};

class ToolStatusTest : public testing::TestWithParam<Case> {};

TEST_P(ToolStatusTest, SaysWhatItMeans)
{
    const std::wstring text = DescribeToolStatus(GetParam().status).c_str();
    EXPECT_NE(std::wstring::npos, text.find(GetParam().words)) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ToolStatusTest,
    testing::Values(
        Case{"Fixed", 0, L"exit status 0: both bits are set. The card is fixed."},
        Case{"NotFound", 1, L"exit status 1: it did not reach the card's I2C access (\"Halvenor HD not found!\")"},
        Case{"TransferFailed", 3, L"exit status 3: a register read or write failed."},
        Case{"ComFailed", 0xFFFFFFFF, L"exit status -1: COM, through which it finds the card, could not be opened"},
        Case{"NeverGiven", 2, L"exit status 2 (0x00000002), which it never gives of its own"},
        Case{"EndedByWindows", 0xC0000005, L"exit status 3221225477 (0xC0000005), which it never gives of its own"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
