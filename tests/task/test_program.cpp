// Stands in for halvenor-fix.exe where a test of the task's program needs a
// program that misbehaves. Like the tool it takes no arguments: what it does
// is named by HALVENOR_TEST_PROGRAM.
//
//   print       two lines, one with a letter outside ASCII in the ANSI code
//               page, a narrow and a wide debugger write; exit status 3
//   stall       a line and a debugger write, then sleeps for two minutes
//   slow        a line, then three seconds, then exit status 0
//   crash       writes through a null pointer
//   breakpoint  a breakpoint of its own after the loader's
//   flood       100,000 bytes of lines, more than a pipe holds
//   how-started says whether it has a console, its _NO_DEBUG_HEAP, and
//               whether its start asked for no busy cursor; exit status 0
//   read-hold   opens the file HALVENOR_TEST_FILE for reading as an editor
//               may, sharing only reading (or, with HALVENOR_TEST_SHARE=all,
//               reading, writing and deletion, as a viewer that follows a
//               log does; with =none, nothing, as a program out to keep
//               others out may, a folder too; with =rename, sharing all as
//               well, and open for deletion, as a program that means to
//               rename it is), says "held", and keeps it
//               until the file HALVENOR_TEST_RELEASE is there (three
//               minutes at most)
//   hold        takes the lock of the log HALVENOR_TEST_FILE as another run
//               of the task's program would, says "held", keeps it for four
//               seconds, adds a record of its own to the log and lets go
//   stubborn-notice  a notice that answers but never ends: a window of the
//               notice's class and title that answers every outcome "taken
//               away" (4) and ignores WM_CLOSE; says "up", and ends on its
//               own only after two minutes
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// The notice's names, written out as the notice's protocol has them.
constexpr wchar_t kNoticeName[] = L"halvenor-fix notice";
constexpr wchar_t kOutcomeMessageName[] = L"halvenor-fix notice outcome";

LRESULT CALLBACK StubbornNotice(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static const UINT outcome = RegisterWindowMessageW(kOutcomeMessageName);
    if (message == outcome) {
        return 4;
    }
    if (message == WM_CLOSE) {
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int RunStubbornNotice()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = StubbornNotice;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kNoticeName;
    if (RegisterClassW(&windowClass) == 0 ||
        CreateWindowExW(0, kNoticeName, kNoticeName, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, windowClass.hInstance,
                        nullptr) == nullptr) {
        return 2;
    }
    printf("up\n");
    fflush(stdout);
    SetTimer(nullptr, 0, 120 * 1000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != WM_TIMER) {
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

int main()
{
    char mode[32] = "";
    GetEnvironmentVariableA("HALVENOR_TEST_PROGRAM", mode, sizeof mode);
    if (strcmp(mode, "print") == 0) {
        printf("TSSTATEM = 40\n");
        // U+00E9 in the ANSI code page, whichever it is.
        char letter[8] = "";
        WideCharToMultiByte(CP_ACP, 0, L"\u00e9", 1, letter, sizeof letter, nullptr, nullptr);
        printf("caf%s\n", letter);
        OutputDebugStringA("narrow trace\n");
        OutputDebugStringW(L"wide trace\n");
        return 3;
    }
    if (strcmp(mode, "stall") == 0) {
        printf("stalling\n");
        fflush(stdout);
        OutputDebugStringA("stalling\n");
        Sleep(120 * 1000);
        return 0;
    }
    if (strcmp(mode, "slow") == 0) {
        printf("slow\n");
        fflush(stdout);
        Sleep(3000);
        return 0;
    }
    if (strcmp(mode, "crash") == 0) {
        *static_cast<volatile int*>(nullptr) = 1;
        return 0;
    }
    if (strcmp(mode, "breakpoint") == 0) {
        DebugBreak();
        return 0;
    }
    if (strcmp(mode, "flood") == 0) {
        for (int i = 0; i < 5000; ++i) {
            printf("line %05d of the flood\n", i);
        }
        return 0;
    }
    if (strcmp(mode, "how-started") == 0) {
        // A process with no console at all cannot open the console's output.
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        printf("console: %s\n", console == INVALID_HANDLE_VALUE ? "none" : "yes");
        char heap[8] = "";
        printf("_NO_DEBUG_HEAP: %s\n",
               GetEnvironmentVariableA("_NO_DEBUG_HEAP", heap, sizeof heap) > 0 ? heap : "not set");
        STARTUPINFOW startup = {};
        GetStartupInfoW(&startup);
        printf("busy cursor: %s\n", (startup.dwFlags & STARTF_FORCEOFFFEEDBACK) != 0 ? "off" : "as Windows likes");
        return 0;
    }
    if (strcmp(mode, "read-hold") == 0) {
        wchar_t path[MAX_PATH] = L"";
        wchar_t release[MAX_PATH] = L"";
        GetEnvironmentVariableW(L"HALVENOR_TEST_FILE", path, MAX_PATH);
        GetEnvironmentVariableW(L"HALVENOR_TEST_RELEASE", release, MAX_PATH);
        char share[8] = "";
        GetEnvironmentVariableA("HALVENOR_TEST_SHARE", share, sizeof share);
        const bool rename = strcmp(share, "rename") == 0;
        const DWORD sharing = strcmp(share, "all") == 0 || rename ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                              : strcmp(share, "none") == 0        ? 0
                                                                  : FILE_SHARE_READ;
        const HANDLE file = CreateFileW(path, GENERIC_READ | (rename ? DELETE : 0), sharing, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return 2;
        }
        printf("held\n");
        fflush(stdout);
        for (int i = 0; i < 3600 && GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES; ++i) {
            Sleep(50);
        }
        CloseHandle(file);
        return 0;
    }
    if (strcmp(mode, "hold") == 0) {
        wchar_t path[MAX_PATH] = L"";
        GetEnvironmentVariableW(L"HALVENOR_TEST_FILE", path, MAX_PATH);
        wchar_t lockPath[MAX_PATH + 8] = L"";
        wcscpy(lockPath, path);
        wcscat(lockPath, L".lock");
        const HANDLE lock = CreateFileW(lockPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                        FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0,
                                        nullptr);
        if (lock == INVALID_HANDLE_VALUE || file == INVALID_HANDLE_VALUE) {
            return 2;
        }
        printf("held\n");
        fflush(stdout);
        Sleep(4000);
        static const char record[] =
            "2026-01-01 00:00:00 +00:00  halvenor-fix-task (the test's writer)\r\n"
            "  Try 1, at +0 s:\r\n"
            "    the test held the log.\r\n"
            "  Result: 0 (0x00000000), the last try's, after 1 try.\r\n\r\n";
        DWORD written = 0;
        SetFilePointer(file, 0, nullptr, FILE_END);
        WriteFile(file, record, sizeof record - 1, &written, nullptr);
        CloseHandle(file);
        CloseHandle(lock);
        return 0;
    }
    if (strcmp(mode, "stubborn-notice") == 0) {
        return RunStubbornNotice();
    }
    return 2;
}
