#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>

// What the owner is told when a run of the task ends with the card not
// fixed: a title that names the card, what happened in words a card owner
// understands, and where to read more. Both fit the notification area's
// balloon: at most 63 and 255 characters.
struct Notice {
    Text title;
    Text text;
};

// The notice for the task's final status; nothing to tell for 0.
bool NoticeFor(DWORD status, Notice* notice);

// The icon stays in the notification area while Windows shows the balloon,
// and this long at the most: a balloon's toast goes with its icon.
inline constexpr DWORD kNoticeMostMilliseconds = 20 * 1000;
// Each Shell_NotifyIconW call waits this long at the most for the taskbar
// to answer (its WM_COPYDATA goes with SendMessageTimeout, 4 seconds, as
// public analyses of shell32 report), and a notice makes three: add, set
// its version, delete.
inline constexpr DWORD kNotifyCallMostMilliseconds = 4 * 1000;
inline constexpr DWORD kNoticeCalls = 3;

// One balloon in the notification area (Shell_NotifyIconW), from an icon of
// this program's own and a message-only window, which shows nothing and
// takes no focus. The icon is removed before the program ends.
class TrayNotice {
public:
    TrayNotice() = default;
    TrayNotice(const TrayNotice&) = delete;
    TrayNotice& operator=(const TrayNotice&) = delete;
    ~TrayNotice();

    // Adds the icon with <notice> as its balloon. False when there is no
    // notification area to show it in, or Windows refused.
    bool Show(const Notice& notice, StepFailure* failure);
    // Waits until Windows says the balloon has gone (timed out, clicked or
    // closed), or <mostMilliseconds> have passed, then removes the icon;
    // returns at once when no notice is shown.
    void WaitThenRemove(DWORD mostMilliseconds);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Remove();

    HWND window_ = nullptr;
    bool shown_ = false;
    bool balloonGone_ = false;  // Windows said the balloon has gone
};
