#include "set_up.h"

#include "console.h"
#include "file_replacement.h"
#include "installation.h"
#include "outcome.h"
#include "task_definition.h"
#include "task_scheduler.h"
#include "tool_run.h"
#include "uninstall_entry.h"
#include "version.h"

namespace {

// What the installed programs take on disk, in kilobytes, rounded up.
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

// Makes the task what it was before set-up: the definition read then, or none.
bool RestoreTask(TaskScheduler* scheduler, bool existed, const Text& definition, StepFailure* failure)
{
    return existed ? scheduler->Register(definition, failure) : scheduler->Delete(failure);
}

}  // namespace

int SetUp()
{
    Installation installation;
    StepFailure failure;
    UndoLog undo;
    if (!LocateInstallation(&installation, &failure)) {
        return ReportStop(L"Set-up", failure, undo);
    }
    Print(Header(L"setting up halvenor-fix", installation));

    const bool fromFolder = installation.RunsFromFolder();
    if (!fromFolder && !PathExists(installation.sourceTool)) {
        Text step(L"looking for halvenor-fix.exe beside this program, as ");
        failure.FailWin32(step.Append(installation.sourceTool), ERROR_FILE_NOT_FOUND);
        return ReportStop(L"Set-up", failure, undo);
    }

    // What is there now, to put back if a later step fails.
    TaskScheduler scheduler;
    bool taskExisted = false;
    Text previousDefinition;
    UninstallEntrySnapshot previousEntry;
    if (!scheduler.Connect(&failure) || !scheduler.Read(&taskExisted, &previousDefinition, &failure) ||
        !previousEntry.Take(&failure)) {
        return ReportStop(L"Set-up", failure, undo);
    }

    FileReplacement files(installation.programsFolder, installation.folder);
    if (!fromFolder) {
        files.Add(installation.sourceTool, kToolName);
        files.Add(installation.sourceSetup, kSetupName);
    }
    if (!files.Stage(&failure) || !files.Commit(&failure)) {
        StepFailure undoFailure;
        undo.Check(files.Undo(&undoFailure), undoFailure);
        return ReportStop(L"Set-up", failure, undo);
    }

    if (!scheduler.Register(BuildTaskDefinition(InputsFor(installation)), &failure)) {
        StepFailure undoFailure;
        undo.Check(files.Undo(&undoFailure), undoFailure);
        return ReportStop(L"Set-up", failure, undo);
    }

    // In place now, whether just copied or already there.
    const DWORD sizeKb = SizeKbOf(installation.tool, installation.setup);
    const bool createdProgramsFolder = files.CreatedParent() || EntrySaysProgramsFolderCreated();
    if (!WriteUninstallEntry(installation, sizeKb, createdProgramsFolder, &failure)) {
        StepFailure undoFailure;
        undo.Check(previousEntry.Restore(&undoFailure), undoFailure);
        undo.Check(RestoreTask(&scheduler, taskExisted, previousDefinition, &undoFailure), undoFailure);
        undo.Check(files.Undo(&undoFailure), undoFailure);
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
    report.Append(taskExisted ? L"Replaced" : L"Registered")
        .Append(L" the task ")
        .Append(kTaskPath)
        .Append(L", which runs halvenor-fix.exe\n  ")
        .Append(WhenItRuns())
        .Append(L".\n")
        .Append(previousEntry.Existed() ? L"Updated halvenor-fix in" : L"Added halvenor-fix to")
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
    UndoLog undo;
    if (!LocateInstallation(&installation, &failure)) {
        return ReportStop(L"/show", failure, undo);
    }
    // What is there now, only to say whether set-up would replace it.
    TaskScheduler scheduler;
    bool taskExists = false;
    Text definition;
    StepFailure readFailure;
    const bool readTask = scheduler.Connect(&readFailure) && scheduler.Read(&taskExists, &definition, &readFailure);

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
    text.Append(L"\n2. Register the task ").Append(kTaskPath);
    if (!readTask) {
        text.Append(L" (the Task Scheduler cannot be read now: ").Append(readFailure.Describe()).Append(L")");
    } else if (taskExists) {
        text.Append(L" (replacing the one there)");
    }
    text.Append(L", which runs\n  \"")
        .Append(installation.tool)
        .Append(L"\"\n  ")
        .Append(WhenItRuns())
        .Append(L".\n3. ")
        .Append(UninstallEntryExists() ? L"Update halvenor-fix in" : L"Add halvenor-fix to")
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
