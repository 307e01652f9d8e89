#include "last_run_result.h"

#include "step_failure.h"
#include "time_text.h"
#include "tool_status.h"

namespace {

constexpr wchar_t kNotKnown[] = L"not known: the Task Scheduler does not say";

// The Task Scheduler's results (Microsoft Learn: Task Scheduler Error and
// Success Constants). Numbers rather than the SDK's names, which not every
// SDK has.
struct SchedulerResult {
    DWORD code;
    const wchar_t* name;
    const wchar_t* words;
    bool ran;  // a run of the task's program ended, and may have left a record
};

constexpr SchedulerResult kSchedulerResults[] = {
    {0x00041300, L"SCHED_S_TASK_READY", L"the task is ready for its next run", false},
    {0x00041301, L"SCHED_S_TASK_RUNNING", L"a run is under way now; its record comes when it ends", false},
    {0x00041302, L"SCHED_S_TASK_DISABLED", L"the task is disabled", false},
    {0x00041303, L"SCHED_S_TASK_HAS_NOT_RUN", L"the task has not run yet", false},
    {0x00041304, L"SCHED_S_TASK_NO_MORE_RUNS", L"no more runs are due", false},
    {0x00041305, L"SCHED_S_TASK_NOT_SCHEDULED", L"the task has no schedule", false},
    {0x00041306, L"SCHED_S_TASK_TERMINATED", L"the last run was ended by someone, not by halvenor-fix", true},
    {0x00041307, L"SCHED_S_TASK_NO_VALID_TRIGGERS", L"the task has no trigger that can start it", false},
    {0x00041308, L"SCHED_S_EVENT_TRIGGER", L"the task runs on events, not at set times", false},
    {0x0004131B, L"SCHED_S_SOME_TRIGGERS_FAILED", L"some of the task's triggers could not be set", false},
    {0x0004131C, L"SCHED_S_BATCH_LOGON_PROBLEM", L"the task may not start: batch logon is not allowed", false},
    {0x00041325, L"SCHED_S_TASK_QUEUED", L"the Task Scheduler has asked the task to run", false},
    {0x8004130A, L"SCHED_E_TASK_NOT_READY", L"the Task Scheduler could not start it: the task is not ready", false},
    {0x8004130D, L"SCHED_E_CANNOT_OPEN_TASK", L"the Task Scheduler could not open the task", false},
    {0x8004130E, L"SCHED_E_INVALID_TASK", L"the Task Scheduler holds the task as invalid", false},
    {0x8004130F, L"SCHED_E_ACCOUNT_INFORMATION_NOT_SET",
     L"the Task Scheduler could not start it: it has no account information for the task", false},
    {0x80041310, L"SCHED_E_ACCOUNT_NAME_NOT_FOUND", L"the Task Scheduler could not find the task's account", false},
    {0x80041315, L"SCHED_E_SERVICE_NOT_RUNNING", L"the Task Scheduler service is not running", false},
    {0x8004131E, L"SCHED_E_PAST_END_BOUNDARY", L"the task cannot start after its trigger's end", false},
    {0x8004131F, L"SCHED_E_ALREADY_RUNNING", L"the Task Scheduler did not start it: a run was already under way",
     false},
    {0x80041320, L"SCHED_E_USER_NOT_LOGGED_ON", L"the Task Scheduler did not start it: you were not signed in", false},
    {0x80041321, L"SCHED_E_INVALID_TASK_HASH", L"the Task Scheduler holds the task as changed or damaged", false},
    {0x80041322, L"SCHED_E_SERVICE_NOT_AVAILABLE", L"the Task Scheduler service was not available", false},
    {0x80041323, L"SCHED_E_SERVICE_TOO_BUSY", L"the Task Scheduler service was too busy to start it", false},
    {0x80041324, L"SCHED_E_TASK_ATTEMPTED",
     L"the Task Scheduler did not start it: one of the task's conditions kept it from running", false},
    {0x80041326, L"SCHED_E_TASK_DISABLED", L"the Task Scheduler did not start it: the task is disabled", false},
    {0x80041328, L"SCHED_E_START_ON_DEMAND", L"the task does not allow a start by hand", false},
    // Not the Task Scheduler's, but what it shows for a task's program that
    // Windows ended when the user signed out or it shut down: NTSTATUS
    // STATUS_CONTROL_C_EXIT (MS-ERREF 2.3.1), which has no message text of
    // its own.
    {0xC000013A, L"STATUS_CONTROL_C_EXIT",
     L"the last run was ended from outside before it was done, as Windows ends a task's program when you "
     L"sign out or it shuts down or restarts",
     true},
    // Win32 errors as HRESULTs that the Task Scheduler gives for a program
    // it could not start (System Error Codes 0-499, with Windows' words): the
    // program never ran, and set-up puts it back.
    {0x80070002, L"ERROR_FILE_NOT_FOUND",
     L"the Task Scheduler could not start the task's program (\"The system cannot find the file specified\"): "
     L"it is missing. Run halvenor-fix-setup.exe again to put it back",
     false},
    {0x80070005, L"E_ACCESSDENIED",
     L"the Task Scheduler could not start the task's program (\"Access is denied\"). Run "
     L"halvenor-fix-setup.exe again",
     false},
    // A Win32 error as an HRESULT: ERROR_REQUEST_REFUSED, 4320 (System Error
    // Codes, 4000-5999). The Task Scheduler gives it for a start it refused
    // (public reports: a run still under way, a condition not met).
    {0x800710E0, L"ERROR_REQUEST_REFUSED",
     L"the Task Scheduler refused to start it (\"The operator or administrator has refused the request\"), "
     L"as it does while a run is still under way or one of the task's conditions is not met",
     false},
};

const SchedulerResult* FindSchedulerResult(DWORD result)
{
    for (const SchedulerResult& known : kSchedulerResults) {
        if (known.code == result) {
            return &known;
        }
    }
    return nullptr;
}

// Whether the run that gave <result> was a run of the task's program that
// ended: so for its own statuses and for any number it may have crashed
// with, not for a run still under way, a start the Task Scheduler refused,
// or a state it reports.
bool ProgramRan(DWORD result)
{
    const SchedulerResult* known = FindSchedulerResult(result);
    return known == nullptr || known->ran;
}

}  // namespace

Text DescribeLastRunResult(DWORD result)
{
    if (IsListedStatus(result)) {
        return DescribeTaskStatus(result);
    }
    Text text(L"0x");
    text.AppendHex(result);
    if (const SchedulerResult* known = FindSchedulerResult(result)) {
        return text.Append(L" (").Append(known->name).Append(L"): ").Append(known->words).Append(L'.');
    }
    text.Append(L": a result halvenor-fix does not know; neither halvenor-fix.exe nor halvenor-fix-task.exe "
                L"gives it of its own");
    const Text system = SystemText(static_cast<HRESULT>(result));
    if (!system.empty()) {
        text.Append(L". Windows' text for it: ").Append(system);
    }
    return text;
}

bool LastRunLeftNoRecord(const TaskState& state, const Text& lastRecord)
{
    if (state.neverRun || !state.lastRunKnown || (state.lastResultKnown && !ProgramRan(state.lastResult))) {
        return false;
    }
    FILETIME lastRun;
    if (!LocalTimeToUtc(state.lastRun, &lastRun)) {
        return false;
    }
    if (lastRecord.empty()) {
        return true;
    }
    FILETIME recordStart;
    if (!ParseTimeWithOffset(lastRecord, &recordStart)) {
        return false;
    }
    // Both are whole seconds; the Task Scheduler starts the program a moment
    // before the program reads the time.
    constexpr ULONGLONG kMargin = 2ULL * 10000000ULL;
    return FileTimeTicks(lastRun) > FileTimeTicks(recordStart) + kMargin;
}

Text DescribeLastRun(const TaskState& state, const Text& lastRecord)
{
    Text text(L"  Last run: ");
    if (state.neverRun) {
        text.Append(L"none yet");
    } else if (!state.lastRunKnown) {
        text.Append(kNotKnown);
    } else {
        text.Append(FormatDateTime(state.lastRun)).Append(L", local time");
    }
    text.Append(L"\n  Last result: ");
    if (state.neverRun) {
        text.Append(L"none yet");
    } else if (!state.lastResultKnown) {
        text.Append(kNotKnown);
    } else {
        text.Append(DescribeLastRunResult(state.lastResult));
    }
    if (LastRunLeftNoRecord(state, lastRecord)) {
        text.Append(L"\n  That run left no record in the log: it could not write it, or it was ended before it "
                    L"could.");
        if (!lastRecord.empty()) {
            text.Append(L"\n  The log's last record is from an earlier run.");
        }
    }
    return text;
}

Text DescribeLogRecords(const TaskState* state, const Text& lastRecord)
{
    if (!lastRecord.empty()) {
        Text text(L"  Its last record:\n");
        AppendEachLine(&text, lastRecord, L"    ", L"\n");
        return text;
    }
    // "Has not run" only where the Task Scheduler says so.
    if (state != nullptr && state->neverRun) {
        return Text(L"  It holds no record yet: the task has not run since it was set up.\n");
    }
    return Text(L"  It holds no record yet.\n");
}
