#include "set_up.h"

#include "console.h"
#include "file_replacement.h"
#include "installation.h"
#include "notice_ending.h"
#include "outcome.h"
#include "owner_context.h"
#include "pc_log_folder.h"
#include "protected_folder.h"
#include "reversible_step.h"
#include "task_definition.h"
#include "task_ownership.h"
#include "task_scheduler.h"
#include "tool_run.h"
#include "tool_status.h"
#include "uninstall_entry.h"
#include "version.h"

namespace {

// What the programs take on disk, in kilobytes, rounded up. Set-up's
// sources are the bytes it installs, or, run from the installed folder, the
// installed programs themselves.
DWORD SizeKbOf(const Installation& installation)
{
    ULONGLONG bytes = 0;
    const Text* paths[] = {&installation.sourceTool, &installation.sourceTaskProgram, &installation.sourceSetup};
    for (const Text* path : paths) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(path->c_str(), GetFileExInfoStandard, &data)) {
            bytes += (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
    }
    return static_cast<DWORD>((bytes + 1023) / 1024);
}

}  // namespace

int SetUp(Scope scope)
{
    Installation installation;
    StepFailure failure;
    if (!LocateInstallation(&installation, &failure, scope)) {
        return ReportStop(L"Set-up", failure, UndoLog());
    }
    const bool allUsers = scope == Scope::kAllUsers;
    Text header(L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L": setting up halvenor-fix for ");
    Print(header.Append(allUsers ? Text(L"all users of this PC") : installation.userId).Append(L".\n\n"));
    // For all users, whose account runs set-up does not matter: an
    // administrator's, maybe not the owner's. Nothing of it is set up for
    // that account, and no notice is started from it.
    const OwnerContext context =
        allUsers ? OwnerContext::kElevated : JudgeOwnerContext(ReadContextFacts(installation.userId));
    if (context == OwnerContext::kOtherUser) {
        Text refusal(L"This set-up runs as ");
        PrintError(refusal.Append(installation.userId)
                       .Append(L", not as the user signed in here, and would set halvenor-fix up for that account "
                               L"only. Nothing was changed.\nRun it from your own Command Prompt, not as "
                               L"administrator.\n"));
        return kExitFailedUndone;
    }
    // For all users, an earlier programs folder is worked in only as one that
    // set-up made: no link, owned by the system or administrators, and as
    // closed to other users as Program Files' own folders are (HeldFolder).
    // The programs in it run as the system.
    if (allUsers && FolderExists(installation.folder)) {
        HeldFolder programs;
        if (!programs.Hold(installation.folder, FolderKind::kPrograms, &failure)) {
            Text step(L"refusing the programs' folder ");
            failure.step = step.Append(installation.folder).Append(L", which ").Append(PlaceWords(programs.place()))
                               .Append(L" (remove it as an administrator, and run set-up again)");
            return ReportStop(L"Set-up", failure, UndoLog());
        }
    }
    if (!installation.RunsFromFolder()) {
        const Text* const programs[] = {&installation.sourceTool, &installation.sourceTaskProgram};
        for (const Text* program : programs) {
            if (!PathExists(*program)) {
                Text step(L"looking for the programs it sets up beside it, as ");
                failure.FailWin32(step.Append(*program), ERROR_FILE_NOT_FOUND);
                return ReportStop(L"Set-up", failure, UndoLog());
            }
        }
    }
    TaskScheduler scheduler(installation.taskName, installation.taskPath, installation.scope);
    if (!scheduler.Connect(&failure)) {
        return ReportStop(L"Set-up", failure, UndoLog());
    }
    RegistryAppsEntry entry(installation);
    return Install(installation, &scheduler, &entry, context == OwnerContext::kSame);
}

int Install(const Installation& installation, TaskStore* taskStore, Store<EntryValues>* entryStore,
            bool mayStartNotice)
{
    StepFailure failure;
    UndoLog undo;
    // What is there now, to put back if a later step fails: the entry as it
    // is, and of the task only the definition that the earlier set-up saved
    // in that entry (task_ownership.h).
    StoreChange<EntryValues> entry(entryStore);
    TaskChange task(taskStore);
    if (!entry.Take(&failure) || !task.Take(installation, entry.Previous(), &failure)) {
        return ReportStop(L"Set-up", failure, undo);
    }
    if (task.Foreign()) {
        PrintError(ForeignTaskWords(L"Set-up", installation, task.Facts()));
        return kExitFailedUndone;
    }

    const bool fromFolder = installation.RunsFromFolder();
    // For all users, a programs folder that set-up makes is the
    // Administrators group's (kSetUpOwnerSecurity), whoever runs set-up.
    FileReplacement files(installation.programsFolder, installation.folder,
                          installation.scope == Scope::kAllUsers ? kSetUpOwnerSecurity : nullptr);
    if (!fromFolder) {
        files.Add(installation.sourceTool, kToolName, installation.toolDigest);
        files.Add(installation.sourceTaskProgram, kTaskProgramName, installation.taskProgramDigest);
        files.Add(installation.sourceSetup, kSetupName);
    }
    // The entry saves exactly the definition that is registered.
    const Text definition = BuildTaskDefinition(TaskInputsFor(installation));
    task.Writes() = definition;
    // Set-up creates the programs folder when there is none; an earlier
    // set-up that did says so in its entry.
    const bool createsProgramsFolder =
        !FolderExists(installation.programsFolder) || SaysProgramsFolderCreated(entry.Previous());
    DescribeEntry(installation, SizeKbOf(installation), createsProgramsFolder, definition, &entry.Writes());

    NoticeEnding notice(installation, mayStartNotice);
    // For all users, the log's folder is made safe before the task that
    // writes in it as the system is registered.
    PcLogFolder logFolder(installation.logFolder);
    const bool allUsers = installation.scope == Scope::kAllUsers;
    // The task before the entry that saves its definition. When the entry
    // fails, undo puts back the earlier entry and the earlier task from the
    // definition that entry saved, together; when the task or a step before
    // it fails, neither has changed. Either way the two stay as they were,
    // or both become the new ones. A set-up cut off between the two leaves
    // an entry that saves the earlier definition: still one that set-up
    // wrote, which is all that a later undo relies on.
    ReversibleStep* const userSteps[] = {&notice, &files, &task, &entry};
    ReversibleStep* const pcSteps[] = {&notice, &files, &logFolder, &task, &entry};
    if (!(allUsers ? ApplyInOrder(pcSteps, ARRAYSIZE(pcSteps), &failure, &undo)
                   : ApplyInOrder(userSteps, ARRAYSIZE(userSteps), &failure, &undo))) {
        return ReportStop(L"Set-up", failure, undo);
    }
    const bool updated = files.Replaced() || fromFolder;
    files.Finish();
    if (allUsers) {
        logFolder.Finish();
    }

    Text report;
    if (notice.WasUp()) {
        report.Append(L"Took away the notice that halvenor-fix-task.exe showed, to replace the programs.\n");
    }
    if (fromFolder) {
        report.Append(L"The programs are in place in ").Append(installation.folder).Append(L"\n");
    } else {
        report.Append(updated ? L"Updated" : L"Copied")
            .Append(L" halvenor-fix.exe, halvenor-fix-task.exe and halvenor-fix-setup.exe ")
            .Append(updated ? L"in\n  " : L"into\n  ")
            .Append(installation.folder)
            .Append(L"\n");
    }
    report.Append(task.Existed() ? L"Replaced" : L"Registered")
        .Append(L" the task ")
        .Append(installation.taskPath)
        .Append(L", which runs halvenor-fix.exe\n  ")
        .Append(WhenTheTaskRuns(installation.scope))
        .Append(L",\n  with no window, through halvenor-fix-task.exe, which keeps a record of each run in\n  ")
        .Append(installation.log)
        .Append(L".\n");
    if (allUsers) {
        report.Append(logFolder.Created() ? L"Created" : L"Made")
            .Append(L" the log's folder so that only the system and administrators may change\n  what is in it; users may read it.\n");
    }
    report.Append(entry.Existed() ? L"Updated halvenor-fix in" : L"Added halvenor-fix to")
        .Append(L" Settings > Apps.\n\nRunning halvenor-fix.exe once now:\n");
    Print(report);

    DWORD exitStatus = 0;
    Text closing(L"\n");
    if (RunTool(installation.tool, installation.folder, &exitStatus, &failure)) {
        closing.Append(DescribeToolStatus(exitStatus));
        // The card still not fixed: the notice comes back, with this run's
        // outcome.
        if (notice.WasUp() && exitStatus != 0 && !mayStartNotice) {
            closing.Append(L"\nThe notice was not put back: this set-up runs as administrator, and your own "
                           L"programs could not reach a notice started from it. The task's next run shows it "
                           L"again.");
        } else if (notice.WasUp() && exitStatus != 0) {
            StepFailure noticeFailure;
            closing.Append(notice.PutBackFor(exitStatus, &noticeFailure)
                               ? Text(L"\nThe notice is back in the notification area.")
                               : Text(L"\nThe notice could not be put back: ").Append(noticeFailure.Describe()));
        }
    } else {
        closing.Append(L"It could not be run: ").Append(failure.Describe()).Append(
            allUsers ? L"\nThe task runs it at the next start, logon or wake."
                     : L"\nThe task runs it at your next logon or wake.");
    }
    closing.Append(L"\n\nTo see how it stands later: halvenor-fix-setup.exe /status")
        .Append(installation.scopeOption)
        .Append(allUsers ? L"\nTo undo all of this: in Settings > Apps, uninstall halvenor-fix (all users), or run\n  "
                         : L"\nTo undo all of this: in Settings > Apps, uninstall halvenor-fix, or run\n  ")
        .Append(RemoveCommand(installation, false))
        .Append(L"\n");
    Print(closing);
    return kExitDone;
}
