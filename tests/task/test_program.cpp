// Stands in for halvenor-fix.exe where a test of the task's program needs a
// program that misbehaves. Like the tool it takes no arguments: what it does
// is named by HALVENOR_TEST_PROGRAM.
//
//   print       two lines, one with a letter outside ASCII in the ANSI code
//               page, a narrow and a wide debugger write; exit status 3
//   stall       a line and a debugger write, then sleeps for two minutes
//   crash       writes through a null pointer
//   breakpoint  a breakpoint of its own after the loader's
//   flood       100,000 bytes of lines, more than a pipe holds
//   hold        opens the file HALVENOR_TEST_FILE for writing as another
//               run of the task's program would, sharing writes, says
//               "held", keeps it for four seconds, adds a record of its own
//               and lets go
#include <windows.h>

#include <cstdio>
#include <cstring>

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
    if (strcmp(mode, "hold") == 0) {
        wchar_t path[MAX_PATH] = L"";
        GetEnvironmentVariableW(L"HALVENOR_TEST_FILE", path, MAX_PATH);
        const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return 2;
        }
        printf("held\n");
        fflush(stdout);
        Sleep(4000);
        static const char record[] =
            "2026-01-01 00:00:00 +00:00  halvenor-fix-task (the test's writer)\r\n"
            "  halvenor-fix.exe ended with exit status 0: the test held the log.\r\n\r\n";
        DWORD written = 0;
        SetFilePointer(file, 0, nullptr, FILE_END);
        WriteFile(file, record, sizeof record - 1, &written, nullptr);
        CloseHandle(file);
        return 0;
    }
    return 2;
}
