#include "arguments.h"
#include "console.h"
#include "elevation.h"
#include "question.h"
#include "request.h"

#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    const Arguments arguments = ParseArguments(argc, argv);
    WindowsRights rights;
    // Started with no arguments by a person, it asks for whom; with any, or
    // with nobody there to answer, it does what they say.
    const int status = argc == 1 && APersonIsThere() ? AskAndSetUp() : RunWithRights(arguments, &rights);
    // Started by a double-click or from Settings, the window would close
    // before its text could be read.
    // So is an elevated copy's console of its own, when the console of the
    // process that asked could not be had (elevation.h); in that one, the
    // copy writes beside the process that waits for it.
    const bool waits = arguments.mode != Mode::kFinishRemoval && !arguments.quiet && HasOwnConsoleWindow();
    if (waits) {
        Print(L"\nPress Enter to close this window.\n");
        WaitForEnter();
    }
    return status;
}
