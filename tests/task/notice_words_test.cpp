// What a run's record says of its notice, for each answer the notice gives,
// and when the balloon is shown again: only as the owner comes back, and
// not twice within the bound.
#include "balloon_reshow.h"
#include "notice_protocol.h"
#include "notice_words.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <string>

namespace {

#define STAYS L" It stays there until a run fixes the card, you dismiss it, or you sign out."

struct AnswerCase {
    const char* name;
    bool told;
    LRESULT answer;
    const wchar_t* line;
};

class NoticeWordsTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(NoticeWordsTest, SaysWhatWasDoneAndNeverThatItWasSeen)
{
    StepFailure failure;
    failure.Fail(L"starting the notice", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    const std::wstring line = NoticeRecordLine(GetParam().told, GetParam().answer, failure).c_str();
    // Without an answer, the line ends with the failure in the system's words.
    std::wstring expected = GetParam().line;
    if (!GetParam().told) {
        expected += std::wstring(failure.Describe().c_str()) + L".";
    }
    EXPECT_EQ(expected, line);
    EXPECT_EQ(std::wstring::npos, line.find(L"notified")) << line;
    EXPECT_EQ(std::wstring::npos, line.find(L"saw")) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NoticeWordsTest,
    testing::Values(
        AnswerCase{"Shown", true, kNoticeShown, L"A notice was put in the notification area, with its balloon." STAYS},
        AnswerCase{"HeldBackWhileAway", true, HeldBackAnswer(QUNS_NOT_PRESENT),
                   L"A notice was put in the notification area, where it waits: Windows holds notifications back "
                   L"while you are away (the PC is locked, its screen saver runs, or another user has it)." STAYS},
        AnswerCase{"HeldBackFullScreen", true, HeldBackAnswer(QUNS_RUNNING_D3D_FULL_SCREEN),
                   L"A notice was put in the notification area, where it waits: Windows holds notifications back "
                   L"while an app runs full screen." STAYS},
        AnswerCase{"HeldBackBusy", true, HeldBackAnswer(QUNS_BUSY),
                   L"A notice was put in the notification area, where it waits: Windows holds notifications back "
                   L"while an app runs full screen, or presentation settings are on." STAYS},
        AnswerCase{"HeldBackStoreApp", true, HeldBackAnswer(QUNS_APP),
                   L"A notice was put in the notification area, where it waits: Windows holds notifications back "
                   L"while a Windows Store app runs." STAYS},
        AnswerCase{"HeldBackQuietTime", true, HeldBackAnswer(QUNS_QUIET_TIME),
                   L"A notice was put in the notification area, where it waits: Windows holds notifications back "
                   L"while it is the quiet hour after a first sign-in or an update of Windows." STAYS},
        AnswerCase{"WaitsForTaskbar", true, kNoticeWaitsForTaskbar,
                   L"A notice waits for the notification area, which has not taken it yet, and shows there as soon "
                   L"as it does."},
        AnswerCase{"Ending", true, kNoticeEnding,
                   L"The notice that was up was ending as this run told it, and no new one could be put in its place "
                   L"in time; the next run that fails shows one."},
        AnswerCase{"TakenDuringACall", true, kNoticeTaken,
                   L"The notice that is up took this outcome while the notification area was busy, and shows it as "
                   L"soon as the notification area answers." STAYS},
        AnswerCase{"TakenAway", true, kNoticeTakenAway, L"The notice of an earlier run was taken away."},
        AnswerCase{"NotTold", false, kNoticeNoAnswer,
                   L"No notice could be put in the notification area: "},
        AnswerCase{"UnknownAnswer", true, 77, L"The notice that is up gave an answer it never gives (77)."}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

// Where the notice's process was started, for each job the run can be in.
TEST(NoticeWordsTest, SaysWhetherTheNoticeLeftTheRunsJob)
{
    struct {
        NoticeStart start;
        const wchar_t* line;
    } const cases[] = {
        {{true, false, false, true}, L"This run was in no job, and the notice's process runs on its own."},
        {{true, true, true, true},
         L"This run was in a job that lets its programs leave it, and the notice's process was started outside it."},
        {{true, true, false, false},
         L"This run was in a job that keeps its programs in it, so the notice's process was started in it, and may "
         L"end with the run."},
        {{true, true, true, false},
         L"This run was in a job that lets its programs leave it, yet the notice's process could not leave it, and "
         L"may end with the run."},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.line, NoticeJobLine(c.start).c_str());
    }
}

// Every state but "accepts notifications" holds them back; none beyond the
// documented ones is taken for one.
TEST(NoticeWordsTest, EachStateThatHoldsNotificationsBackHasItsReason)
{
    for (int state : {QUNS_NOT_PRESENT, QUNS_BUSY, QUNS_RUNNING_D3D_FULL_SCREEN, QUNS_PRESENTATION_MODE,
                      QUNS_QUIET_TIME, QUNS_APP}) {
        EXPECT_NE(nullptr, HeldBackWords(state)) << state;
    }
    for (int state : {0, static_cast<int>(QUNS_ACCEPTS_NOTIFICATIONS), 8}) {
        EXPECT_EQ(nullptr, HeldBackWords(state)) << state;
    }
}

struct ComeBackCase {
    const char* name;
    ULONGLONG at[3];  // when the owner comes back, in minutes; 0 ends the list
    bool shown[3];
};

class BalloonReshowTest : public testing::TestWithParam<ComeBackCase> {};

TEST_P(BalloonReshowTest, ShowsTheBalloonAgainAtMostOnceWithinTheBound)
{
    BalloonReshow reshow;
    for (int i = 0; i < 3 && GetParam().at[i] != 0; ++i) {
        EXPECT_EQ(GetParam().shown[i], reshow.OwnerCameBack(GetParam().at[i] * 60 * 1000)) << "return " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Returns, BalloonReshowTest,
    testing::Values(ComeBackCase{"First", {1, 0, 0}, {true}},
                    ComeBackCase{"TwiceWithinMinutes", {1, 3, 0}, {true, false}},
                    ComeBackCase{"AgainOnlyOnceTheBoundHasPassed", {1, 10, 11}, {true, false, true}},
                    ComeBackCase{"EachAfterTheBound", {1, 12, 23}, {true, true, true}}),
    [](const testing::TestParamInfo<ComeBackCase>& info) { return info.param.name; });

}  // namespace
