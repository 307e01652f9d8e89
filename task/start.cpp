// Where the task's program starts, in place of the C runtime's start-up
// code, which it needs nothing of: it has no static objects to construct or
// destroy, registers nothing to run at its exit, prints nothing and throws
// nothing. That code (the runtime's own argument parsing, its exception
// handler, thread-local storage, relocation and floating-point set-up)
// would add about 9 KB to a program that must stay under 64 KiB. wWinMain
// gets the command line after the program's name, as the runtime gives it,
// and the process ends with its status.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show);

extern "C" void WINAPI HalvenorTaskStart()
{
    // Run for everyone, the program runs as the system; from here on, every
    // DLL that it, or a system DLL in it, loads by name comes from System32
    // alone. (Its imports were found before this, in the program's folder
    // first: one that only its user or administrators may write.)
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The program's name, quoted or not, then the blanks after it.
    wchar_t* line = GetCommandLineW();
    bool quoted = false;
    while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
        quoted = *line == L'"' ? !quoted : quoted;
        ++line;
    }
    while (*line == L' ' || *line == L'\t') {
        ++line;
    }
    ExitProcess(static_cast<UINT>(wWinMain(GetModuleHandleW(nullptr), nullptr, line, SW_SHOWDEFAULT)));
}
