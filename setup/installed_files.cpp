#include "installed_files.h"

#include "file_replacement.h"
#include "paths.h"
#include "run_lock.h"
#include "run_log.h"

namespace {

// Deletes <file>; when it stays, so does <folder>, with it.
bool DeleteInFolder(const Text& file, const Text& folder, Text* remains, StepFailure* failure)
{
    if (!DeleteInstalled(file, failure)) {
        *remains = FolderRemains(folder, L"what could not be deleted");
        return false;
    }
    return true;
}

// Removes <folder>, gone or not, unless something else is in it.
bool RemoveEmptiedFolder(const Text& folder, Text* remains, StepFailure* failure)
{
    if (!RemoveDirectoryW(folder.c_str()) && FolderExists(folder)) {
        Text step(L"removing the folder ");
        *remains = FolderRemains(folder, L"other files");
        return failure->FailWin32(step.Append(folder).Append(L", which still holds other files"), GetLastError());
    }
    return true;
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

bool RemoveInstalledFiles(const Installation& installation, bool programsFolderToo, Text* remains,
                          StepFailure* failure)
{
    // The installed programs, and what an interrupted set-up left beside them.
    const wchar_t* const names[] = {kToolName, kTaskProgramName, kSetupName};
    const wchar_t* const suffixes[] = {L"", L".new", L".old"};
    for (const wchar_t* name : names) {
        for (const wchar_t* suffix : suffixes) {
            Text path = JoinPath(installation.folder, name);
            path.Append(suffix);
            if (!DeleteInFolder(path, installation.folder, remains, failure)) {
                return false;
            }
        }
    }
    if (!RemoveEmptiedFolder(installation.folder, remains, failure)) {
        return false;
    }
    // Another program's files in it keep it, as they should.
    if (programsFolderToo) {
        RemoveDirectoryW(installation.programsFolder.c_str());
    }
    // The log, and what a run that died while writing it left beside it.
    const Text files[] = {installation.log, NewLogPath(installation.log), WaitingLogPath(installation.log),
                          LogLockPath(installation.log), JoinPath(installation.logFolder, kPcRunLockName)};
    for (const Text& file : files) {
        if (!DeleteInFolder(file, installation.logFolder, remains, failure)) {
            return false;
        }
    }
    return RemoveEmptiedFolder(installation.logFolder, remains, failure);
}
