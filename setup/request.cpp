#include "request.h"

#include "console.h"
#include "notify.h"
#include "outcome.h"
#include "removal.h"
#include "removal_handover.h"
#include "set_up.h"
#include "show.h"
#include "status.h"

#include <objbase.h>

// COM stays open until the process ends.
int CarryOut(const Arguments& arguments)
{
    if (arguments.consoleOf != 0) {
        UseConsoleOf(arguments.consoleOf);
    }
    switch (arguments.mode) {
    case Mode::kHelp:
        Print(UsageText());
        return kExitDone;
    case Mode::kNotify:
        return Notify(arguments.notifyOn);
    case Mode::kInvalid: {
        Text text(L"Unknown argument: ");
        PrintError(text.Append(arguments.invalid).Append(L"\n\n").Append(UsageText()));
        return kExitUsage;
    }
    default:
        break;
    }
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result)) {
        StepFailure failure;
        failure.Fail(L"opening COM, through which it reaches the Task Scheduler", result);
        const wchar_t* activity = arguments.mode == Mode::kRemove   ? L"Removal"
                                  : arguments.mode == Mode::kShow   ? L"/show"
                                  : arguments.mode == Mode::kStatus ? L"/status"
                                                                    : L"Set-up";
        return ReportStop(activity, failure, UndoLog());
    }
    switch (arguments.mode) {
    case Mode::kRemove:
        return Remove(arguments.scope, arguments.consoleOf);
    case Mode::kShow:
        return Show(arguments.scope);
    case Mode::kStatus:
        return Status(arguments.scope);
    case Mode::kFinishRemoval:
        return FinishRemoval(arguments.waitFor, arguments.alsoWaitFor, arguments.programsFolderToo, arguments.scope);
    default:
        return SetUp(arguments.scope);
    }
}

int RunWithRights(const Arguments& arguments, Rights* rights)
{
    // Before anything else: without the rights, nothing is read or changed
    // here, and the elevated copy does it all.
    if (NeedsAdministratorRights(arguments) && !rights->Elevated()) {
        // ShellExecuteExW may use COM: opened as its documentation asks.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        Text self;
        StepFailure failure;
        if (!ModulePath(&self, &failure)) {
            return ReportStop(arguments.mode == Mode::kRemove ? L"Removal" : L"Set-up", failure, UndoLog());
        }
        return RunElevatedCopy(rights, self, arguments);
    }
    return CarryOut(arguments);
}
