#pragma once

#include <windows.h>

// How long a run waits for the notice process (see notice_protocol.h) at
// the most.
// The longest the notice process takes to make its window, once started;
inline constexpr DWORD kNoticeStartMostMilliseconds = 10 * 1000;
// to answer an outcome: at most six calls to the notification area (a
// change that fails, then an add that fails, the delete of a stale icon,
// an add and a look for it, and the version), each of which waits up to 4
// seconds for the taskbar (Shell_NotifyIconW sends its WM_COPYDATA with
// SendMessageTimeout, 4 seconds, as public analyses of shell32 report),
// and a second for Windows' state of notifications;
inline constexpr DWORD kNotifyCallsMost = 6;
inline constexpr DWORD kNotifyCallMostMilliseconds = 4 * 1000;
inline constexpr DWORD kNoticeAnswerMostMilliseconds = kNotifyCallsMost * kNotifyCallMostMilliseconds + 1000;
// and to end once told to; one that does not is ended, which takes as long.
inline constexpr DWORD kNoticeEndMostMilliseconds = 5 * 1000;
// A notice found ending (after Dismiss, or a good run) refuses an outcome
// at once; one that takes longer to refuse it is not given up on.
inline constexpr DWORD kNoticeGoneMostMilliseconds = 1000;
// So the most a run spends on the notice: putting one up (after telling one
// that had just ended), or taking one away.
inline constexpr DWORD kNoticePutUpMostMilliseconds =
    kNoticeGoneMostMilliseconds + kNoticeStartMostMilliseconds + kNoticeAnswerMostMilliseconds;
inline constexpr DWORD kNoticeTakeDownMostMilliseconds = kNoticeAnswerMostMilliseconds + 2 * kNoticeEndMostMilliseconds;
inline constexpr DWORD kNoticeMostMilliseconds = kNoticePutUpMostMilliseconds > kNoticeTakeDownMostMilliseconds
                                                     ? kNoticePutUpMostMilliseconds
                                                     : kNoticeTakeDownMostMilliseconds;
