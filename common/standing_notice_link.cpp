#include "standing_notice_link.h"

#include "awake_clock.h"
#include "process_start.h"

namespace {

// Sends the notice's window the registered message <name> with <wParam>;
// false when it did not answer within kNoticeAnswerMostMilliseconds.
bool Ask(HWND window, const wchar_t* name, WPARAM wParam, DWORD_PTR* result)
{
    return SendMessageTimeoutW(window, RegisterWindowMessageW(name), wParam, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                               kNoticeAnswerMostMilliseconds, result) != 0;
}

// Tells <window> the outcome <status>; false when it did not answer in time.
bool Tell(HWND window, DWORD status, LRESULT* answer, StepFailure* failure)
{
    DWORD_PTR result = 0;
    if (!Ask(window, kNoticeOutcomeMessageName, status, &result)) {
        const DWORD error = GetLastError();
        return failure->Fail(L"telling the notice that is up, which did not answer",
                             HRESULT_FROM_WIN32(error == ERROR_SUCCESS ? ERROR_TIMEOUT : error));
    }
    *answer = static_cast<LRESULT>(result);
    return true;
}

// Whether this process is in a job, and whether the job lets its programs
// leave it (asked for, or always).
void ReadJob(NoticeStart* start)
{
    BOOL inJob = FALSE;
    start->inJob = IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) && inJob;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    start->breakawayAllowed =
        start->inJob &&
        QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr) &&
        (limits.BasicLimitInformation.LimitFlags & (JOB_OBJECT_LIMIT_BREAKAWAY_OK | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK)) !=
            0;
}

// Starts <program> /notice at normal priority: a task's program runs below
// it, and a child started without a priority class would too. It leaves the
// task's job when the job allows that; the notice must outlive the run.
// <start> says where it was started.
bool StartNoticeProcess(const Text& program, HANDLE* process, NoticeStart* start, StepFailure* failure)
{
    ReadJob(start);
    Text commandLine(L"\"");
    commandLine.Append(program).Append(L"\" ").Append(kNoticeArgument);
    bool leftJob = false;
    if (StartLeavingJob(program, commandLine, NORMAL_PRIORITY_CLASS, process, &leftJob)) {
        start->started = true;
        start->outside = !start->inJob || leftJob;
        return true;
    }
    Text step(L"starting ");
    return failure->FailWin32(step.Append(program).Append(L" ").Append(kNoticeArgument), GetLastError());
}

// Waits for the notice's window: the started process's, or, when another
// notice started at the same moment, that one's.
bool WaitForWindow(HANDLE process, HWND* window, StepFailure* failure)
{
    Clock& clock = SystemClock();
    const ULONGLONG deadline = clock.AwakeMilliseconds() + kNoticeStartMostMilliseconds;
    while ((*window = FindNoticeWindow()) == nullptr) {
        if (clock.AwakeMilliseconds() >= deadline) {
            DWORD status = STILL_ACTIVE;
            GetExitCodeProcess(process, &status);
            Text step(L"waiting for the notice's window, which did not come");
            if (status != STILL_ACTIVE) {
                step.Append(L": its process ended with status ").AppendDecimal(status);
            }
            return failure->Fail(step, HRESULT_FROM_WIN32(ERROR_TIMEOUT));
        }
        Sleep(100);
    }
    return true;
}

}  // namespace

HWND FindNoticeWindow()
{
    return FindWindowW(kNoticeWindowClass, kNoticeWindowTitle);
}

bool PutUpNotice(const Text& program, DWORD status, LRESULT* answer, NoticeStart* start, StepFailure* failure)
{
    NoticeStart unused;
    if (start == nullptr) {
        start = &unused;
    }
    HWND window = FindNoticeWindow();
    if (window != nullptr) {
        const ULONGLONG asked = SystemClock().AwakeMilliseconds();
        const bool told = Tell(window, status, answer, failure);
        if (told && *answer != kNoticeEnding) {
            return true;
        }
        // The notice that was up is ending, or ended, as it was told
        // (Dismiss, or a good run): this outcome goes to a new one, not
        // with it.
        if ((!told && IsWindow(window)) ||
            SystemClock().AwakeMilliseconds() - asked > kNoticeGoneMostMilliseconds) {
            return told;
        }
    }
    HANDLE process = nullptr;
    if (!StartNoticeProcess(program, &process, start, failure)) {
        return false;
    }
    const bool found = WaitForWindow(process, &window, failure);
    CloseHandle(process);
    return found && Tell(window, status, answer, failure);
}

namespace {

// Any notice window, an ending one too, whose title is gone already.
HWND FindAnyNoticeWindow()
{
    return FindWindowW(kNoticeWindowClass, nullptr);
}

// Tells the notice of <window> to go, and waits for its process to end;
// ends it when it does not.
bool TakeDown(HWND window, StepFailure* failure)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId);
    const DWORD openError = GetLastError();
    // The process opened by that id is the window's only while the window
    // is still there and still its: a window goes with its process, whose id
    // Windows may then give another. Any other is not waited for, nor ended.
    DWORD ownerNow = 0;
    if (process != nullptr && (GetWindowThreadProcessId(window, &ownerNow) == 0 || ownerNow != processId)) {
        CloseHandle(process);
        process = nullptr;
    }
    LRESULT answer = kNoticeNoAnswer;
    StepFailure unanswered;
    const bool told = Tell(window, 0, &answer, &unanswered);
    if (process == nullptr) {
        // Gone already, or not ours to wait for: its window says which.
        if (told || !IsWindow(window)) {
            return true;
        }
        return failure->FailWin32(L"taking away the notice that is up", openError);
    }
    DWORD waited = WaitForSingleObject(process, kNoticeEndMostMilliseconds);
    DWORD error = ERROR_TIMEOUT;
    // A notice that does not end keeps its program's file in use. Ending is
    // asynchronous, so it is waited for; and it is waited for even when
    // TerminateProcess fails, as it does for a process that has just ended
    // on its own.
    if (waited == WAIT_TIMEOUT) {
        if (!TerminateProcess(process, ERROR_TIMEOUT)) {
            error = GetLastError();
        }
        waited = WaitForSingleObject(process, kNoticeEndMostMilliseconds);
    }
    if (waited == WAIT_FAILED) {
        error = GetLastError();
    }
    CloseHandle(process);
    if (waited != WAIT_OBJECT_0) {
        return failure->FailWin32(L"ending the notice that is up, which did not end", error);
    }
    return true;
}

}  // namespace

bool TakeDownNotice(bool* wasUp, StepFailure* failure)
{
    // The notice that is up; else one that is ending, whose process set-up
    // must still wait for before it replaces or deletes its program. (One
    // that is ending beside one that is up ends on its own, in moments.)
    HWND window = FindNoticeWindow();
    if (window == nullptr) {
        window = FindAnyNoticeWindow();
    }
    *wasUp = window != nullptr;
    return window == nullptr || TakeDown(window, failure);
}

bool NoticeStatus(DWORD* status)
{
    const HWND window = FindNoticeWindow();
    DWORD_PTR result = 0;
    if (window == nullptr || !Ask(window, kNoticeStatusMessageName, 0, &result)) {
        return false;
    }
    *status = static_cast<DWORD>(result);
    return *status != 0;
}
