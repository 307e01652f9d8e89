#include "notice_ending.h"

#include "console.h"
#include "elevation.h"
#include "paths.h"
#include "standing_notice_link.h"
#include "task_definition.h"

#include <tlhelp32.h>

namespace {

// Waits for every process of <taskProgram> but this one to end, and ends
// those still there at the deadline, as a notice that does not end when
// told is ended. Other users' processes open to an administrator through
// the debug privilege. Returns how many there were.
int WaitForProcessesOf(const Text& taskProgram)
{
    EnablePrivilege(SE_DEBUG_NAME);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int found = 0;
    const ULONGLONG deadline = GetTickCount64() + 2 * kNoticeEndMostMilliseconds;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, kTaskProgramName) != 0) {
            continue;
        }
        const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                           entry.th32ProcessID);
        if (process == nullptr) {
            continue;
        }
        wchar_t image[MAX_PATH * 2];
        DWORD size = ARRAYSIZE(image);
        if (QueryFullProcessImageNameW(process, 0, image, &size) && lstrcmpiW(image, taskProgram.c_str()) == 0) {
            ++found;
            const ULONGLONG now = GetTickCount64();
            if (WaitForSingleObject(process, now < deadline ? static_cast<DWORD>(deadline - now) : 0) == WAIT_TIMEOUT) {
                TerminateProcess(process, ERROR_TIMEOUT);
                WaitForSingleObject(process, kNoticeEndMostMilliseconds);
            }
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

// The file that tells the PC's notices to end goes when its handle closes,
// however set-up ends, so that a notice put up later stays. Without the
// PC's log folder there is no notice of the PC's to end.
bool NoticeEnding::EndPcNotices(StepFailure* failure)
{
    const Text endFile = JoinPath(pcLogFolder_, kPcNoticesEndName);
    const HANDLE file = CreateFileW(endFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
               failure->FailWin32(Text(L"telling the notices in every session to end: creating ").Append(endFile),
                                  error);
    }
    wasUp_ = WaitForProcessesOf(taskProgram_) > 0 || wasUp_;
    CloseHandle(file);
    return true;
}

// Takes a lock that a run holds for its whole run, with <take>: at once,
// or, with a run under way, after saying so, waiting as long as Task
// Scheduler lets a run go on.
template <typename TakeLock>
bool WaitForRunUnderWay(TakeLock take, StepFailure* failure)
{
    static_assert(kExecutionTimeLimitMinutes == 5, "the words say 5 minutes");
    if (take(0)) {
        return true;
    }
    Print(Text(L"A run of the task is under way: waiting for it to end, for 5 minutes at the most.\n"));
    return take(kExecutionTimeLimitMinutes * 60 * 1000) ||
           failure->Fail(L"waiting for the run of the task under way, which did not end",
                         HRESULT_FROM_WIN32(ERROR_TIMEOUT));
}

bool NoticeEnding::Apply(StepFailure* failure)
{
    const Text pcLock = JoinPath(pcLogFolder_, kPcRunLockName);
    if (!WaitForRunUnderWay([this](DWORD milliseconds) { return !runLock_.made() || runLock_.Take(milliseconds); },
                            failure) ||
        (!pcLogFolder_.empty() &&
         !WaitForRunUnderWay([&](DWORD milliseconds) { return pcRunLock_.Take(pcLock, milliseconds); }, failure))) {
        return false;
    }
    // Left 0 when no notice answers.
    NoticeStatus(&shown_);
    return TakeDownNotice(&wasUp_, failure) && (pcLogFolder_.empty() || EndPcNotices(failure));
}

// Where this process may not start the notice, the task's next run puts it
// back: the notice is not what set-up must leave as it found it.
bool NoticeEnding::Undo(StepFailure* failure)
{
    return !mayStart_ || PutBackFor(shown_, failure);
}

bool NoticeEnding::PutBackFor(DWORD status, StepFailure* failure)
{
    if (!wasUp_ || status == 0) {
        return true;
    }
    if (!mayStart_) {
        return failure->Fail(L"putting the notice back up from a set-up run as administrator",
                             HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    }
    LRESULT answer = kNoticeNoAnswer;
    if (!PutUpNotice(taskProgram_, status, &answer, nullptr, failure)) {
        Text step(L"putting the notice back up: ");
        failure->step = step.Append(failure->step);
        return false;
    }
    return true;
}
