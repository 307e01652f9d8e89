#include "notice_icon.h"

#include <commctrl.h>

namespace {

// Windows ties an icon's GUID to the path of the program that first adds
// it, so the programs of a user's own set-up and of the PC's, in different
// folders, each have their own.
// {4374BFC4-5CAD-44B8-9385-9B9A7947CC5E}: the icon of a user's own set-up.
constexpr GUID kIconGuid = {0x4374bfc4, 0x5cad, 0x44b8, {0x93, 0x85, 0x9b, 0x9a, 0x79, 0x47, 0xcc, 0x5e}};
// {A91D9F26-172B-474F-B2EA-A087F4336E9E}: the icon of the set-up for all users.
constexpr GUID kPcIconGuid = {0xa91d9f26, 0x172b, 0x474f, {0xb2, 0xea, 0xa0, 0x87, 0xf4, 0x33, 0x6e, 0x9e}};
constexpr UINT kIconId = 1;
// The icon resource (see halvenor-fix-task.rc).
constexpr WORD kIconResource = 1;

void Copy(wchar_t* to, size_t room, const wchar_t* text)
{
    size_t i = 0;
    for (; i + 1 < room && text[i] != L'\0'; ++i) {
        to[i] = text[i];
    }
    to[i] = L'\0';
}

void SetTexts(NOTIFYICONDATAW* data, const Notice& notice, bool balloon)
{
    data->uFlags |= NIF_TIP | NIF_SHOWTIP;
    Copy(data->szTip, ARRAYSIZE(data->szTip), notice.tip.c_str());
    if (balloon) {
        data->uFlags |= NIF_INFO;
        Copy(data->szInfoTitle, ARRAYSIZE(data->szInfoTitle), notice.title.c_str());
        Copy(data->szInfo, ARRAYSIZE(data->szInfo), notice.text.c_str());
        data->dwInfoFlags = NIIF_WARNING;
    }
}

bool TaskbarThere()
{
    return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

}  // namespace

NOTIFYICONDATAW NoticeIcon::Data(bool withGuid) const
{
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    if (withGuid) {
        data.uFlags = NIF_GUID;
        data.guidItem = scope_ == Scope::kAllUsers ? kPcIconGuid : kIconGuid;
    }
    return data;
}

bool NoticeIcon::Call(DWORD message, NOTIFYICONDATAW* data)
{
    if (abandoned_ && message != NIM_DELETE) {
        return false;
    }
    ++calls_;
    const bool done = Shell_NotifyIconW(message, data) != FALSE;
    --calls_;
    return done;
}

void NoticeIcon::SendDelete(bool withGuid)
{
    NOTIFYICONDATAW data = Data(withGuid);
    Call(NIM_DELETE, &data);
}

bool NoticeIcon::SendAdd(const Notice& notice, bool balloon)
{
    NOTIFYICONDATAW data = Data();
    data.uFlags |= NIF_MESSAGE | NIF_ICON;
    data.uCallbackMessage = kCallbackMessage;
    // The small icon's size at the screen's DPI, from the sizes the
    // resource has (this program is DPI-aware, see its manifest).
    if (FAILED(LoadIconMetric(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), LIM_SMALL, &data.hIcon))) {
        data.hIcon = nullptr;
    }
    SetTexts(&data, notice, balloon);
    sent_ = true;
    guidSent_ = guidSent_ || useGuid_;
    const bool added = Call(NIM_ADD, &data);
    if (data.hIcon != nullptr) {
        DestroyIcon(data.hIcon);
    }
    return added;
}

// An add that failed may still have been taken: the icon is there when a
// change to it goes through. That change sets only the tip, since a taken
// add showed the balloon already.
bool NoticeIcon::AddOrFind(const Notice& notice, bool balloon)
{
    if (SendAdd(notice, balloon)) {
        return true;
    }
    NOTIFYICONDATAW data = Data();
    SetTexts(&data, notice, false);
    return Call(NIM_MODIFY, &data);
}

bool NoticeIcon::Shown()
{
    shown_ = true;
    NOTIFYICONDATAW data = Data();
    data.uVersion = NOTIFYICON_VERSION_4;
    versionSet_ = Call(NIM_SETVERSION, &data);
    return true;
}

bool NoticeIcon::Add(const Notice& notice, bool balloon)
{
    if (shown_) {
        return true;
    }
    if (!useGuid_) {
        // An add with the GUID that timed out may have been taken: that icon
        // goes first, named by the GUID, the only name it answers to.
        if (guidSent_) {
            SendDelete(true);
            guidSent_ = false;
        }
        return AddOrFind(notice, balloon) && Shown();
    }
    if (SendAdd(notice, balloon)) {
        return Shown();
    }
    if (!TaskbarThere()) {
        return false;
    }
    // The notification area refused the GUID, or did not answer in time.
    // An icon of this GUID that is there (left by a notice that ended
    // without deleting it, or taken from an add that timed out) makes the
    // next add fail: it is deleted, and the add is made once more.
    SendDelete(true);
    if (AddOrFind(notice, balloon)) {
        return Shown();
    }
    // Windows ties a GUID to the program's path: another path has it. The
    // next try goes without it; not this one, which keeps the calls that
    // one outcome makes within the bound of notice_timing.h.
    useGuid_ = false;
    return false;
}

bool NoticeIcon::Modify(const Notice& notice, bool balloon)
{
    NOTIFYICONDATAW data = Data();
    SetTexts(&data, notice, balloon);
    shown_ = Call(NIM_MODIFY, &data);
    return shown_;
}

bool NoticeIcon::SetTip(const wchar_t* tip)
{
    NOTIFYICONDATAW data = Data();
    data.uFlags |= NIF_TIP | NIF_SHOWTIP;
    Copy(data.szTip, ARRAYSIZE(data.szTip), tip);
    shown_ = Call(NIM_MODIFY, &data);
    return shown_;
}

void NoticeIcon::SetFocus()
{
    if (shown_) {
        NOTIFYICONDATAW data = Data();
        Call(NIM_SETFOCUS, &data);
    }
}

void NoticeIcon::Delete()
{
    if (sent_) {
        SendDelete(useGuid_);
    }
    if (guidSent_ && !useGuid_) {
        SendDelete(true);
    }
    shown_ = sent_ = guidSent_ = false;
}
