#include "notice_ending.h"

#include "console.h"
#include "elevation.h"
#include "paths.h"
#include "protected_folder.h"
#include "standing_notice_link.h"
#include "task_definition.h"

#include <tlhelp32.h>

namespace {

// The processes of the PC's halvenor-fix-task.exe, opened to be waited for
// and ended, and closed when this goes.
struct TaskProcesses {
    HANDLE each[64];
    DWORD count = 0;

    TaskProcesses() = default;
    TaskProcesses(const TaskProcesses&) = delete;
    TaskProcesses& operator=(const TaskProcesses&) = delete;
    ~TaskProcesses()
    {
        for (DWORD i = 0; i < count; ++i) {
            CloseHandle(each[i]);
        }
    }
};

// Opens the processes of <taskProgram>, at most as many as <processes>
// holds. Other users' processes open to an administrator through the debug
// privilege, which the token holds disabled.
void OpenProcessesOf(const Text& taskProgram, TaskProcesses* processes)
{
    const EnabledPrivilege debug(SE_DEBUG_NAME);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && processes->count < ARRAYSIZE(processes->each);
         more = Process32NextW(snapshot, &entry)) {
        if (CompareStringOrdinal(entry.szExeFile, -1, kTaskProgramName, -1, TRUE) != CSTR_EQUAL) {
            continue;
        }
        const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                           entry.th32ProcessID);
        if (process == nullptr) {
            continue;
        }
        wchar_t image[MAX_PATH * 2];
        DWORD size = ARRAYSIZE(image);
        if (QueryFullProcessImageNameW(process, 0, image, &size) &&
            CompareStringOrdinal(image, -1, taskProgram.c_str(), -1, TRUE) == CSTR_EQUAL) {
            processes->each[processes->count++] = process;
        } else {
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
}

// Waits for <processes> to end, and ends those still there at the deadline,
// as a notice that does not end when told is ended.
void WaitForOrEnd(const TaskProcesses& processes)
{
    const ULONGLONG deadline = GetTickCount64() + 2 * kNoticeEndMostMilliseconds;
    for (DWORD i = 0; i < processes.count; ++i) {
        const ULONGLONG now = GetTickCount64();
        if (WaitForSingleObject(processes.each[i], now < deadline ? static_cast<DWORD>(deadline - now) : 0) ==
            WAIT_TIMEOUT) {
            TerminateProcess(processes.each[i], ERROR_TIMEOUT);
            WaitForSingleObject(processes.each[i], kNoticeEndMostMilliseconds);
        }
    }
}

}  // namespace

// The file that tells the PC's notices to end goes when its handle closes,
// however set-up ends, so that a notice put up later stays; a run as the
// system deletes one that a set-up cut off by a power loss left. It is made
// anew in the folder held as set-up's, after one left before is deleted
// once judged set-up's, and owned by the Administrators group.
bool NoticeEnding::EndPcNotices(const HeldFolder& folder, StepFailure* failure)
{
    // The notices are found first: told, they end at once.
    TaskProcesses processes;
    OpenProcessesOf(taskProgram_, &processes);
    const Text endFile = JoinPath(folder.path(), kPcNoticesEndName);
    const SecurityFromText owner(kSetUpOwnerSecurity);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, owner.get(), FALSE};
    Place place = Place::kSetUps;
    DWORD error = ERROR_SUCCESS;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (folder.DeleteFile(kPcNoticesEndName, &place, &error)) {
        file = OpenJudgedFile(endFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                              FILE_FLAG_DELETE_ON_CLOSE, &attributes, &place, &error);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return failure->FailWin32(Text(L"telling the notices in every session to end: making ").Append(endFile),
                                  error);
    }
    WaitForOrEnd(processes);
    wasUp_ = processes.count > 0 || wasUp_;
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
    // The PC's log folder takes part only as the folder a set-up made, held
    // while this step works in it: never a link, never another user's, never
    // one that lets others change what is in it (HeldFolder), since set-up
    // writes in it with an administrator's rights. Any other is no set-up's,
    // and no run or notice uses it; the log folder's own step deals with it.
    HeldFolder pcFolder;
    StepFailure notTheSetUps;
    const bool pc = !pcLogFolder_.empty() && pcFolder.Hold(pcLogFolder_, FolderKind::kPcLog, &notTheSetUps);
    bool done =
        WaitForRunUnderWay([this](DWORD milliseconds) { return !runLock_.made() || runLock_.Take(milliseconds); },
                           failure) &&
        (!pc || WaitForRunUnderWay(
                    [&](DWORD milliseconds) {
                        Place lockFile = Place::kSetUps;
                        return pcRunLock_.Take(pcFolder, milliseconds, &lockFile) != PcRunLock::Taken::kByOther;
                    },
                    failure));
    if (done) {
        // Left 0 when no notice answers.
        NoticeStatus(&shown_);
        done = TakeDownNotice(&wasUp_, failure) && (!pc || EndPcNotices(pcFolder, failure));
    }
    return done;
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
