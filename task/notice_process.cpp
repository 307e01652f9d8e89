#include "notice_process.h"

#include "awake_clock.h"
#include "balloon_reshow.h"
#include "notice_icon.h"
#include "notice_words.h"
#include "owner_notice.h"
#include "paths.h"
#include "process_start.h"
#include "run_log.h"
#include "standing_notice_link.h"

#include <shellapi.h>
#include <wtsapi32.h>

namespace {

// One notice for each user's session.
constexpr wchar_t kSingleNoticeMutex[] = L"Local\\halvenor-fix notice";
// A notice ending as another starts still holds the mutex for a moment.
constexpr DWORD kMutexWaitMilliseconds = 2 * 1000;

// Menu commands.
constexpr UINT kShowCommand = 1;
constexpr UINT kTryAgainCommand = 2;
constexpr UINT kDismissCommand = 3;

// Timers.
constexpr UINT_PTR kRetryTimer = 1;  // the notification area did not take the icon yet
constexpr DWORD kRetryMilliseconds = 3 * 1000;
constexpr UINT_PTR kStateTimer = 2;  // whether Windows still holds notifications back
constexpr DWORD kStateMilliseconds = 30 * 1000;
constexpr UINT_PTR kTryTimer = 3;  // whether the run started from the menu has ended
constexpr DWORD kTryMilliseconds = 1000;
constexpr UINT_PTR kUntoldTimer = 4;  // started, yet never told an outcome
constexpr DWORD kUntoldMilliseconds = 30 * 1000;

int NotificationState()
{
    QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
    if (FAILED(SHQueryUserNotificationState(&state))) {
        return QUNS_ACCEPTS_NOTIFICATIONS;
    }
    return state;
}

class StandingNotice {
public:
    bool Create();
    int Loop();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Outcome(DWORD status);
    void AddIcon();
    void OwnerCameBack();
    void ShowMenu(int x, int y);
    void ShowWhatHappened();
    void TryAgain();
    void End();

    HWND window_ = nullptr;
    NoticeIcon icon_{nullptr};
    UINT outcomeMessage_ = RegisterWindowMessageW(kNoticeOutcomeMessageName);
    UINT statusMessage_ = RegisterWindowMessageW(kNoticeStatusMessageName);
    UINT taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    DWORD status_ = 0;
    Notice notice_;
    bool balloonDue_ = false;  // the newest outcome's balloon is not shown yet
    int state_ = QUNS_ACCEPTS_NOTIFICATIONS;
    BalloonReshow reshow_;
    HANDLE tryRun_ = nullptr;  // the run started from the menu, while it runs
};

bool StandingNotice::Create()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kNoticeWindowClass;
    RegisterClassW(&windowClass);
    // A top-level window, never shown: it gets the broadcasts that a
    // message-only window does not, TaskbarCreated among them.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kNoticeWindowClass, L"halvenor-fix notice", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, instance, this);
    if (window_ == nullptr) {
        return false;
    }
    icon_ = NoticeIcon(window_);
    WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION);
    SetTimer(window_, kStateTimer, kStateMilliseconds, nullptr);
    SetTimer(window_, kUntoldTimer, kUntoldMilliseconds, nullptr);
    return true;
}

int StandingNotice::Loop()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (tryRun_ != nullptr) {
        CloseHandle(tryRun_);
    }
    return 0;
}

// The window's messages reach the notice that created it, which the window
// holds (GWLP_USERDATA) from its first message on.
LRESULT CALLBACK StandingNotice::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* notice = reinterpret_cast<StandingNotice*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (notice == nullptr || notice->window_ != window) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return notice->Handle(message, wParam, lParam);
}

LRESULT StandingNotice::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A message that could not be registered is 0, WM_NULL, which the menu
    // posts: no registered message is looked for in it.
    if (message == WM_NULL) {
        return DefWindowProcW(window_, message, wParam, lParam);
    }
    if (message == outcomeMessage_) {
        return Outcome(static_cast<DWORD>(wParam));
    }
    if (message == statusMessage_) {
        return static_cast<LRESULT>(status_);
    }
    if (message == taskbarCreated_) {
        // A new taskbar has none of the old one's icons.
        icon_.Forget();
        AddIcon();
        return 0;
    }
    switch (message) {
    case NoticeIcon::kCallbackMessage:
        // NOTIFYICON_VERSION_4: the event in the low word of lParam, the
        // anchor's coordinates in wParam.
        switch (LOWORD(lParam)) {
        case NIN_SELECT:
        case NIN_KEYSELECT:
        case NIN_BALLOONUSERCLICK:
            ShowWhatHappened();
            break;
        case WM_CONTEXTMENU:
            ShowMenu(static_cast<short>(LOWORD(wParam)), static_cast<short>(HIWORD(wParam)));
            break;
        default:
            break;
        }
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kShowCommand:
            ShowWhatHappened();
            break;
        case kTryAgainCommand:
            TryAgain();
            break;
        case kDismissCommand:
            End();
            break;
        default:
            break;
        }
        return 0;
    case WM_TIMER:
        if (wParam == kRetryTimer) {
            AddIcon();
        } else if (wParam == kStateTimer) {
            const int before = state_;
            state_ = NotificationState();
            if (HeldBackWords(before) != nullptr && HeldBackWords(state_) == nullptr) {
                OwnerCameBack();
            }
        } else if (wParam == kTryTimer && WaitForSingleObject(tryRun_, 0) != WAIT_TIMEOUT) {
            KillTimer(window_, kTryTimer);
            CloseHandle(tryRun_);
            tryRun_ = nullptr;
            icon_.SetTip(notice_.tip.c_str());
        } else if (wParam == kUntoldTimer) {
            KillTimer(window_, kUntoldTimer);
            if (status_ == 0) {
                End();
            }
        }
        return 0;
    case WM_WTSSESSION_CHANGE:
        if (wParam == WTS_SESSION_UNLOCK) {
            OwnerCameBack();
        }
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam != FALSE) {
            End();
        }
        return 0;
    case WM_CLOSE:
        End();
        return 0;
    case WM_DESTROY:
        WTSUnRegisterSessionNotification(window_);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

LRESULT StandingNotice::Outcome(DWORD status)
{
    if (status == 0) {
        End();
        return kNoticeTakenAway;
    }
    status_ = status;
    NoticeFor(status, &notice_);
    balloonDue_ = true;
    if (icon_.shown() && icon_.Modify(notice_, true)) {
        balloonDue_ = false;
    } else {
        icon_.Forget();
        AddIcon();
    }
    if (!icon_.shown()) {
        return kNoticeWaitsForTaskbar;
    }
    state_ = NotificationState();
    return HeldBackWords(state_) != nullptr ? HeldBackAnswer(state_) : kNoticeShown;
}

// Adds the icon, with the balloon when it is due; tries again every few
// seconds while no notification area takes it.
void StandingNotice::AddIcon()
{
    if (status_ == 0) {
        return;
    }
    if (icon_.Add(notice_, balloonDue_)) {
        balloonDue_ = false;
        KillTimer(window_, kRetryTimer);
    } else {
        SetTimer(window_, kRetryTimer, kRetryMilliseconds, nullptr);
    }
}

void StandingNotice::OwnerCameBack()
{
    if (icon_.shown() && reshow_.OwnerCameBack(SystemClock().AwakeMilliseconds())) {
        icon_.Modify(notice_, true);
    }
}

// The icon's menu, where the owner right-clicked it or pressed the menu key
// on it. The window comes to the front first, so that the menu closes when
// the owner clicks elsewhere, and gets a message after, so that it closes
// at once (TrackPopupMenu's remarks).
void StandingNotice::ShowMenu(int x, int y)
{
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return;
    }
    AppendMenuW(menu, MF_STRING, kShowCommand, L"&Show what happened");
    AppendMenuW(menu, MF_STRING | (tryRun_ != nullptr ? MF_GRAYED : 0), kTryAgainCommand, L"&Try again now");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kDismissCommand, L"&Dismiss");
    SetMenuDefaultItem(menu, kShowCommand, FALSE);
    SetForegroundWindow(window_);
    const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    TrackPopupMenuEx(menu, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, x, y, window_, nullptr);
    PostMessageW(window_, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

// The newest log in Notepad, as README.txt tells the owner to read it; the
// newest record is at its end. Without a log, the notice's own words.
void StandingNotice::ShowWhatHappened()
{
    Text folder;
    Text log;
    StepFailure ignored;
    if (LocateLog(&folder, &log, &ignored)) {
        const Text newest = NewestLogPath(log);
        Text commandLine(L"notepad.exe \"");
        if (PathExists(newest) &&
            StartProcess(Text(), commandLine.Append(newest).Append(L"\""), NORMAL_PRIORITY_CLASS, nullptr)) {
            return;
        }
    }
    Text text(notice_.text);
    MessageBoxW(window_, text.c_str(), notice_.title.c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// A run as the task starts it, with its tries and its record; at its end it
// tells this notice its outcome, as any run does.
void StandingNotice::TryAgain()
{
    Text self;
    StepFailure failure;
    if (tryRun_ != nullptr || !ModulePath(&self, &failure)) {
        return;
    }
    Text commandLine(L"\"");
    if (StartProcess(self, commandLine.Append(self).Append(L"\""), NORMAL_PRIORITY_CLASS, &tryRun_)) {
        Text tip(notice_.title);
        icon_.SetTip(tip.Append(L": trying again now").c_str());
        SetTimer(window_, kTryTimer, kTryMilliseconds, nullptr);
    }
}

void StandingNotice::End()
{
    icon_.Delete();
    status_ = 0;
    DestroyWindow(window_);
}

}  // namespace

int RunNoticeProcess()
{
    // Not in the installed folder, which removal deletes.
    wchar_t system[MAX_PATH];
    if (GetSystemDirectoryW(system, MAX_PATH) != 0) {
        SetCurrentDirectoryW(system);
    }
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, kSingleNoticeMutex);
    if (mutex == nullptr) {
        return static_cast<int>(GetLastError());
    }
    const DWORD waited = WaitForSingleObject(mutex, kMutexWaitMilliseconds);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        // Another notice is up: the run that started this one tells that one.
        CloseHandle(mutex);
        return 0;
    }
    StandingNotice notice;
    const int status = notice.Create() ? notice.Loop() : static_cast<int>(GetLastError());
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return status;
}
