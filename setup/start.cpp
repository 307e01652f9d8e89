// Where set-up starts, in place of the C runtime's start-up code, which it
// needs nothing of: it has no static objects to construct or destroy,
// registers nothing to run at its exit, prints through the console itself,
// and throws nothing. That code (the runtime's own argument parsing, its
// exception handler, thread-local storage, relocation and floating-point
// set-up) would add about 9 KB to a program that must stay small. Windows
// splits the command line into the arguments (CommandLineToArgvW), and the
// process ends with wmain's status.
#include "outcome.h"
#include "own_file.h"

#include <windows.h>
#include <shellapi.h>

int wmain(int argc, wchar_t** argv);

extern "C" void WINAPI HalvenorSetupStart()
{
    // Set-up runs with an administrator's rights from wherever it was
    // unpacked, often a Downloads folder, where a browser may have saved a
    // DLL of any name. Windows takes its imports, all Known DLLs, from
    // System32; from here on, before anything else runs, every DLL that
    // this process, or a system DLL in it, loads by name comes from there
    // too.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Nothing renames, replaces or writes set-up's file while it runs,
    // wherever it was unpacked (own_file.h).
    HoldOwnFile();
    int argc = 0;
    wchar_t** const argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // Without the memory for its arguments, nothing was done.
    ExitProcess(static_cast<UINT>(argv != nullptr ? wmain(argc, argv) : kExitFailedUndone));
}
