// halvenor-fix-task.exe: what the task starts at each logon and after each
// wake. A Windows program with no window, it runs halvenor-fix.exe from its
// own folder without a console, tries again where a person would, keeps a
// notice up for the owner while the card is not fixed, adds one record
// of the run to the user's log, and ends with the last try's exit status, so
// that the task's Last Run Result keeps its meaning. It takes no arguments.
// With /notice it is instead the notice that stays in the notification area
// while the card is not fixed (see notice_process.h), which runs start.
#include "notice_process.h"
#include "notice_words.h"
#include "notification_setting.h"
#include "own_task.h"
#include "owner_notice.h"
#include "paths.h"
#include "protected_folder.h"
#include "run_lock.h"
#include "run_log.h"
#include "run_record.h"
#include "standing_notice_link.h"
#include "tool_status.h"
#include "tries.h"

#include <windows.h>

namespace {

constexpr wchar_t kToolName[] = L"halvenor-fix.exe";

// A failure to keep the record can be said nowhere but here.
void TraceFailure(const StepFailure& failure)
{
    Text text(L"halvenor-fix-task: ");
    text.Append(failure.Describe()).Append(L"\n");
    OutputDebugStringW(text.c_str());
}

// The busy cursor that Windows may show while a program starts goes at the
// program's first GetMessage; this one has no window to show, so it asks
// at once. PeekMessage gives the thread its message queue first.
void EndStartFeedback()
{
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    if (PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0)) {
        GetMessageW(&message, nullptr, 0, 0);
    }
}

// True when this run is the system's: the task for all users. Anyone else
// who runs this program, from either set-up's folder, is a user, whose run
// never writes the PC's log (users may only read it).
bool RunsAsSystem()
{
    UserAccount user;
    StepFailure ignored;
    return FindCurrentUser(&user, &ignored) && IsSystemAccount(user);
}

// Adds <record> to the log: the PC's for a run as the system, the user's
// own for any other. The card is fixed or not whatever becomes of the
// record.
void KeepRecord(const Bytes& record)
{
    Text logFolder;
    Text log;
    StepFailure failure;
    const Scope scope = RunsAsSystem() ? Scope::kAllUsers : Scope::kThisUser;
    // The PC's folder is checked, and held so that it stays the folder
    // checked, until the record is written: never a link, never another
    // user's, and never made here with the rights %ProgramData% would give.
    HANDLE held = INVALID_HANDLE_VALUE;
    const bool written = LocateLog(&logFolder, &log, &failure, scope) &&
                         (scope == Scope::kThisUser || HoldPcFolder(logFolder, &held, &failure)) &&
                         AppendToLog(logFolder, log, record, &failure);
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }
    if (!written) {
        TraceFailure(failure);
    }
}

// What becomes of the owner's notice after a run that ended with <status>:
// a good run takes away the one that is up; any other puts one up, or
// gives the one that is up its newer outcome, unless the owner said not to.
// The record line says what was done.
Text UpdateNotice(DWORD status)
{
    StepFailure failure;
    if (status == 0) {
        bool wasUp = false;
        if (!TakeDownNotice(&wasUp, &failure)) {
            Text line(L"The notice of an earlier run could not be taken away: ");
            return line.Append(failure.Describe()).Append(L'.');
        }
        return Text(wasUp ? L"The notice of an earlier run was taken away." : L"");
    }
    Notice notice;
    if (!NoticeFor(status, &notice)) {
        return Text();
    }
    // The system has no desktop of its own, and a notice started from it
    // would run as the system on the desktop of whoever is signed in.
    if (RunsAsSystem()) {
        return Text(L"Nobody was notified: this run is the system's, which has no desktop to show a notice on.");
    }
    if (!NotificationsOn()) {
        return Text(L"You were not notified: notifications are off (halvenor-fix-setup.exe /notify on).");
    }
    Text self;
    LRESULT answer = kNoticeNoAnswer;
    NoticeStart start;
    const bool told = ModulePath(&self, &failure) && PutUpNotice(self, status, &answer, &start, &failure);
    Text lines = NoticeRecordLine(told, answer, failure);
    if (start.started) {
        lines.Append(L"\n").Append(NoticeJobLine(start));
    }
    return lines;
}

// The real tool beside this program, real pauses, and the owner's notice.
class ToolTries final : public TryWorld {
public:
    ToolTries()
    {
        Text self;
        if (ModulePath(&self, &noTool_)) {
            folder_ = FolderOf(self);
            tool_ = JoinPath(folder_, kToolName);
        }
    }

    void RunTool(CapturedRun* run) override
    {
        if (tool_.empty()) {
            run->startFailure = noTool_;
            return;
        }
        RunCaptured(tool_, folder_, kToolTimeLimitSeconds * 1000, SystemClock(), run);
    }
    // Windows' waits leave out time asleep, as the clock does.
    void Pause(DWORD milliseconds) override { Sleep(milliseconds); }
    Text TellNotice(DWORD status) override { return UpdateNotice(status); }

private:
    Text folder_;
    Text tool_;
    StepFailure noTool_;  // why there is no tool to run, when tool_ is empty
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    SetOutOfMemoryStatus(kTaskOutOfMemory);
    // No dialog for a missing disk or a crash: nobody may be there to close
    // it. halvenor-fix.exe inherits this.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (lstrcmpiW(commandLine, kNoticeArgument) == 0) {
        return RunNoticeProcess();
    }
    EndStartFeedback();
    FILETIME start;
    GetSystemTimeAsFileTime(&start);

    // However this run was started (the task, Try again now where Task
    // Scheduler cannot run the task, a prompt), one that finds another
    // under way, or set-up at work, runs nothing: the run under way reaches
    // the card and tells its outcome, and a second tool beside it would only
    // read and write the same registers at the same time.
    RunLock runLock;
    PcRunLock pcRunLock;
    Text pcLogFolder;
    Text pcLog;
    StepFailure noPcLog;
    const bool pcLocated = LocateLog(&pcLogFolder, &pcLog, &noPcLog, Scope::kAllUsers);
    if (runLock.refused() || (runLock.made() && !runLock.Take(0)) ||
        (pcLocated && !pcRunLock.Take(JoinPath(pcLogFolder, kPcRunLockName)))) {
        Bytes record;
        FormatUnderWayRecord(start, &record);
        KeepRecord(record);
        return static_cast<int>(kTaskAnotherRunUnderWay);
    }

    ToolTries world;
    Tries tries;
    RunTries(&world, &SystemClock(), kShippedPauses, &tries);

    Bytes record;
    FormatRecord(start, tries, tries.noticeLine, &record);
    KeepRecord(record);
    return static_cast<int>(tries.status());
}
