#include "notice_process.h"

#include "awake_clock.h"
#include "balloon_reshow.h"
#include "notice_icon.h"
#include "notice_protocol.h"
#include "notice_words.h"
#include "owner_notice.h"
#include "paths.h"
#include "process_start.h"
#include "program_scope.h"
#include "run_log.h"
#include "standing_notice_link.h"
#include "try_again.h"

#include <shellapi.h>
#include <wtsapi32.h>

namespace {

// One notice for each user's session.
constexpr wchar_t kSingleNoticeMutex[] = L"Local\\halvenor-fix notice";
// A notice ending as another starts still holds the mutex for a moment, and
// a few seconds where it still deletes its icon from a busy taskbar: this
// one waits for it, within the time a run waits for its window.
constexpr DWORD kMutexWaitMilliseconds = 8 * 1000;
constexpr DWORD kMutexSliceMilliseconds = 250;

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

bool OpenInEditor(const Text& file)
{
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    execute.lpFile = file.c_str();
    execute.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&execute) != FALSE;
}

bool OpenInNotepad(const Text& file)
{
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    Text notepad(system);
    notepad.Append(L"\\notepad.exe");
    Text commandLine(L"\"");
    commandLine.Append(notepad).Append(L"\" \"").Append(file).Append(L"\"");
    return StartProcess(notepad, commandLine, NORMAL_PRIORITY_CLASS, nullptr);
}

class StandingNotice {
public:
    bool Create();
    int Loop();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Outcome(DWORD status);
    bool DeferredWhileInCall(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer);
    void AddIcon();
    void OwnerCameBack();
    void ShowMenu(int x, int y);
    void ShowWhatHappened();
    void TryAgain();
    void End();

    HWND window_ = nullptr;
    Scope scope_ = ProgramScope();  // the set-up this program is part of
    NoticeIcon icon_{nullptr, scope_};
    TryAgainRun tryRun_{scope_};  // the run started from the menu, while it runs
    UINT outcomeMessage_ = RegisterWindowMessageW(kNoticeOutcomeMessageName);
    UINT statusMessage_ = RegisterWindowMessageW(kNoticeStatusMessageName);
    UINT taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    bool told_ = false;  // an outcome came; until then nothing is shown
    bool ending_ = false;  // End() has begun: no outcome is taken any more
    DWORD status_ = 0;   // the newest outcome's status
    Notice notice_;
    bool balloonDue_ = false;  // the newest outcome's balloon is not shown yet
    int state_ = QUNS_ACCEPTS_NOTIFICATIONS;
    BalloonReshow reshow_;
    ULONGLONG lastKeySelect_ = 0;  // when Enter on the icon last opened the log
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
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kNoticeWindowClass, kNoticeWindowTitle, WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, instance, this);
    if (window_ == nullptr) {
        return false;
    }
    icon_ = NoticeIcon(window_, scope_);
    WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION);
    SetTimer(window_, kStateTimer, kStateMilliseconds, nullptr);
    SetTimer(window_, kUntoldTimer, kUntoldMilliseconds, nullptr);
    return true;
}

// The window's messages; for a notice of the set-up for all users, also
// the PC's log folder, where set-up makes the file that tells the notices
// in every session to end (notice_protocol.h).
int StandingNotice::Loop()
{
    Text folder;
    Text log;
    StepFailure ignored;
    // The watch on the folder, closed when it is given up or the loop ends.
    struct Watch {
        HANDLE change = INVALID_HANDLE_VALUE;
        ~Watch() { GiveUp(); }
        void GiveUp()
        {
            if (change != INVALID_HANDLE_VALUE) {
                FindCloseChangeNotification(change);
                change = INVALID_HANDLE_VALUE;
            }
        }
    } watch;
    if (scope_ == Scope::kAllUsers && LocateLog(&folder, &log, &ignored, scope_)) {
        watch.change = FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    }
    const Text endFile = JoinPath(folder, kPcNoticesEndName);
    MSG message;
    for (;;) {
        const DWORD watched = watch.change != INVALID_HANDLE_VALUE ? 1 : 0;
        if (watched != 0 && PathExists(endFile)) {
            End();
        }
        const DWORD woke = MsgWaitForMultipleObjects(watched, &watch.change, FALSE, INFINITE, QS_ALLINPUT);
        // A watch that fails (its folder gone) is given up, never spun on.
        if (woke == WAIT_FAILED || (woke == WAIT_OBJECT_0 && watched != 0 && !FindNextChangeNotification(watch.change))) {
            watch.GiveUp();
        } else if (woke == WAIT_OBJECT_0 && watched != 0) {
            continue;
        }
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return 0;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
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
    if (ending_ && message == outcomeMessage_) {
        return kNoticeEnding;
    }
    LRESULT deferred = 0;
    if (DeferredWhileInCall(message, wParam, lParam, &deferred)) {
        return deferred;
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
        case NIN_KEYSELECT:
            // One press of Enter can come as two NIN_KEYSELECTs: the second
            // within the double-click time after the log opened opens
            // nothing more.
            if (lastKeySelect_ == 0 || GetTickCount64() - lastKeySelect_ >= GetDoubleClickTime()) {
                ShowWhatHappened();
                lastKeySelect_ = GetTickCount64();
            }
            break;
        // Where the version could not be set, the icon's mouse messages
        // come instead of its events.
        case WM_LBUTTONUP:
            if (!icon_.versionSet()) {
                ShowWhatHappened();
            }
            break;
        case WM_RBUTTONUP:
            if (!icon_.versionSet()) {
                POINT cursor = {};
                GetCursorPos(&cursor);
                ShowMenu(cursor.x, cursor.y);
            }
            break;
        case NIN_SELECT:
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
        } else if (wParam == kTryTimer && !tryRun_.UnderWay()) {
            KillTimer(window_, kTryTimer);
            if (!icon_.SetTip(notice_.tip.c_str())) {
                AddIcon();
            }
        } else if (wParam == kUntoldTimer) {
            KillTimer(window_, kUntoldTimer);
            if (!told_) {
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
    told_ = true;
    status_ = status;
    NoticeFor(status, &notice_, scope_);
    balloonDue_ = true;
    if (icon_.shown() && icon_.Modify(notice_, true)) {
        balloonDue_ = false;
    } else {
        AddIcon();
    }
    if (!icon_.shown()) {
        return kNoticeWaitsForTaskbar;
    }
    state_ = NotificationState();
    return HeldBackWords(state_) != nullptr ? HeldBackAnswer(state_) : kNoticeShown;
}

// A message that would call the notification area, sent to the window
// while such a call is under way, is posted to be handled after that call:
// an outcome, TaskbarCreated, or being told to close. Two outcomes that come
// together thus leave one icon with the newer one. The run that sent the
// outcome is told that the notice has it.
bool StandingNotice::DeferredWhileInCall(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer)
{
    if (!icon_.InCall() || (message != outcomeMessage_ && message != taskbarCreated_ && message != WM_CLOSE)) {
        return false;
    }
    PostMessageW(window_, message, wParam, lParam);
    *answer = 0;
    if (message == outcomeMessage_) {
        *answer = wParam == 0 ? kNoticeTakenAway : kNoticeTaken;
    }
    // Told to go: the calls still to come are not made, so that the icon's
    // delete comes within the time the teller waits for this process.
    if (message == WM_CLOSE || (message == outcomeMessage_ && wParam == 0)) {
        icon_.Abandon();
    }
    return true;
}

// Adds the icon, with the balloon when it is due; tries again every few
// seconds while no notification area takes it.
void StandingNotice::AddIcon()
{
    if (!told_) {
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
    if (icon_.shown() && reshow_.OwnerCameBack(SystemClock().AwakeMilliseconds()) && !icon_.Modify(notice_, true)) {
        // Not there any more, or the notification area did not answer in
        // time: added again, with the balloon.
        balloonDue_ = true;
        AddIcon();
    }
}

// The icon's menu, where the owner right-clicked it or pressed the menu key
// on it. The window comes to the front first, so that the menu closes when
// the owner clicks elsewhere, and gets a message after, so that it closes
// at once (TrackPopupMenu's remarks). A menu closed with nothing chosen
// (Esc), or with Try again now, gives the focus back to the notification
// area (NIM_SETFOCUS's remarks); Show what happened gives it to the log's
// window, and Dismiss takes the icon away.
void StandingNotice::ShowMenu(int x, int y)
{
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return;
    }
    AppendMenuW(menu, MF_STRING, kShowCommand, L"&Show what happened");
    AppendMenuW(menu, MF_STRING | (tryRun_.started() ? MF_GRAYED : 0), kTryAgainCommand, L"&Try again now");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kDismissCommand, L"&Dismiss");
    SetMenuDefaultItem(menu, kShowCommand, FALSE);
    SetForegroundWindow(window_);
    const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenuEx(menu, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, window_, nullptr));
    PostMessageW(window_, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen == 0 || chosen == kTryAgainCommand) {
        icon_.SetFocus();
    }
    if (chosen != 0) {
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    }
}

// The newest log of this program's set-up, in the owner's own editor for it: the shell's default
// verb, as Explorer opens the file. Where no program is associated with it,
// Notepad, by its full path, so that no program of the same name in a folder
// searched first is started (CreateProcess's search order); a 32-bit
// program on 64-bit Windows gets the 32-bit one, in SysWOW64, which the
// system folder's name leads to for it. Notepad may be missing (an optional
// feature since Windows 10 version 2004); then, as without a log, the
// notice's own words.
void StandingNotice::ShowWhatHappened()
{
    Text folder;
    Text log;
    StepFailure ignored;
    if (LocateLog(&folder, &log, &ignored, scope_)) {
        const Text newest = NewestLogPath(log);
        if (PathExists(newest) && (OpenInEditor(newest) || OpenInNotepad(newest))) {
            return;
        }
    }
    Text text(notice_.text);
    MessageBoxW(window_, text.c_str(), notice_.title.c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// A run as the task starts it, with its tries and its record, through Task
// Scheduler where it can; at its end it tells this notice its outcome, as
// any run does. The tip says how it was started while it runs.
void StandingNotice::TryAgain()
{
    if (tryRun_.started()) {
        return;
    }
    const TryAgainRun::Way way = tryRun_.Start();
    if (way == TryAgainRun::Way::kNotStarted) {
        return;
    }
    Text tip(notice_.title);
    tip.Append(way == TryAgainRun::Way::kThroughTask
                   ? L": trying again now"
                   : L": trying again now, without Task Scheduler, which could not run the task");
    if (!icon_.SetTip(tip.c_str())) {
        AddIcon();
    }
    SetTimer(window_, kTryTimer, kTryMilliseconds, nullptr);
}

// A run that finds this notice from now on would lose its outcome with it:
// the window's title goes first, so that runs start a new notice, which
// waits for this one's end; a run that found it already is told to.
void StandingNotice::End()
{
    if (ending_) {
        return;
    }
    ending_ = true;
    SetWindowTextW(window_, L"");
    icon_.Delete();
    DestroyWindow(window_);
}

int RunSingleNotice()
{
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, kSingleNoticeMutex);
    if (mutex == nullptr) {
        return static_cast<int>(GetLastError());
    }
    DWORD waited = WAIT_TIMEOUT;
    for (DWORD slept = 0; slept < kMutexWaitMilliseconds && waited == WAIT_TIMEOUT; slept += kMutexSliceMilliseconds) {
        waited = WaitForSingleObject(mutex, kMutexSliceMilliseconds);
        // Another notice is up, not ending: the run that started this one
        // tells that one.
        if (waited == WAIT_TIMEOUT && FindNoticeWindow() != nullptr) {
            break;
        }
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return 0;
    }
    StandingNotice notice;
    const int status = notice.Create() ? notice.Loop() : static_cast<int>(GetLastError());
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return status;
}

}  // namespace

int RunNoticeProcess()
{
    // Not in the installed folder, which removal deletes.
    wchar_t system[MAX_PATH];
    if (GetSystemDirectoryW(system, MAX_PATH) != 0) {
        SetCurrentDirectoryW(system);
    }
    // The shell's verbs may run in COM objects (ShellExecuteEx's remarks).
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const int status = RunSingleNotice();
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return status;
}
