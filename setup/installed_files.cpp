#include "installed_files.h"

#include "file_replacement.h"
#include "pc_log_folder.h"
#include "protected_folder.h"
#include "paths.h"
#include "run_lock.h"
#include "run_log.h"

namespace {

// Deletes <file>; when it stays, so does <folder>, with it.
bool DeleteInFolder(const Text& file, const Text& folder, UndoLog* left, StepFailure* failure)
{
    if (!DeleteInstalled(file, failure)) {
        left->Add(FolderRemains(folder, L"what could not be deleted"));
        return false;
    }
    return true;
}

// Removes <folder>, gone or not, unless something else is in it, or another
// program holds it open, which is waited for a few seconds.
bool RemoveEmptiedFolder(const Text& folder, UndoLog* left, StepFailure* failure)
{
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; !RemoveDirectoryW(folder.c_str()) && FolderExists(folder); ++attempt) {
        error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION || attempt == 50) {
            const bool held = error == ERROR_SHARING_VIOLATION;
            Text step(L"removing the folder ");
            left->Add(held ? step.Append(folder).Append(L": another program holds it open. Close it, and run removal again")
                           : FolderRemains(folder, L"other files"));
            return failure->FailWin32(FolderStep(L"removing the folder ", folder)
                                          .Append(held ? L", which another program holds open" : L", which still holds other files"),
                                      error);
        }
        Sleep(100);
    }
    return true;
}

// The installed programs, and what an interrupted set-up left beside them.
bool DeletePrograms(const Text& folder, UndoLog* left, StepFailure* failure)
{
    const wchar_t* const names[] = {kToolName, kTaskProgramName, kSetupName};
    const wchar_t* const suffixes[] = {L"", L".new", L".old"};
    for (const wchar_t* name : names) {
        for (const wchar_t* suffix : suffixes) {
            Text path = JoinPath(folder, name);
            path.Append(suffix);
            if (!DeleteInFolder(path, folder, left, failure)) {
                return false;
            }
        }
    }
    return RemoveEmptiedFolder(folder, left, failure);
}

// What a folder or file of the PC's that is left as it is says of itself.
void LeaveAlone(const Text& path, Place place, const wchar_t* hint, UndoLog* left, StepFailure* failure,
                bool* whole)
{
    Text line(path);
    left->Add(line.Append(L" is left as it is: it ").Append(PlaceWords(place)).Append(L". ").Append(hint));
    if (*whole) {
        failure->FailWin32(FolderStep(L"removing ", path), PlaceError(place));
    }
    *whole = false;
}

// The PC's log and what runs leave beside it, each judged set-up's before
// it is deleted through a handle to it; one in use is waited for a few
// seconds, as a reader of the log lets go.
bool DeletePcLogFiles(const HeldFolder& folder, UndoLog* left, StepFailure* failure)
{
    Text files[kPcLogFolderFileCount];
    PcLogFolderFiles(folder.path(), files);
    bool whole = true;
    for (const Text& file : files) {
        Place place = Place::kSetUps;
        DWORD error = ERROR_SUCCESS;
        bool deleted = DeleteJudgedFile(file, &place, &error);
        for (int attempt = 0; !deleted && place == Place::kBusy && attempt < 50; ++attempt) {
            Sleep(100);
            deleted = DeleteJudgedFile(file, &place, &error);
        }
        if (!deleted) {
            LeaveAlone(file, place,
                       place == Place::kBusy ? L"Close what has it open, and run removal again."
                                             : L"Delete it as an administrator if you do not need it.",
                       left, failure, &whole);
        }
    }
    return whole;
}

// For all users: the PC's programs folder and log folder, each used only
// once held as set-up's; what is not set-up's is left, and named.
bool RemovePcFiles(const Installation& installation, UndoLog* left, StepFailure* failure)
{
    bool whole = true;
    HeldFolder programs;
    StepFailure notSetUps;
    if (programs.Hold(installation.folder, FolderKind::kPrograms, &notSetUps)) {
        programs.Close();
        if (!DeletePrograms(installation.folder, left, failure)) {
            whole = false;
        }
    } else if (programs.place() != Place::kAbsent) {
        LeaveAlone(installation.folder, programs.place(), L"Remove it as an administrator if you do not need it.",
                   left, failure, &whole);
    }
    HeldFolder logs;
    if (logs.Hold(installation.logFolder, FolderKind::kPcLog, &notSetUps)) {
        const bool filesGone = DeletePcLogFiles(logs, left, failure);
        logs.Close();
        if (filesGone && !RemoveEmptiedFolder(installation.logFolder, left, whole ? failure : &notSetUps)) {
            whole = false;
        }
        whole = whole && filesGone;
    } else if (logs.place() != Place::kAbsent) {
        LeaveAlone(installation.logFolder, logs.place(), L"Remove it as an administrator if you do not need it.",
                   left, failure, &whole);
    }
    return whole;
}

}  // namespace

Text FolderRemains(const Text& folder, const wchar_t* what)
{
    Text remains(L"the folder ");
    return remains.Append(folder).Append(L" remains, with ").Append(what).Append(L" in it");
}

bool DeleteInstalled(const Text& file, StepFailure* failure)
{
    DWORD error = 0;
    if (!DeleteFileWhenFree(file, &error)) {
        Text step(L"deleting ");
        return failure->FailWin32(step.Append(file), error);
    }
    return true;
}

bool RemoveInstalledFiles(const Installation& installation, bool programsFolderToo, UndoLog* left,
                          StepFailure* failure)
{
    if (installation.scope == Scope::kAllUsers) {
        return RemovePcFiles(installation, left, failure);
    }
    if (!DeletePrograms(installation.folder, left, failure)) {
        return false;
    }
    // Another program's files in it keep it, as they should.
    if (programsFolderToo) {
        RemoveDirectoryW(installation.programsFolder.c_str());
    }
    // The log, and what a run that died while writing it left beside it.
    const Text files[] = {installation.log, NewLogPath(installation.log), WaitingLogPath(installation.log),
                          LogLockPath(installation.log)};
    for (const Text& file : files) {
        if (!DeleteInFolder(file, installation.logFolder, left, failure)) {
            return false;
        }
    }
    return RemoveEmptiedFolder(installation.logFolder, left, failure);
}
