#include "show.h"

#include "console.h"
#include "installation.h"
#include "outcome.h"
#include "task_definition.h"
#include "task_scheduler.h"
#include "uninstall_entry.h"
#include "version.h"

int Show(Scope scope)
{
    Installation installation;
    StepFailure failure;
    if (!LocateInstallation(&installation, &failure, scope)) {
        return ReportStop(L"/show", failure, UndoLog());
    }
    // What is there now, only to say whether set-up would replace it.
    TaskScheduler scheduler(installation.taskName, installation.taskPath, installation.scope);
    bool taskExists = false;
    Text definition;
    StepFailure readFailure;
    const bool readTask = scheduler.Connect(&readFailure) && scheduler.Read(&taskExists, &definition, &readFailure);
    RegistryAppsEntry entryStore(installation);
    bool entryExists = false;
    EntryValues entry;
    StepFailure entryFailure;
    entryStore.Read(&entryExists, &entry, &entryFailure);

    const bool allUsers = scope == Scope::kAllUsers;
    Text text(L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L" /show");
    text.Append(installation.scopeOption).Append(L": what set-up would do on this PC for ");
    text.Append(allUsers ? Text(L"everyone on this PC, with administrator rights") : Text(L"only ").Append(installation.userId))
        .Append(L". Nothing is changed.\n\n");
    if (installation.RunsFromFolder()) {
        text.Append(L"1. Nothing to copy: this is the installed copy, in\n  ").Append(installation.folder);
    } else {
        text.Append(L"1. Copy\n  ")
            .Append(installation.sourceTool)
            .Append(L"\n  ")
            .Append(installation.sourceTaskProgram)
            .Append(L"\n  ")
            .Append(installation.sourceSetup)
            .Append(L"\n  into ")
            .Append(installation.folder)
            .Append(PathExists(installation.folder) ? L" (replacing the copies there)" : L" (creating it)");
    }
    if (allUsers) {
        text.Append(L"\n   Create the log's folder\n  ")
            .Append(installation.logFolder)
            .Append(L"\n  so that only the system and administrators may change what is in it, and users\n"
                    L"  may read it (when it is there, the same, unless it is a link or another owner's)");
    }
    text.Append(L"\n2. Register the task ").Append(installation.taskPath);
    if (!readTask) {
        text.Append(L" (the Task Scheduler cannot be read now: ").Append(readFailure.Describe()).Append(L")");
    } else if (taskExists) {
        text.Append(L" (replacing the one there)");
    }
    if (allUsers) {
        text.Append(L", which runs\n  \"")
            .Append(installation.taskProgram)
            .Append(L"\"\n  ")
            .Append(WhenTheTaskRuns(scope))
            .Append(L".\n  It adds a record of each run to\n  ")
            .Append(installation.log)
            .Append(L"\n  Every account that signs in may read the task, start it and stop a run of it;\n"
                    L"  only administrators change it.\n"
                    L"  Each user's own set-up, where there is one, is left as it is.\n3. ");
    } else {
    text.Append(L",\n  named after your account's security identifier (SID), which runs\n  \"")
        .Append(installation.taskProgram)
        .Append(L"\"\n  ")
        .Append(WhenTheTaskRuns())
        .Append(L".\n  The wait after a logon too gives the card's driver time to come back: a start\n"
                L"  with Fast Startup resumes the drivers from hibernation, and Windows counts\n"
                L"  it as a logon, not as a wake.\n"
                L"  That program has no window: it runs halvenor-fix.exe without a console and adds\n"
                L"  a record of each run to\n  ")
        .Append(installation.log)
        .Append(L"\n  which its first run creates, in a folder of its own. When a run does not fix\n"
                L"  the card, it tells you in a notification (/notify off turns that off).\n"
                L"  Other users' tasks of halvenor-fix, named after their own SIDs, are left as they are.\n3. ");
    }
    text.Append(entryExists ? L"Update halvenor-fix in" : L"Add halvenor-fix to")
        .Append(L" Settings > Apps, as the registry key\n  ")
        .Append(installation.entryKeyShown)
        .Append(L"\n  whose Uninstall runs ")
        .Append(RemoveCommand(installation, false))
        .Append(L"\n4. Run halvenor-fix.exe once, and show what it prints.\n\n"
                L"The task definition set-up registers:\n")
        .Append(BuildTaskDefinition(TaskInputsFor(installation)));
    Print(text);
    return kExitDone;
}
