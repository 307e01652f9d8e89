#include "status.h"

#include "console.h"
#include "installation.h"
#include "last_run_result.h"
#include "notification_setting.h"
#include "outcome.h"
#include "run_log.h"
#include "task_scheduler.h"
#include "task_definition.h"
#include "time_text.h"
#include "uninstall_entry.h"
#include "version.h"

int Status(Scope scope)
{
    Installation installation;
    StepFailure failure;
    if (!LocateInstallation(&installation, &failure, scope)) {
        return ReportStop(L"/status", failure, UndoLog());
    }
    TaskScheduler scheduler(installation.taskName, installation.taskPath, installation.scope);
    bool taskExists = false;
    TaskState task;
    RegistryAppsEntry entryStore(installation);
    bool entryExists = false;
    EntryValues entry;
    Text lastRecord;
    if (!scheduler.Connect(&failure) || !scheduler.ReadState(&taskExists, &task, &failure) ||
        !entryStore.Read(&entryExists, &entry, &failure) || !ReadLastRecord(installation.log, &lastRecord, &failure)) {
        return ReportStop(L"/status", failure, UndoLog());
    }
    Text version;
    entry.FindString(L"DisplayVersion", &version);
    const bool toolThere = PathExists(installation.tool);
    const bool taskProgramThere = PathExists(installation.taskProgram);
    const bool setUp = taskExists && entryExists && toolThere && taskProgramThere;
    const bool anything = taskExists || entryExists || FolderExists(installation.folder);

    const bool allUsers = scope == Scope::kAllUsers;
    const wchar_t* const whom = allUsers ? L"everyone on this PC" : L"you";
    Text text(L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L" /status");
    text.Append(installation.scopeOption).Append(L": the set-up ");
    text.Append(allUsers ? Text(L"for everyone on this PC") : Text(L"only for ").Append(installation.userId))
        .Append(L". Nothing is changed.\n\n");
    if (setUp) {
        text.Append(L"halvenor-fix ").Append(version).Append(L" is set up for ").Append(whom).Append(L", in\n  ").Append(installation.folder);
    } else if (!anything) {
        text.Append(L"halvenor-fix is not set up for ").Append(whom).Append(L" on this PC.");
    } else {
        text.Append(L"halvenor-fix is set up only in part for ")
            .Append(whom)
            .Append(L" on this PC:\n  the Settings > Apps entry: ")
            .Append(entryExists ? L"there" : L"missing")
            .Append(L"\n  ")
            .Append(installation.tool)
            .Append(toolThere ? L": there" : L": missing")
            .Append(L"\n  ")
            .Append(installation.taskProgram)
            .Append(taskProgramThere ? L": there" : L": missing")
            .Append(allUsers ? L"\nRun halvenor-fix-setup.exe /all-users to set it up again, or /remove /all-users to "
                               L"remove what is left."
                             : L"\nRun halvenor-fix-setup.exe to set it up again, or /remove to remove what is left.");
    }
    text.Append(L"\n\nThe task ").Append(installation.taskPath);
    if (taskExists) {
        text.Append(L": registered, ")
            .Append(task.enabled ? L"enabled" : L"disabled")
            .Append(L". It runs halvenor-fix.exe\n  ")
            .Append(WhenTheTaskRuns(installation.scope))
            .Append(L",\n  with no window, through halvenor-fix-task.exe, which keeps a record of each run.\n")
            .Append(DescribeLastRun(task, lastRecord));
    } else {
        text.Append(L": not registered");
    }
    text.Append(NotificationsOn() ? L"\n\nNotifications: on. A run that does not fix the card tells you so\n"
                                    L"  (halvenor-fix-setup.exe /notify off turns them off)."
                                  : L"\n\nNotifications: off. A run that does not fix the card does not tell you\n"
                                    L"  (halvenor-fix-setup.exe /notify on turns them on).");
    text.Append(L"\n\nThe log: ").Append(installation.log).Append(L"\n");
    if (allUsers) {
        text.Append(L"  Its folder is one that only the system and administrators may change; users may\n"
                    L"  read it.\n");
    }
    text.Append(DescribeLogRecords(taskExists ? &task : nullptr, lastRecord));
    Print(text);
    return setUp ? kExitDone : kExitNotSetUp;
}
