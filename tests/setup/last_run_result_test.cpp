// What /status makes of the task's Last Run Result: the statuses of
// halvenor-fix-task.exe in the log's words, the Task Scheduler's own
// results by name and never as the tool's exit status, any other number as
// a code halvenor-fix does not know; and whether the last run left a
// record, from its time and the log's last record.
#include "last_run_result.h"
#include "time_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ResultCase {
    const char* name;
    DWORD result;
    const wchar_t* words;  // must appear
};

class LastRunResultTest : public testing::TestWithParam<ResultCase> {};

TEST_P(LastRunResultTest, SaysWhatItMeans)
{
    const std::wstring text = DescribeLastRunResult(GetParam().result).c_str();
    EXPECT_NE(std::wstring::npos, text.find(GetParam().words)) << text;
    if (GetParam().result > 3 && GetParam().result < 0x20000000) {
        EXPECT_EQ(std::wstring::npos, text.find(L"halvenor-fix.exe ended with")) << "put down to the tool: " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Results, LastRunResultTest,
    testing::Values(
        ResultCase{"Fixed", 0, L"exit status 0: both bits are set. The card is fixed."},
        ResultCase{"NotFound", 1, L"exit status 1: it did not reach the card's I2C access"},
        ResultCase{"TransferFailed", 3, L"exit status 3: a register read or write failed."},
        ResultCase{"ComFailed", 0xFFFFFFFF, L"exit status -1: COM"},
        ResultCase{"CouldNotStart", 0x20000001, L"could not start halvenor-fix.exe (0x20000001)"},
        ResultCase{"EndedAtTheLimit", 0x20000002, L"had not ended after 60 seconds"},
        ResultCase{"OutOfMemory", 0x20000003, L"ran out of memory (0x20000003)"},
        ResultCase{"Running", 0x00041301, L"0x00041301 (SCHED_S_TASK_RUNNING): a run is under way now"},
        ResultCase{"Terminated", 0x00041306,
                   L"0x00041306 (SCHED_S_TASK_TERMINATED): the last run was ended by someone, not by halvenor-fix"},
        ResultCase{"HasNotRun", 0x00041303, L"(SCHED_S_TASK_HAS_NOT_RUN): the task has not run yet"},
        ResultCase{"Queued", 0x00041325, L"(SCHED_S_TASK_QUEUED)"},
        ResultCase{"AlreadyRunning", 0x8004131F, L"0x8004131F (SCHED_E_ALREADY_RUNNING): the Task Scheduler did not"},
        ResultCase{"NotLoggedOn", 0x80041320, L"(SCHED_E_USER_NOT_LOGGED_ON)"},
        ResultCase{"Attempted", 0x80041324, L"(SCHED_E_TASK_ATTEMPTED)"},
        ResultCase{"ServiceNotRunning", 0x80041315, L"(SCHED_E_SERVICE_NOT_RUNNING)"},
        ResultCase{"Disabled", 0x80041326, L"(SCHED_E_TASK_DISABLED)"},
        ResultCase{"OldTimeout", 1460, L"0x000005B4: a result halvenor-fix does not know"},
        ResultCase{"Two", 2, L"0x00000002: a result halvenor-fix does not know"},
        ResultCase{"ProgramMissing", 0x80070002,
                   L"0x80070002 (ERROR_FILE_NOT_FOUND): the Task Scheduler could not start the task's program (\"The "
                   L"system cannot find the file specified\"): it is missing. Run halvenor-fix-setup.exe again"},
        ResultCase{"ProgramRefused", 0x80070005,
                   L"0x80070005 (E_ACCESSDENIED): the Task Scheduler could not start the task's program (\"Access is "
                   L"denied\"). Run halvenor-fix-setup.exe again"},
        ResultCase{"Crash", 0xC0000005, L"0xC0000005: a result halvenor-fix does not know"},
        ResultCase{"EndedAtSignOut", 0xC000013A,
                   L"0xC000013A (STATUS_CONTROL_C_EXIT): the last run was ended from outside before it was done, as "
                   L"Windows ends a task's program when you sign out"},
        ResultCase{"Refused", 0x800710E0,
                   L"0x800710E0 (ERROR_REQUEST_REFUSED): the Task Scheduler refused to start it"}),
    [](const testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

// <seconds> after <base>.
FILETIME After(const FILETIME& base, long long seconds)
{
    ULARGE_INTEGER ticks;
    ticks.LowPart = base.dwLowDateTime;
    ticks.HighPart = base.dwHighDateTime;
    ticks.QuadPart += seconds * 10000000LL;
    return FILETIME{ticks.LowPart, ticks.HighPart};
}

// This PC's local time <seconds> after <base>, as the Task Scheduler gives
// a last run.
SYSTEMTIME LocalAt(const FILETIME& base, long long seconds)
{
    const FILETIME utc = After(base, seconds);
    SYSTEMTIME universal;
    SYSTEMTIME local;
    FileTimeToSystemTime(&utc, &universal);
    SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
    return local;
}

// The start of the record of a run that began <seconds> after <base>.
Text HeaderAt(const FILETIME& base, long long seconds)
{
    Text header = LocalTimeWithOffset(After(base, seconds));
    return header.Append(L"  halvenor-fix-task 1.2.0\r\n  Try 1, at +0 s:");
}

// The Task Scheduler's state of a task that last ran <lastRunAt> seconds
// after <base>, with <lastResult>; neither known without <known>.
TaskState StateOfARun(const FILETIME& base, bool known, long long lastRunAt, DWORD lastResult)
{
    TaskState state;
    state.lastRunKnown = known;
    state.lastRun = LocalAt(base, lastRunAt);
    state.lastResultKnown = known;
    state.lastResult = lastResult;
    return state;
}

struct RecordCase {
    const char* name;
    bool lastRunKnown;
    DWORD lastResult;
    long long lastRunAt;  // seconds after the record's run began; ignored without a record
    bool record;
    bool leftNoRecord;
};

class LastRunRecordTest : public testing::TestWithParam<RecordCase> {};

TEST_P(LastRunRecordTest, ComparesTheRunWithTheLastRecord)
{
    const RecordCase& c = GetParam();
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const TaskState state = StateOfARun(now, c.lastRunKnown, c.lastRunAt, c.lastResult);
    EXPECT_EQ(c.leftNoRecord, LastRunLeftNoRecord(state, c.record ? HeaderAt(now, 0) : Text()));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LastRunRecordTest,
    testing::Values(RecordCase{"ItsOwnRecord", true, 0, -1, true, false},
                    RecordCase{"ASecondLater", true, 0, 1, true, false},
                    RecordCase{"ALaterRunWithout", true, 1, 120, true, true},
                    RecordCase{"ARunAndNoLogAtAll", true, 0, 0, false, true},
                    RecordCase{"StillRunning", true, 0x00041301, 120, true, false},
                    RecordCase{"TimeNotKnown", false, 0, 120, true, false},
                    // A start the Task Scheduler refused ran nothing that
                    // could have left a record, whenever it is dated.
                    RecordCase{"ARefusedStart", true, 0x800710E0, 120, true, false},
                    RecordCase{"AStartWhileOneRan", true, 0x8004131F, 120, true, false},
                    RecordCase{"ARefusedFirstStart", true, 0x800710E0, 0, false, false},
                    RecordCase{"ProgramMissing", true, 0x80070002, 120, true, false},
                    RecordCase{"ProgramRefused", true, 0x80070005, 120, false, false},
                    // Ended at sign-out, or crashed: it ran.
                    RecordCase{"EndedAtSignOut", true, 0xC000013A, 120, true, true},
                    RecordCase{"Crashed", true, 0xC0000005, 120, true, true}),
    [](const testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

// /status's lines for the task and the log, taken together, never say two
// things that cannot both be true: "has not run" only where the Task
// Scheduler says so, and never beside "left no record".
struct StatusCase {
    const char* name;
    bool neverRun;
    bool lastRunKnown;
    DWORD lastResult;
    bool record;
    std::vector<const wchar_t*> says;
    std::vector<const wchar_t*> never;
};

void PrintTo(const StatusCase& c, std::ostream* out)
{
    *out << c.name;
}

class StatusWordsTest : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusWordsTest, SayNothingThatContradicts)
{
    const StatusCase& c = GetParam();
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    TaskState state = StateOfARun(now, c.lastRunKnown, 120, c.lastResult);
    state.neverRun = c.neverRun;
    const Text record = c.record ? HeaderAt(now, 0) : Text();
    Text words = DescribeLastRun(state, record);
    words.Append(L"\n").Append(DescribeLogRecords(&state, record));
    const std::wstring text = words.c_str();
    for (const wchar_t* said : c.says) {
        EXPECT_NE(std::wstring::npos, text.find(said)) << "does not say '" << said << "':\n" << text;
    }
    for (const wchar_t* unsaid : c.never) {
        EXPECT_EQ(std::wstring::npos, text.find(unsaid)) << "says '" << unsaid << "':\n" << text;
    }
}

constexpr const wchar_t* kHasNotRun = L"has not run";
constexpr const wchar_t* kLeftNoRecord = L"left no record";
constexpr const wchar_t* kEarlierRecord = L"The log's last record is from an earlier run.";

INSTANTIATE_TEST_SUITE_P(
    Screens, StatusWordsTest,
    testing::Values(
        StatusCase{"NeverRun", true, false, 0x00041303, false,
                   {L"Last run: none yet", L"It holds no record yet: the task has not run since it was set up."},
                   {kLeftNoRecord}},
        StatusCase{"ARunReportedAndNoRecord", false, true, 1, false,
                   {L"That run left no record in the log", L"It holds no record yet."},
                   {kHasNotRun, kEarlierRecord}},
        StatusCase{"ARunReportedAfterTheLastRecord", false, true, 1, true,
                   {L"That run left no record in the log", kEarlierRecord, L"Its last record:"}, {kHasNotRun}},
        StatusCase{"ARefusedStartAndNoRecord", false, true, 0x800710E0, false,
                   {L"refused to start it", L"It holds no record yet."}, {kHasNotRun, kLeftNoRecord}},
        StatusCase{"NothingKnownAndNoRecord", false, false, 0, false, {L"not known", L"It holds no record yet."},
                   {kHasNotRun, kLeftNoRecord}}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST(TimeTextTest, ReadsBackWhatItWrites)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FILETIME read;
    ASSERT_TRUE(ParseTimeWithOffset(LocalTimeWithOffset(now), &read));
    EXPECT_LT(FileTimeTicks(now) - FileTimeTicks(read), 10000000ULL) << "read back other than written, past the second";
    for (const wchar_t* broken : {L"", L"2026-12-13 00:12:05", L"2026-12-13 00:12:05 01:00", L"2026-1x-13 00:12:05 +01:00"}) {
        EXPECT_FALSE(ParseTimeWithOffset(broken, &read)) << broken;
    }
    ASSERT_TRUE(ParseTimeWithOffset(L"2026-12-13 01:00:00 +01:00  run", &read));
    FILETIME same;
    ASSERT_TRUE(ParseTimeWithOffset(L"2026-12-12 22:30:00 -01:30", &same));
    EXPECT_EQ(FileTimeTicks(read), FileTimeTicks(same));
}

}  // namespace
