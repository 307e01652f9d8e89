#include "arguments.h"
#include "console.h"
#include "elevation.h"
#include "request.h"

int wmain(int argc, wchar_t** argv)
{
    const Arguments arguments = ParseArguments(argc, argv);
    WindowsRights rights;
    const int status = RunWithRights(arguments, &rights);
    // Started by a double-click or from Settings, the window would close
    // before its text could be read.
    // The elevated copy never waits: the process that asked waits for it.
    const bool waits = arguments.mode != Mode::kFinishRemoval && arguments.consoleOf == 0 && !arguments.quiet &&
                       HasOwnConsoleWindow();
    if (waits) {
        Print(L"\nPress Enter to close this window.\n");
        WaitForEnter();
    }
    return status;
}
