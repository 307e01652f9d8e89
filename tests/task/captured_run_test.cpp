// halvenor-fix.exe as the task's program runs it, with a program standing in
// for it: with no console, the normal heap and no busy cursor; its output
// and its debugger writes are caught, from its ANSI code page; a program that
// does not end within the limit is ended with 0x20000002, and the limit is
// time awake, which a sleep does not use up; exceptions other than the
// loader's breakpoint are passed on to it; output beyond a pipe's size does
// not hold it up; a program that is not there is said to be missing.
#include "captured_run.h"
#include "tool_status.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    const char* mode;
    DWORD limitMilliseconds;
    DWORD exitStatus;
    bool endedAfterLimit;
    const wchar_t* output;  // contained in what it printed
    const wchar_t* trace;   // contained in its debugger output
    bool outputCut;
};

class CapturedRunTest : public testing::TestWithParam<Case> {};

TEST_P(CapturedRunTest, CatchesWhatItSaysAndHowItEnds)
{
    const Case& c = GetParam();
    SetEnvironmentVariableA("HALVENOR_TEST_PROGRAM", c.mode);
    const std::wstring program = TestProgramPath();
    const std::wstring folder = program.substr(0, program.rfind(L'\\'));
    CapturedRun run;
    const ULONGLONG start = GetTickCount64();
    RunCaptured(program.c_str(), folder.c_str(), c.limitMilliseconds, SystemClock(), &run);
    const ULONGLONG took = GetTickCount64() - start;
    SetEnvironmentVariableA("HALVENOR_TEST_PROGRAM", nullptr);

    ASSERT_TRUE(run.started) << std::wstring(run.startFailure.Describe().c_str());
    EXPECT_EQ(c.exitStatus, run.exitStatus) << std::hex << run.exitStatus;
    EXPECT_EQ(c.endedAfterLimit, run.endedAfterLimit);
    EXPECT_LT(took, c.limitMilliseconds + 10 * 1000u);
    const std::wstring output = run.output.c_str();
    const std::wstring trace = run.trace.c_str();
    EXPECT_NE(std::wstring::npos, output.find(c.output)) << output.substr(0, 200);
    EXPECT_NE(std::wstring::npos, trace.find(c.trace)) << trace;
    EXPECT_EQ(c.outputCut, run.outputCut);
    EXPECT_LE(run.output.size(), kMostCaptured);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CapturedRunTest,
    testing::Values(
        Case{"PrintsAndTraces", "print", 30000, 3, false, L"TSSTATEM = 40\r\ncaf\u00e9\r\n", L"narrow trace\nwide trace\n",
             false},
        // Its limit leaves a slow PC, the emulated one among them, time to
        // start it and have it print before it stalls.
        Case{"StallsPastTheLimit", "stall", 10000, kTaskEndedToolAtLimit, true, L"stalling", L"stalling", false},
        Case{"CrashIsPassedOn", "crash", 30000, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), false, L"", L"",
             false},
        Case{"ItsOwnBreakpointIsPassedOn", "breakpoint", 30000, static_cast<DWORD>(EXCEPTION_BREAKPOINT), false,
             L"", L"", false},
        Case{"FloodIsCutNotStuck", "flood", 30000, 0, false, L"line 00000 of the flood", L"", true},
        // As by hand: the normal heap, and no busy cursor.
        Case{"NoDebugHeapNoBusyCursor", "how-started", 30000, 0, false,
             L"_NO_DEBUG_HEAP: 1\r\nbusy cursor: off\r\n", L"", false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A clock on which the PC sleeps through 99 hundredths of all time: time
// awake goes at a hundredth of the speed of Windows' own, so that the limit
// of a second and a half awake outlasts a slow start of the program on a
// busy or emulated PC.
class MostlyAsleepClock final : public Clock {
public:
    ULONGLONG AwakeMilliseconds() override { return start_ + Passed() / 100; }
    ULONGLONG AsleepMilliseconds() override { return Passed() - Passed() / 100; }

private:
    ULONGLONG Passed() { return SystemClock().AwakeMilliseconds() - start_; }
    const ULONGLONG start_ = SystemClock().AwakeMilliseconds();
};

// A try's limit is time awake: a tool that takes three seconds while the PC
// sleeps through most of them is not ended at a limit of a second and a half.
TEST(CapturedRunTest, ASleepDoesNotUseUpTheLimit)
{
    SetEnvironmentVariableA("HALVENOR_TEST_PROGRAM", "slow");
    const std::wstring program = TestProgramPath();
    MostlyAsleepClock clock;
    CapturedRun run;
    RunCaptured(program.c_str(), program.substr(0, program.rfind(L'\\')).c_str(), 1500, clock, &run);
    SetEnvironmentVariableA("HALVENOR_TEST_PROGRAM", nullptr);
    ASSERT_TRUE(run.started) << std::wstring(run.startFailure.Describe().c_str());
    EXPECT_FALSE(run.endedAfterLimit) << "ended at its limit, counting time asleep";
    EXPECT_EQ(0u, run.exitStatus) << std::hex << run.exitStatus;
    EXPECT_NE(std::wstring::npos, std::wstring(run.output.c_str()).find(L"slow")) << run.output.c_str();
}

// The tool gets no console, not even the one this process has, so none can
// show. Only a process with a console can tell: under Wine, one started from
// a terminal (the test task.tool_gets_no_console runs this one so).
TEST(CapturedRunTest, ToolGetsNoConsole)
{
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "this process has no console that the tool could share";
    }
    CloseHandle(console);
    SetEnvironmentVariableA("HALVENOR_TEST_PROGRAM", "how-started");
    const std::wstring program = TestProgramPath();
    CapturedRun run;
    RunCaptured(program.c_str(), program.substr(0, program.rfind(L'\\')).c_str(), 30000, SystemClock(), &run);
    SetEnvironmentVariableA("HALVENOR_TEST_PROGRAM", nullptr);
    EXPECT_NE(std::wstring::npos, std::wstring(run.output.c_str()).find(L"console: none\r\n")) << run.output.c_str();
}

TEST(CapturedRunTest, MissingProgramIsNotStarted)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"no-such-folder-for-the-tool";
    CapturedRun run;
    RunCaptured((folder + L"\\halvenor-fix.exe").c_str(), folder.c_str(), 1000, SystemClock(), &run);
    EXPECT_FALSE(run.started);
    EXPECT_TRUE(run.startFailure.result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
                run.startFailure.result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
                run.startFailure.result == HRESULT_FROM_WIN32(ERROR_DIRECTORY))
        << std::hex << run.startFailure.result;
    EXPECT_NE(std::wstring::npos, std::wstring(run.startFailure.step.c_str()).find(L"halvenor-fix.exe"));
}

}  // namespace
