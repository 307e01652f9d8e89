#include "set_up.h"

#include "console.h"
#include "file_replacement.h"
#include "installation.h"
#include "outcome.h"
#include "reversible_step.h"
#include "task_definition.h"
#include "task_scheduler.h"
#include "tool_run.h"
#include "uninstall_entry.h"
#include "version.h"

namespace {

// What the programs take on disk, in kilobytes, rounded up. Set-up's
// sources are the bytes it installs, or, run from the installed folder, the
// installed programs themselves.
DWORD SizeKbOf(const Text& first, const Text& second)
{
    ULONGLONG bytes = 0;
    const Text* paths[] = {&first, &second};
    for (const Text* path : paths) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(path->c_str(), GetFileExInfoStandard, &data)) {
            bytes += (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
    }
    return static_cast<DWORD>((bytes + 1023) / 1024);
}

TaskInputs InputsFor(const Installation& installation)
{
    TaskInputs inputs;
    inputs.userId = installation.userId;
    inputs.userSid = installation.userSid;
    inputs.taskPath = installation.taskPath;
    inputs.tool = installation.tool;
    inputs.workingDirectory = installation.folder;
    return inputs;
}

Text Header(const wchar_t* doing, const Installation& installation)
{
    Text text(L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L": ");
    return text.Append(doing).Append(L" for ").Append(installation.userId).Append(L".\n\n");
}

Text WhenItRuns()
{
    Text text(L"at your logon, and ");
    return text.Append(kWakeDelayInWords)
        .Append(L" after Windows records waking\n"
                L"  from sleep or hibernation (System log: Power-Troubleshooter event 1,\n"
                L"  Kernel-Power event 107)");
}

}  // namespace

int SetUp()
{
    Installation installation;
    StepFailure failure;
    if (!LocateInstallation(&installation, &failure)) {
        return ReportStop(L"Set-up", failure, UndoLog());
    }
    Print(Header(L"setting up halvenor-fix", installation));
    if (!installation.RunsFromFolder() && !PathExists(installation.sourceTool)) {
        Text step(L"looking for halvenor-fix.exe beside this program, as ");
        failure.FailWin32(step.Append(installation.sourceTool), ERROR_FILE_NOT_FOUND);
        return ReportStop(L"Set-up", failure, UndoLog());
    }
    TaskScheduler scheduler(installation.taskName, installation.taskPath);
    if (!scheduler.Connect(&failure)) {
        return ReportStop(L"Set-up", failure, UndoLog());
    }
    RegistryAppsEntry entry;
    return Install(installation, &scheduler, &entry);
}

int Install(const Installation& installation, Store<Text>* taskStore, Store<EntryValues>* entryStore)
{
    StepFailure failure;
    UndoLog undo;
    // What is there now, to put back if a later step fails.
    StoreChange<Text> task(taskStore);
    StoreChange<EntryValues> entry(entryStore);
    if (!task.Take(&failure) || !entry.Take(&failure)) {
        return ReportStop(L"Set-up", failure, undo);
    }

    const bool fromFolder = installation.RunsFromFolder();
    FileReplacement files(installation.programsFolder, installation.folder);
    if (!fromFolder) {
        files.Add(installation.sourceTool, kToolName);
        files.Add(installation.sourceSetup, kSetupName);
    }
    task.Writes() = BuildTaskDefinition(InputsFor(installation));
    // Set-up creates the programs folder when there is none; an earlier
    // set-up that did says so in its entry.
    const bool createsProgramsFolder =
        !FolderExists(installation.programsFolder) || SaysProgramsFolderCreated(entry.Previous());
    DescribeEntry(installation, SizeKbOf(installation.sourceTool, installation.sourceSetup), createsProgramsFolder,
                  &entry.Writes());

    ReversibleStep* const steps[] = {&files, &task, &entry};
    if (!ApplyInOrder(steps, ARRAYSIZE(steps), &failure, &undo)) {
        return ReportStop(L"Set-up", failure, undo);
    }
    const bool updated = files.Replaced() || fromFolder;
    files.Finish();

    Text report;
    if (fromFolder) {
        report.Append(L"halvenor-fix.exe is in place in ").Append(installation.folder).Append(L"\n");
    } else {
        report.Append(updated ? L"Updated halvenor-fix.exe and halvenor-fix-setup.exe in\n  "
                              : L"Copied halvenor-fix.exe and halvenor-fix-setup.exe into\n  ")
            .Append(installation.folder)
            .Append(L"\n");
    }
    report.Append(task.Existed() ? L"Replaced" : L"Registered")
        .Append(L" the task ")
        .Append(installation.taskPath)
        .Append(L", which runs halvenor-fix.exe\n  ")
        .Append(WhenItRuns())
        .Append(L".\n")
        .Append(entry.Existed() ? L"Updated halvenor-fix in" : L"Added halvenor-fix to")
        .Append(L" Settings > Apps.\n\nRunning halvenor-fix.exe once now:\n");
    Print(report);

    DWORD exitStatus = 0;
    Text closing(L"\n");
    if (RunTool(installation.tool, installation.folder, &exitStatus, &failure)) {
        closing.Append(DescribeToolStatus(exitStatus));
    } else {
        closing.Append(L"It could not be run: ").Append(failure.Describe()).Append(
            L"\nThe task runs it at your next logon or wake.");
    }
    closing.Append(L"\n\nTo undo all of this: in Settings > Apps, uninstall halvenor-fix, or run\n  ")
        .Append(RemoveCommand(installation, false))
        .Append(L"\n");
    Print(closing);
    return kExitDone;
}

int Show()
{
    Installation installation;
    StepFailure failure;
    if (!LocateInstallation(&installation, &failure)) {
        return ReportStop(L"/show", failure, UndoLog());
    }
    // What is there now, only to say whether set-up would replace it.
    TaskScheduler scheduler(installation.taskName, installation.taskPath);
    bool taskExists = false;
    Text definition;
    StepFailure readFailure;
    const bool readTask = scheduler.Connect(&readFailure) && scheduler.Read(&taskExists, &definition, &readFailure);
    RegistryAppsEntry entryStore;
    bool entryExists = false;
    EntryValues entry;
    StepFailure entryFailure;
    entryStore.Read(&entryExists, &entry, &entryFailure);

    Text text(L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L" /show: what set-up would do on this PC for ");
    text.Append(installation.userId).Append(L". Nothing is changed.\n\n");
    if (installation.RunsFromFolder()) {
        text.Append(L"1. Nothing to copy: this is the installed copy, in\n  ").Append(installation.folder);
    } else {
        text.Append(L"1. Copy\n  ")
            .Append(installation.sourceTool)
            .Append(L"\n  ")
            .Append(installation.sourceSetup)
            .Append(L"\n  into ")
            .Append(installation.folder)
            .Append(PathExists(installation.folder) ? L" (replacing the copies there)" : L" (creating it)");
    }
    text.Append(L"\n2. Register the task ").Append(installation.taskPath);
    if (!readTask) {
        text.Append(L" (the Task Scheduler cannot be read now: ").Append(readFailure.Describe()).Append(L")");
    } else if (taskExists) {
        text.Append(L" (replacing the one there)");
    }
    text.Append(L",\n  named after your account's security identifier (SID), which runs\n  \"")
        .Append(installation.tool)
        .Append(L"\"\n  ")
        .Append(WhenItRuns())
        .Append(L".\n  Other users' tasks of halvenor-fix, named after their own SIDs, are left as they are.\n3. ")
        .Append(entryExists ? L"Update halvenor-fix in" : L"Add halvenor-fix to")
        .Append(L" Settings > Apps, as the registry key\n  ")
        .Append(kUninstallKeyShown)
        .Append(L"\n  whose Uninstall runs ")
        .Append(RemoveCommand(installation, false))
        .Append(L"\n4. Run halvenor-fix.exe once, and show what it prints.\n\n"
                L"The task definition set-up registers:\n")
        .Append(BuildTaskDefinition(InputsFor(installation)));
    Print(text);
    return kExitDone;
}
