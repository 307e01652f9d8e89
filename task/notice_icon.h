#pragma once

#include "owner_notice.h"
#include "scope.h"

#include <windows.h>
#include <shellapi.h>

// The notice's icon in the notification area (Shell_NotifyIconW), owned by
// <window>. Every call names the icon by its GUID, so that Windows keeps the
// owner's choice to show it on the taskbar, and by its owner and id as
// well, which is how Wine's notification area knows it. Where Windows
// refuses the GUID (it ties one to the program's path), the icon goes on
// without it.
//
// Shell_NotifyIconW returns FALSE also when Explorer did not answer within
// its time-out, though it may still take the call. So a failed call is not
// taken as final: a failed add is followed by a look whether the icon is
// there, and the icon is deleted at the end whenever an add was sent.
class NoticeIcon {
public:
    // <scope>: the set-up this program is part of, whose GUID the icon has.
    NoticeIcon(HWND window, Scope scope) : window_(window), scope_(scope) {}

    // Adds the icon, with <notice>'s tip, and its balloon when <balloon>,
    // then sets its version; false when no notification area took it.
    // At most five calls: an add, the delete of a stale icon, an add and a
    // look for it, and the version; without the GUID, the delete of an icon
    // an add with it may have left, an add and a look, and the version.
    bool Add(const Notice& notice, bool balloon);
    // Gives the icon <notice>'s tip, and its balloon again when <balloon>;
    // false when the icon is not known to be there any more.
    bool Modify(const Notice& notice, bool balloon);
    // Sets only the tip; false as Modify.
    bool SetTip(const wchar_t* tip);
    // Gives the keyboard focus back to the notification area, after the
    // icon's menu closed without opening anything else.
    void SetFocus();
    // Deletes the icon wherever it may be there.
    void Delete();

    bool shown() const { return shown_; }
    // NOTIFYICON_VERSION_4 was set: its events come; otherwise the old
    // mouse messages do.
    bool versionSet() const { return versionSet_; }
    // Told to go during a call: no call but the delete is made any more.
    void Abandon() { abandoned_ = true; }
    // The notification area went away with its icons (TaskbarCreated).
    void Forget() { shown_ = sent_ = false; }
    // A call to the notification area is under way: a message sent to the
    // window meanwhile is handled within it (a thread that waits in
    // SendMessage takes the messages sent to it).
    bool InCall() const { return calls_ > 0; }

    static constexpr UINT kCallbackMessage = WM_APP + 1;

private:
    NOTIFYICONDATAW Data() const { return Data(useGuid_); }
    NOTIFYICONDATAW Data(bool withGuid) const;
    bool Call(DWORD message, NOTIFYICONDATAW* data);
    // Deletes the icon named by its GUID, or by its owner and id.
    void SendDelete(bool withGuid);
    bool SendAdd(const Notice& notice, bool balloon);
    bool AddOrFind(const Notice& notice, bool balloon);
    bool Shown();

    HWND window_;
    Scope scope_;
    bool shown_ = false;  // the last add or change was answered as done
    bool sent_ = false;   // an add was sent and no delete since
    bool useGuid_ = true;
    bool guidSent_ = false;  // an add named the GUID, and no delete of it since
    bool versionSet_ = false;
    bool abandoned_ = false;
    int calls_ = 0;
};
