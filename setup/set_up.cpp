#include "set_up.h"

#include "console.h"
#include "file_replacement.h"
#include "installation.h"
#include "notification_setting.h"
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
    Print(Text(L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L"\n\n"));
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
    // The copy set-up makes of itself is checked against its own file as
    // held since it started, which another program that has the file open
    // for writing or deleting keeps from being held.
    if (!installation.RunsFromFolder() && installation.sourceSetupHeld == INVALID_HANDLE_VALUE) {
        Text refusal(L"Another program has ");
        PrintError(refusal.Append(installation.sourceSetup)
                       .Append(L" open, so set-up cannot be sure that the copy it would make of itself is this "
                               L"program. Nothing was changed.\nUnpack the zip again, into a folder of your own, "
                               L"and run set-up from there.\n"));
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
        files.Add(installation.sourceSetup, kSetupName, nullptr, installation.sourceSetupHeld);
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

    // What the owner came for first: whether the card is fixed now. Then
    // for whom it is set up, what set-up did and what happens next, in a few
    // lines; the folders, the task and its triggers are /status's and
    // /show's to tell. What the tool printed comes last.
    DWORD exitStatus = 0;
    Text printed;
    const bool ran = RunTool(installation.tool, installation.folder, &exitStatus, &printed, &failure);
    Text report;
    if (!ran) {
        report.Append(L"The card is not fixed now: halvenor-fix.exe could not be run: ").Append(failure.Describe());
    } else {
        report.Append(exitStatus == kToolFixed ? L"The card is fixed now: both bits are set."
                                               : L"The card is not fixed now: why is at the end, under halvenor-fix.exe's run.");
    }
    // For whom, then what set-up did, in two lines.
    const wchar_t* const programs = fromFolder ? L"Found the programs in place" : updated ? L"Updated the programs" : L"Copied the programs";
    const wchar_t* const taskDone = task.Existed() ? L"replaced the task" : L"registered the task";
    if (allUsers) {
        report.Append(L"\nhalvenor-fix is set up for everyone on this PC.\n")
            .Append(programs)
            .Append(L", ")
            .Append(taskDone)
            .Append(logFolder.Created() ? L" and created the log's folder.\n" : L" and secured the log's folder.\n");
    } else {
        report.Append(L"\nhalvenor-fix is set up only for you (")
            .Append(installation.userId)
            .Append(L").\n")
            .Append(programs)
            .Append(L" and ")
            .Append(taskDone)
            .Append(L".\n");
    }
    report.Append(entry.Existed() ? L"Updated halvenor-fix in Settings > Apps.\n" : L"Added halvenor-fix to Settings > Apps.\n");
    if (notice.WasUp()) {
        report.Append(L"Took away the notice that halvenor-fix-task.exe showed, to replace the programs.\n");
        // The card still not fixed: the notice comes back, with this run's
        // outcome.
        if (ran && exitStatus != kToolFixed && !mayStartNotice) {
            report.Append(L"The notice was not put back: this set-up runs as administrator, and your own programs "
                          L"could not reach a notice started from it. The task's next run shows it again.\n");
        } else if (ran && exitStatus != kToolFixed) {
            StepFailure noticeFailure;
            report.Append(notice.PutBackFor(exitStatus, &noticeFailure)
                              ? Text(L"The notice is back in the notification area.\n")
                              : Text(L"The notice could not be put back: ").Append(noticeFailure.Describe()).Append(L"\n"));
        }
    }
    // Notifications are each user's own to turn off.
    if (allUsers) {
        report.Append(L"\nWindows will fix the card again at each start, logon and wake, with or without\n"
                      L"anyone signed in. If it cannot, an icon appears in the notification area of\n"
                      L"whoever is signed in, unless they turned notifications off.\n");
    } else {
        report.Append(NotificationsOn() ? L"\nWindows will fix the card again at each of your logons and each wake. If it\n"
                                          L"cannot, an icon appears in the notification area.\n"
                                        : L"\nWindows will fix the card again at each of your logons and each wake.\n"
                                          L"Notifications are off, so a run that cannot does not tell you\n"
                                          L"(halvenor-fix-setup.exe /notify on turns them on).\n");
    }
    report.Append(L"\nTo see how it stands: halvenor-fix-setup.exe /status")
        .Append(installation.scopeOption)
        .Append(allUsers ? L"\nTo remove it: in Settings > Apps, uninstall halvenor-fix (everyone on this PC)\nor run\n  "
                         : L"\nTo remove it: in Settings > Apps, uninstall halvenor-fix, or run\n  ")
        .Append(RemoveCommand(installation, false))
        .Append(L"\n");
    if (ran) {
        report.Append(L"\nhalvenor-fix.exe's run:\n");
        AppendEachLine(&report, printed, L"  ", L"\n");
        report.Append(L"  ").Append(DescribeToolStatus(exitStatus)).Append(L"\n");
    }
    Print(report);
    return kExitDone;
}
