#pragma once

#include <windows.h>

// The notice that stays while the card is not fixed lives in a process of
// its own, halvenor-fix-task.exe /notice, at most one for each signed-in
// user: a hidden top-level window of kNoticeWindowClass on the user's
// desktop owns its icon. Runs of the task, and set-up, find that window by
// its class and its title, kNoticeWindowTitle, and tell it each outcome
// with kNoticeOutcomeMessage. A notice that is ending takes its title away
// first, so that a run no longer finds it and starts a new one instead.
inline constexpr wchar_t kNoticeWindowClass[] = L"halvenor-fix notice";
inline constexpr wchar_t kNoticeWindowTitle[] = L"halvenor-fix notice";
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
    kNoticeEnding = 6,           // the notice is ending and did not take it: a new one is to be started
};
inline constexpr LRESULT HeldBackAnswer(int state)
{
    return kNoticeHeldBack | (static_cast<LRESULT>(state) << 8);
}
inline constexpr int HeldBackState(LRESULT answer)
{
    return static_cast<int>((answer >> 8) & 0xFF);
}

// wParam and lParam 0: the answer is the status the notice shows, 0 when it
// has not been told one yet.
inline constexpr wchar_t kNoticeStatusMessageName[] = L"halvenor-fix notice status";

// Window messages do not cross sessions. A notice of the set-up for all
// users (run from the PC's programs folder) ends when this file appears in
// the PC's log folder, where only the system and administrators create
// files: set-up and removal for all users make it to end the notices in
// every session before they replace or remove the programs.
inline constexpr wchar_t kPcNoticesEndName[] = L"halvenor-fix.notices-end";
