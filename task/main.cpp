// halvenor-fix-task.exe: what the task starts at each logon and after each
// wake. A Windows program with no window, it runs halvenor-fix.exe from its
// own folder without a console, tries again where a person would, keeps a
// notice up for the owner while the card is not fixed, adds one record
// of the run to the user's log, and ends with the last try's exit status, so
// that the task's Last Run Result keeps its meaning. Run as the system, by
// the task for all users, it keeps the PC's log instead and tells the
// people signed in through their own sessions (session_notices.h). It takes
// no arguments. With /notice it is instead the notice that stays in the
// notification area while the card is not fixed (see notice_process.h),
// which runs start; with /tell <status>, a session's part of a run as the
// system, which gives this session's notice that outcome.
#include "notice_process.h"
#include "notice_words.h"
#include "notification_setting.h"
#include "own_task.h"
#include "owner_notice.h"
#include "paths.h"
#include "run_log.h"
#include "run_record.h"
#include "run_start.h"
#include "session_notices.h"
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

// What becomes of this session's notice after a run that ended with
// <status>: a good run takes away the one that is up; any other puts one
// up, or gives the one that is up its newer outcome, unless the user said
// not to. <line> says what was done, for the record.
SessionAnswer UpdateNotice(DWORD status, Text* line)
{
    StepFailure failure;
    if (status == 0) {
        bool wasUp = false;
        if (!TakeDownNotice(&wasUp, &failure)) {
            *line = Text(L"The notice of an earlier run could not be taken away: ");
            line->Append(failure.Describe()).Append(L'.');
            return kSessionNotTold;
        }
        *line = Text(wasUp ? L"The notice of an earlier run was taken away." : L"");
        return wasUp ? kSessionTold : kSessionNothingUp;
    }
    Notice notice;
    if (!NoticeFor(status, &notice)) {
        return kSessionNothingUp;
    }
    if (!NotificationsOn()) {
        *line = Text(L"You were not notified: notifications are off (halvenor-fix-setup.exe /notify on).");
        return kSessionNotifyOff;
    }
    Text self;
    LRESULT answer = kNoticeNoAnswer;
    NoticeStart start;
    const bool told = ModulePath(&self, &failure) && PutUpNotice(self, status, &answer, &start, &failure);
    *line = NoticeRecordLine(told, answer, failure);
    if (start.started) {
        line->Append(L"\n").Append(NoticeJobLine(start));
    }
    return told ? kSessionTold : kSessionNotTold;
}

// The real tool beside this program, real pauses, and the owner's notice.
class ToolTries final : public TryWorld {
public:
    explicit ToolTries(Scope scope) : scope_(scope)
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
    // The system has no desktop: the people signed in are told in their
    // own sessions, each by a process of their own.
    Text TellNotice(DWORD status) override
    {
        if (scope_ == Scope::kAllUsers) {
            WindowsSessions sessions;
            return TellSessions(&sessions, status);
        }
        Text line;
        UpdateNotice(status, &line);
        return line;
    }

private:
    Scope scope_;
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
    DWORD toldStatus = 0;
    if (ReadTellStatus(commandLine, &toldStatus)) {
        Text ignored;
        return static_cast<int>(UpdateNotice(toldStatus, &ignored));
    }
    EndStartFeedback();
    FILETIME start;
    GetSystemTimeAsFileTime(&start);

    const Scope scope = RunsAsSystem() ? Scope::kAllUsers : Scope::kThisUser;
    Text folder;
    Text log;
    StepFailure notThere;
    const bool located = LocateLog(&folder, &log, &notThere, scope);
    RunStart run(scope);
    run.Take(folder, log, located, notThere);
    StepFailure unkept;
    if (run.underWay()) {
        Bytes record;
        FormatUnderWayRecord(start, &record);
        if (!run.KeepRecord(record, &unkept)) {
            TraceFailure(unkept);
        }
        return static_cast<int>(kTaskAnotherRunUnderWay);
    }

    ToolTries world(scope);
    Tries tries;
    RunTries(&world, &SystemClock(), kShippedPauses, &tries);

    Text lines(run.lockLine());
    lines.Append(lines.empty() ? L"" : L"\n").Append(tries.noticeLine);
    Bytes record;
    FormatRecord(start, tries, lines, &record);
    if (!run.KeepRecord(record, &unkept)) {
        TraceFailure(unkept);
    }
    return static_cast<int>(tries.status());
}
