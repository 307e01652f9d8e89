#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>

// The notice that stays while the card is not fixed lives in a process of
// its own, halvenor-fix-task.exe /notice, at most one for each signed-in
// user: a hidden top-level window of kNoticeWindowClass on the user's
// desktop owns its icon. Runs of the task, and set-up, find that window and
// tell it each outcome with kNoticeOutcomeMessage.
inline constexpr wchar_t kNoticeWindowClass[] = L"halvenor-fix notice";
inline constexpr wchar_t kNoticeArgument[] = L"/notice";
// wParam: the task's status. 0 takes the notice away and ends its process;
// any other shows the notice for it. The answer is a NoticeAnswer.
inline constexpr wchar_t kNoticeOutcomeMessageName[] = L"halvenor-fix notice outcome";

// What the notice did with an outcome. For kNoticeHeldBack, the bits from 8
// on hold the QUERY_USER_NOTIFICATION_STATE that Windows gave.
enum NoticeAnswer : LRESULT {
    kNoticeNoAnswer = 0,
    kNoticeShown = 1,            // in the notification area, its balloon asked for
    kNoticeHeldBack = 2,         // in the notification area; Windows holds balloons back now
    kNoticeWaitsForTaskbar = 3,  // no notification area took it yet; it tries again
    kNoticeTakenAway = 4,        // the notice is gone and its process ends
    kNoticeTaken = 5,            // it came during a call to the notification area, and is shown after it
};
inline constexpr LRESULT HeldBackAnswer(int state)
{
    return kNoticeHeldBack | (static_cast<LRESULT>(state) << 8);
}
inline constexpr int HeldBackState(LRESULT answer)
{
    return static_cast<int>((answer >> 8) & 0xFF);
}

// The longest the notice process takes to make its window, once started;
inline constexpr DWORD kNoticeStartMostMilliseconds = 10 * 1000;
// to answer an outcome: at most three calls to the notification area, each
// of which waits up to 4 seconds for the taskbar (Shell_NotifyIconW sends
// its WM_COPYDATA with SendMessageTimeout, 4 seconds, as public analyses of
// shell32 report), and Windows' state of notifications;
inline constexpr DWORD kNotifyCallMostMilliseconds = 4 * 1000;
inline constexpr DWORD kNoticeAnswerMostMilliseconds = 3 * kNotifyCallMostMilliseconds + 2 * 1000;
// and to end once told to; one that does not is ended, which takes as long.
inline constexpr DWORD kNoticeEndMostMilliseconds = 5 * 1000;
// So the most a run spends on the notice: putting one up, or taking one away.
inline constexpr DWORD kNoticePutUpMostMilliseconds = kNoticeStartMostMilliseconds + kNoticeAnswerMostMilliseconds;
inline constexpr DWORD kNoticeTakeDownMostMilliseconds = kNoticeAnswerMostMilliseconds + 2 * kNoticeEndMostMilliseconds;
inline constexpr DWORD kNoticeMostMilliseconds = kNoticePutUpMostMilliseconds > kNoticeTakeDownMostMilliseconds
                                                     ? kNoticePutUpMostMilliseconds
                                                     : kNoticeTakeDownMostMilliseconds;

// The notice's window in this session, or null when no notice is up.
HWND FindNoticeWindow();

// Shows the notice for <status>: tells the notice that is up, or starts
// <program> /notice and tells it. <answer> is what the notice did.
bool PutUpNotice(const Text& program, DWORD status, LRESULT* answer, StepFailure* failure);

// Takes away the notice that is up, if one is, and waits for its process to
// end; ends it when it does not. <wasUp> says whether one was.
bool TakeDownNotice(bool* wasUp, StepFailure* failure);

// The status the notice that is up shows; false when none is up.
bool NoticeStatus(DWORD* status);
inline constexpr wchar_t kNoticeStatusMessageName[] = L"halvenor-fix notice status";
