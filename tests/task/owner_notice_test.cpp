// What the owner is told for each final status of a run: nothing for a good
// run; otherwise a title that names the card and a short text that says
// what happened and where to read more, each within the balloon's room, and
// a tip within the tip's.
#include "owner_notice.h"
#include "tool_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    DWORD status;
    const wchar_t* words;  // in the text
};

class OwnerNoticeTest : public testing::TestWithParam<Case> {};

TEST_P(OwnerNoticeTest, SaysWhatHappenedAndWhereToReadMore)
{
    // Where to read more is the set-up's own: its /status and its log.
    const struct {
        Scope scope;
        const wchar_t* more;
    } scopes[] = {
        {Scope::kThisUser, L"\nMore: halvenor-fix-setup.exe /status, or the log in %LOCALAPPDATA%\\halvenor-fix"},
        {Scope::kAllUsers, L"\nMore: halvenor-fix-setup.exe /status /all-users, or the log in %ProgramData%\\halvenor-fix"},
    };
    for (const auto& scope : scopes) {
        Notice notice;
        ASSERT_TRUE(NoticeFor(GetParam().status, &notice, scope.scope));
        const std::wstring title = notice.title.c_str();
        const std::wstring text = notice.text.c_str();
        EXPECT_EQ(L"Halvenor HD card not fixed", title);
        EXPECT_NE(std::wstring::npos, text.find(GetParam().words)) << text;
        EXPECT_NE(std::wstring::npos, text.find(scope.more)) << text;
        // The tip is the title and what happened.
        const std::wstring tip = notice.tip.c_str();
        EXPECT_EQ(0u, tip.find(title + L"\n")) << tip;
        EXPECT_NE(std::wstring::npos, tip.find(GetParam().words)) << tip;
        // NOTIFYICONDATAW's szInfoTitle, szInfo and szTip, with their NULs.
        EXPECT_LE(title.size(), 63u);
        EXPECT_LE(text.size(), 255u);
        EXPECT_LE(notice.tip.size(), 127u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, OwnerNoticeTest,
    testing::Values(Case{"NotFound", 1, L"The card was not found, though halvenor-fix tried for a minute."},
                    Case{"TransferFailed", 3, L"A register read or write failed, twice."},
                    Case{"Com", 0xFFFFFFFF, L"could not look for the card: Windows could not open COM"},
                    Case{"CouldNotStart", kTaskCouldNotStartTool, L"halvenor-fix.exe could not be run."},
                    Case{"EndedAtTheLimit", kTaskEndedToolAtLimit, L"did not end within a minute, and was stopped"},
                    Case{"OutOfMemory", kTaskOutOfMemory, L"ran out of memory"},
                    Case{"Crashed", 0xC0000005, L"halvenor-fix.exe did not end as it should."}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Nothing to tell for a good run, nor for one that ran nothing because
// another was under way: that one tells its own outcome.
TEST(OwnerNoticeTest, NothingForAGoodRunOrOneThatRanNothing)
{
    Notice notice;
    EXPECT_FALSE(NoticeFor(0, &notice));
    EXPECT_FALSE(NoticeFor(kTaskAnotherRunUnderWay, &notice));
}

}  // namespace
