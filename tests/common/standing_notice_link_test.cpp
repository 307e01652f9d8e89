// Taking the notice away: one that answers but does not end when told is
// ended once its time to end is up, so that set-up does not find its
// program's file in use.
#include "standing_notice_link.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The process that owns <window>.
DWORD OwnerOf(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

TEST(TakeDownNoticeTest, EndsANoticeThatDoesNotEndWhenTold)
{
    const HWND before = FindNoticeWindow();
    ASSERT_EQ(nullptr, before) << "a notice is up already, in process " << OwnerOf(before)
                               << "; the test would take it away";
    SetEnvironmentVariableA("HALVENOR_TEST_PROGRAM", "stubborn-notice");
    std::wstring commandLine = L"\"" + TestProgramPath() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    const BOOL made = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                     nullptr, &startup, &started);
    SetEnvironmentVariableA("HALVENOR_TEST_PROGRAM", nullptr);
    ASSERT_TRUE(made) << "the stand-in notice did not start: " << GetLastError();
    CloseHandle(started.hThread);
    HWND window = nullptr;
    // A minute at the most for Wine to start it on a busy or emulated PC.
    for (int i = 0; i < 600 && ((window = FindNoticeWindow()) == nullptr || OwnerOf(window) != started.dwProcessId);
         ++i) {
        Sleep(100);
    }
    if (window != nullptr && OwnerOf(window) != started.dwProcessId) {
        window = nullptr;
    }

    const ULONGLONG asked = GetTickCount64();
    bool wasUp = false;
    StepFailure failure;
    const bool tookDown = window != nullptr && TakeDownNotice(&wasUp, &failure);
    const ULONGLONG took = GetTickCount64() - asked;
    const bool ended = WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0;
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(started.hProcess, &status);
    if (!ended) {
        TerminateProcess(started.hProcess, 1);
        WaitForSingleObject(started.hProcess, 5000);
    }
    CloseHandle(started.hProcess);

    ASSERT_NE(nullptr, window) << "the stand-in notice's window never came, or another's came instead";
    EXPECT_TRUE(tookDown) << std::wstring(failure.Describe().c_str());
    EXPECT_TRUE(wasUp);
    EXPECT_TRUE(ended) << "the notice that did not end still runs";
    EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), status) << "it ended otherwise than by being ended";
    EXPECT_GE(took, kNoticeEndMostMilliseconds - 100) << "it was not given its time to end";
    EXPECT_LE(took, kNoticeTakeDownMostMilliseconds);
}

}  // namespace
