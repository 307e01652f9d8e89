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
    return 2;
}
