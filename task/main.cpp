// halvenor-fix-task.exe: what the task starts at each logon and after each
// wake. A Windows program with no window, it runs halvenor-fix.exe from its
// own folder without a console, adds what that run said to the user's log,
// and ends with the tool's exit status, so that the task's Last Run Result
// keeps its meaning. It takes no arguments.
#include "captured_run.h"
#include "paths.h"
#include "run_log.h"
#include "run_record.h"
#include "tool_status.h"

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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // No dialog for a missing disk or a crash: nobody may be there to close
    // it. halvenor-fix.exe inherits this.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    FILETIME start;
    GetSystemTimeAsFileTime(&start);

    CapturedRun run;
    Text self;
    if (ModulePath(&self, &run.startFailure)) {
        const Text folder = FolderOf(self);
        RunCaptured(JoinPath(folder, kToolName), folder, kToolTimeLimitSeconds * 1000, &run);
    }
    const DWORD status = run.started ? run.exitStatus : kTaskCouldNotStartTool;

    Bytes record;
    FormatRecord(start, run, status, &record);
    Text logFolder;
    Text log;
    StepFailure failure;
    // The card is fixed or not whatever becomes of the record.
    if (!LocateLog(&logFolder, &log, &failure) || !AppendToLog(logFolder, log, record, &failure)) {
        TraceFailure(failure);
    }
    return static_cast<int>(status);
}
