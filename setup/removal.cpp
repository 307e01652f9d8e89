#include "removal.h"

#include "console.h"
#include "file_replacement.h"
#include "notice_ending.h"
#include "notification_setting.h"
#include "outcome.h"
#include "owner_context.h"
#include "protected_folder.h"
#include "installed_files.h"
#include "removal_handover.h"
#include "reversible_step.h"
#include "run_log.h"
#include "task_ownership.h"
#include "task_scheduler.h"
#include "uninstall_entry.h"
#include "version.h"

namespace {

// Leaves no folder of the installation as this process's current folder, which
// would keep it from being removed.
void LeaveInstalledFolder()
{
    Text folder;
    StepFailure ignored;
    if (TemporaryFolder(&folder, &ignored)) {
        SetCurrentDirectoryW(folder.c_str());
    }
}

// For whom it was removed, as the first words of removal's outcome.
Text RemovedFor(const Installation& installation)
{
    Text text(L"halvenor-fix is removed");
    return installation.scope == Scope::kAllUsers ? text.Append(L" for everyone on this PC")
                                                  : text.Append(L" for you (").Append(installation.userId).Append(L")");
}

// A step failed after the task, the entry and the tool had gone: says what
// was removed, then what remains, and why.
int StopWithFolderLeft(const Installation& installation, const Text& report, const UndoLog& left,
                       const StepFailure& failure)
{
    Text text = RemovedFor(installation);
    text.Append(L", but for what is left below.\n").Append(report).Append(L"\nLeft:\n");
    left.AppendTo(&text);
    Print(text.Append(L"The first reason: ").Append(failure.Describe()).Append(L"\n"));
    return kExitFailedNotUndone;
}

// Deleting the installed tool: the last step that all before it can still
// be taken back from. A failed delete changes nothing, and a done one is
// never taken back, since no step comes after it.
class ToolDeletion final : public ReversibleStep {
public:
    // No <tool>: nothing to delete.
    explicit ToolDeletion(const Text& tool) : tool_(tool) {}

    bool Apply(StepFailure* failure) override { return tool_.empty() || DeleteInstalled(tool_, failure); }
    bool Undo(StepFailure*) override { return true; }

private:
    Text tool_;
};

}  // namespace

int Remove(Scope scope, DWORD askerProcessId)
{
    Installation installation;
    StepFailure failure;
    if (!LocateInstallation(&installation, &failure, scope)) {
        return ReportStop(L"Removal", failure, UndoLog());
    }
    LeaveInstalledFolder();
    const bool allUsers = scope == Scope::kAllUsers;
    Print(Text(L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L"\n\n"));

    TaskScheduler scheduler(installation.taskName, installation.taskPath, installation.scope);
    if (!scheduler.Connect(&failure)) {
        return ReportStop(L"Removal", failure, UndoLog());
    }
    RegistryAppsEntry entryStore(installation);
    return Uninstall(installation, &scheduler, &entryStore,
                     !allUsers && JudgeOwnerContext(ReadContextFacts(installation.userId)) == OwnerContext::kSame,
                     askerProcessId);
}

int Uninstall(const Installation& installation, TaskStore* taskStore, Store<EntryValues>* entryStore,
              bool mayStartNotice, DWORD askerProcessId)
{
    StepFailure failure;
    UndoLog undo;
    const bool allUsers = installation.scope == Scope::kAllUsers;
    const Text whom = allUsers ? Text(L"everyone") : Text(L"you");

    // What is there, to put back if a later step fails: the entry as it is,
    // and of the task only the definition that set-up saved in that entry.
    StoreChange<EntryValues> entry(entryStore);
    TaskChange task(taskStore);
    if (!entry.Take(&failure) || !task.Take(installation, entry.Previous(), &failure)) {
        return ReportStop(L"Removal", failure, undo);
    }
    if (task.Foreign()) {
        PrintError(ForeignTaskWords(L"Removal", installation, task.Facts()));
        return kExitFailedUndone;
    }
    const bool folderExisted = FolderExists(installation.folder);
    const bool logExisted = FolderExists(installation.logFolder);
    const bool programsFolderToo = SaysProgramsFolderCreated(entry.Previous());
    // Each user's notification switch belongs to that user's set-up, and
    // stays with it.
    const bool settingExisted = !allUsers && NotificationKeyExists();
    if (!task.Existed() && !entry.Existed() && !folderExisted && !logExisted && !settingExisted) {
        Text text(L"halvenor-fix is not set up for ");
        Print(text.Append(whom).Append(L" on this PC: there is nothing to remove.\n"));
        return kExitDone;
    }

    // For all users, the PC's programs folder is worked in only once held as
    // set-up's: one that is not is left as it is, with the tool in it
    // (RemoveInstalledFiles names it).
    bool programsSetUps = true;
    if (allUsers && folderExisted) {
        HeldFolder programs;
        StepFailure notSetUps;
        programsSetUps = programs.Hold(installation.folder, FolderKind::kPrograms, &notSetUps);
    }
    // This program cannot delete its own file: a copy finishes the job.
    const bool fromFolder = installation.RunsFromFolder() && programsSetUps;
    RemovalHandover handover;
    if (fromFolder && !handover.Prepare(installation.sourceSetup, &failure)) {
        return ReportStop(L"Removal", failure, undo);
    }

    // The notice first: its process runs halvenor-fix-task.exe. The tool
    // last: it is the file most likely to be in use, by a run of the task,
    // and until it is gone all of this can still be undone.
    NoticeEnding notice(installation, mayStartNotice);
    task.Deletes();
    entry.Deletes();
    ToolDeletion tool(programsSetUps ? installation.tool : Text());
    ReversibleStep* const steps[] = {&notice, &task, &entry, &tool};
    if (!ApplyInOrder(steps, ARRAYSIZE(steps), &failure, &undo)) {
        return ReportStop(L"Removal", failure, undo);
    }

    Text report;
    if (notice.WasUp()) {
        report.Append(L"Took away the notice that halvenor-fix-task.exe showed.\n");
    }
    if (task.Existed()) {
        report.Append(L"Removed the task ").Append(installation.taskPath).Append(L".\n");
    }
    if (entry.Existed()) {
        report.Append(allUsers ? L"Removed halvenor-fix (everyone on this PC) from Settings > Apps.\n"
                               : L"Removed halvenor-fix from Settings > Apps.\n");
    }
    // The owner's notification switch, which only /notify makes.
    if (settingExisted) {
        if (!RemoveNotificationKey(&failure)) {
            Text remains(L"your notification setting ");
            UndoLog left;
            left.Add(remains.Append(kNotificationKeyShown).Append(L" remains"));
            return StopWithFolderLeft(installation, report, left, failure);
        }
        report.Append(L"Removed your notification setting, ").Append(kNotificationKeyShown).Append(L".\n");
    }
    notice.ReleasePcRunLock();
    if (fromFolder) {
        // The process that asked for this one to run elevated may run from
        // the installed file too, and waits for this one to end.
        const HANDLE asker = askerProcessId != 0 ? OpenProcess(SYNCHRONIZE, FALSE, askerProcessId) : nullptr;
        const bool started = handover.Start(programsFolderToo, installation.scope, asker, &failure);
        if (asker != nullptr) {
            CloseHandle(asker);
        }
        if (!started) {
            UndoLog left;
            left.Add(FolderRemains(installation.folder, L"halvenor-fix-setup.exe"));
            return StopWithFolderLeft(installation, report, left, failure);
        }
        report.Append(L"Removed halvenor-fix.exe. The folder\n  ")
            .Append(installation.folder)
            .Append(L"\nwith this program in it, and the log's folder\n  ")
            .Append(installation.logFolder)
            .Append(L"\ngo as soon as this program has ended.\n");
    } else if (folderExisted || logExisted) {
        UndoLog left;
        if (!RemoveInstalledFiles(installation, programsFolderToo, &left, &failure)) {
            return StopWithFolderLeft(installation, report, left, failure);
        }
        if (folderExisted) {
            report.Append(L"Removed halvenor-fix.exe, halvenor-fix-task.exe, halvenor-fix-setup.exe and the folder\n  ")
                .Append(installation.folder)
                .Append(L"\n");
        }
        if (logExisted) {
            report.Append(L"Removed the log and its folder\n  ").Append(installation.logFolder).Append(L"\n");
        }
    }
    Text text = RemovedFor(installation);
    text.Append(allUsers ? L". Each user's own set-up, where there is one, stays.\n" : L".\n");
    Print(text.Append(report));
    return kExitDone;
}
