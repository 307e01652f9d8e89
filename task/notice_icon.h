#pragma once

#include "owner_notice.h"

#include <windows.h>
#include <shellapi.h>

// The notice's icon in the notification area (Shell_NotifyIconW), owned by
// <window>. Every call names the icon by its GUID, so that Windows keeps the
// owner's choice to show it on the taskbar, and by its owner and id as
// well, which is how Wine's notification area knows it. Where Windows
// refuses the GUID (it ties one to the program's path), the icon goes on
// without it.
class NoticeIcon {
public:
    explicit NoticeIcon(HWND window) : window_(window) {}

    // Adds the icon, with <notice>'s tip, and its balloon when <balloon>,
    // then sets its version; false when no notification area took it.
    bool Add(const Notice& notice, bool balloon);
    // Gives the icon <notice>'s tip, and its balloon again when <balloon>.
    bool Modify(const Notice& notice, bool balloon);
    // Sets only the tip.
    bool SetTip(const wchar_t* tip);
    void Delete();

    bool shown() const { return shown_; }
    // The notification area went away with its icons (TaskbarCreated).
    void Forget() { shown_ = false; }

    static constexpr UINT kCallbackMessage = WM_APP + 1;

private:
    NOTIFYICONDATAW Data() const;

    HWND window_;
    bool shown_ = false;
    bool useGuid_ = true;
};
