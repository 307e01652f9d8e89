#include "notice_icon.h"

#include <commctrl.h>

namespace {

// {4374BFC4-5CAD-44B8-9385-9B9A7947CC5E}: this icon's, on every PC.
constexpr GUID kIconGuid = {0x4374bfc4, 0x5cad, 0x44b8, {0x93, 0x85, 0x9b, 0x9a, 0x79, 0x47, 0xcc, 0x5e}};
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

}  // namespace

NOTIFYICONDATAW NoticeIcon::Data() const
{
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    if (useGuid_) {
        data.uFlags = NIF_GUID;
        data.guidItem = kIconGuid;
    }
    return data;
}

bool NoticeIcon::Add(const Notice& notice, bool balloon)
{
    for (int attempt = 0; attempt < 2 && !shown_; ++attempt) {
        NOTIFYICONDATAW data = Data();
        data.uFlags |= NIF_MESSAGE | NIF_ICON;
        data.uCallbackMessage = kCallbackMessage;
        // The small icon's size at the screen's DPI, from the sizes the
        // resource has (this program is DPI-aware, see its manifest).
        if (FAILED(LoadIconMetric(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), LIM_SMALL,
                                  &data.hIcon))) {
            data.hIcon = nullptr;
        }
        SetTexts(&data, notice, balloon);
        shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        if (data.hIcon != nullptr) {
            DestroyIcon(data.hIcon);
        }
        if (shown_) {
            data.uVersion = NOTIFYICON_VERSION_4;
            Shell_NotifyIconW(NIM_SETVERSION, &data);
            return true;
        }
        // Windows refuses a GUID that another path registered; the taskbar
        // being there says that was it, and not a missing taskbar.
        if (!useGuid_ || FindWindowW(L"Shell_TrayWnd", nullptr) == nullptr) {
            break;
        }
        useGuid_ = false;
    }
    return shown_;
}

bool NoticeIcon::Modify(const Notice& notice, bool balloon)
{
    NOTIFYICONDATAW data = Data();
    SetTexts(&data, notice, balloon);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

bool NoticeIcon::SetTip(const wchar_t* tip)
{
    NOTIFYICONDATAW data = Data();
    data.uFlags |= NIF_TIP | NIF_SHOWTIP;
    Copy(data.szTip, ARRAYSIZE(data.szTip), tip);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void NoticeIcon::Delete()
{
    if (shown_) {
        NOTIFYICONDATAW data = Data();
        Shell_NotifyIconW(NIM_DELETE, &data);
        shown_ = false;
    }
}
