#include "owner_notice.h"

#include "awake_clock.h"
#include "tool_status.h"

#include <shellapi.h>

namespace {

constexpr wchar_t kWindowClass[] = L"halvenor-fix-task notice";
constexpr UINT kIconId = 1;
constexpr UINT kCallbackMessage = WM_APP + 1;
// The icon resource (see halvenor-fix-task.rc).
constexpr WORD kIconResource = 1;

void Copy(wchar_t* to, size_t room, const Text& text)
{
    size_t i = 0;
    for (; i + 1 < room && i < text.size(); ++i) {
        to[i] = text.c_str()[i];
    }
    to[i] = L'\0';
}

NOTIFYICONDATAW IconData(HWND window)
{
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    return data;
}

}  // namespace

bool NoticeFor(DWORD status, Notice* notice)
{
    const wchar_t* what = NoticeWords(status);
    if (what == nullptr) {
        return false;
    }
    notice->title = Text(L"Halvenor HD card not fixed");
    notice->text = Text(what);
    notice->text.Append(L"\nMore: halvenor-fix-setup.exe /status, or the log in %LOCALAPPDATA%\\halvenor-fix");
    return true;
}

// The window's messages reach the notice that created it, which the window
// holds (GWLP_USERDATA) from its first message on.
LRESULT CALLBACK TrayNotice::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* notice = reinterpret_cast<TrayNotice*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (notice != nullptr && message == kCallbackMessage) {
        // NOTIFYICON_VERSION_4: the event in the low word.
        const UINT event = LOWORD(lParam);
        if (event == NIN_BALLOONTIMEOUT || event == NIN_BALLOONUSERCLICK || event == NIN_BALLOONHIDE) {
            notice->balloonGone_ = true;
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TrayNotice::~TrayNotice()
{
    Remove();
}

bool TrayNotice::Show(const Notice& notice, StepFailure* failure)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    // A message-only window: the icon's owner, never seen.
    balloonGone_ = false;
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
    if (window_ == nullptr) {
        return failure->FailWin32(L"creating the notice's window", GetLastError());
    }
    NOTIFYICONDATAW data = IconData(window_);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO | NIF_SHOWTIP;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    Copy(data.szTip, ARRAYSIZE(data.szTip), notice.title);
    Copy(data.szInfoTitle, ARRAYSIZE(data.szInfoTitle), notice.title);
    Copy(data.szInfo, ARRAYSIZE(data.szInfo), notice.text);
    data.dwInfoFlags = NIIF_WARNING;
    SetLastError(ERROR_SUCCESS);
    shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    if (data.hIcon != nullptr) {
        DestroyIcon(data.hIcon);
    }
    if (!shown_) {
        const DWORD error = GetLastError();
        DestroyWindow(window_);
        window_ = nullptr;
        return failure->Fail(L"showing it in the notification area, which Windows refused or does not have",
                             error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error));
    }
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    return true;
}

void TrayNotice::WaitThenRemove(DWORD mostMilliseconds)
{
    Clock& clock = SystemClock();
    const ULONGLONG deadline = clock.AwakeMilliseconds() + mostMilliseconds;
    while (shown_ && !balloonGone_) {
        const ULONGLONG now = clock.AwakeMilliseconds();
        if (now >= deadline) {
            break;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    Remove();
}

void TrayNotice::Remove()
{
    if (shown_) {
        NOTIFYICONDATAW data = IconData(window_);
        Shell_NotifyIconW(NIM_DELETE, &data);
        shown_ = false;
    }
    if (window_ != nullptr) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
}
