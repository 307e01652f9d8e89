#include "installation.h"

#include "program_digests.h"

#include "own_file.h"
#include "own_task.h"
#include "program_scope.h"
#include "run_log.h"

#include <windows.h>
#include <knownfolders.h>

namespace {

// FOLDERID_UserProgramFiles, %LOCALAPPDATA%\Programs by default. A system
// that does not know that folder (Wine 8) gets its documented default path.
// For all users, the PC's (program_scope.h).
bool ProgramsFolder(Scope scope, Text* path, StepFailure* failure)
{
    if (scope == Scope::kAllUsers) {
        return PcProgramsFolder(path, failure);
    }
    HRESULT result = S_OK;
    if (KnownFolderPath(FOLDERID_UserProgramFiles, path, &result)) {
        return true;
    }
    if (!KnownFolderPath(FOLDERID_LocalAppData, path, &result)) {
        return failure->Fail(L"finding your programs folder (%LOCALAPPDATA%\\Programs)", result);
    }
    *path = JoinPath(*path, L"Programs");
    return true;
}

// The user this process runs as: as DOMAIN\name, the form people read, and
// as a SID string. The task names the user by SID, which the Task Scheduler
// takes as it is; a name it would have to look up, and an account can be
// renamed (LogonTrigger.UserId: "User name or SID").
bool CurrentUser(Text* userId, Text* userSid, StepFailure* failure)
{
    UserAccount user;
    if (!FindCurrentUser(&user, failure)) {
        return false;
    }
    *userSid = user.sidText;
    const PSID sid = user.sid;
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = ARRAYSIZE(name);
    DWORD domainLength = ARRAYSIZE(domain);
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        return failure->FailWin32(L"finding the name of the user this program runs as", GetLastError());
    }
    *userId = Text();
    if (domain[0] != L'\0') {
        userId->Append(domain).Append(L'\\');
    }
    userId->Append(name);
    return true;
}

}  // namespace

bool Installation::RunsFromFolder() const
{
    return SameFolder(sourceFolder, folder);
}

bool LocateInstallation(Installation* installation, StepFailure* failure, Scope scope)
{
    const bool allUsers = scope == Scope::kAllUsers;
    installation->scope = scope;
    if (!ModulePath(&installation->sourceSetup, failure) ||
        !ProgramsFolder(scope, &installation->programsFolder, failure) ||
        !CurrentUser(&installation->userId, &installation->userSid, failure) ||
        !LocateLog(&installation->logFolder, &installation->log, failure, scope)) {
        return false;
    }
    installation->taskUserSid = allUsers ? Text(kSystemSid) : installation->userSid;
    installation->taskName = allUsers ? Text(kAllUsersTaskName) : TaskNameFor(installation->userSid);
    installation->entryRoot = allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    installation->entryKeyShown = Text(allUsers ? L"HKEY_LOCAL_MACHINE\\" : L"HKEY_CURRENT_USER\\");
    installation->entryKeyShown.Append(kUninstallKey);
    installation->scopeOption = allUsers ? L" /all-users" : L"";
    installation->taskPath = Text(L"\\");
    installation->taskPath.Append(installation->taskName);
    installation->sourceSetupHeld = OwnFile();
    installation->sourceFolder = FolderOf(installation->sourceSetup);
    installation->sourceTool = JoinPath(installation->sourceFolder, kToolName);
    installation->toolDigest = &kToolDigest;
    installation->taskProgramDigest = &kTaskProgramDigest;
    installation->sourceTaskProgram = JoinPath(installation->sourceFolder, kTaskProgramName);
    installation->folder = JoinPath(installation->programsFolder, kFolderName);
    installation->tool = JoinPath(installation->folder, kToolName);
    installation->taskProgram = JoinPath(installation->folder, kTaskProgramName);
    installation->setup = JoinPath(installation->folder, kSetupName);
    return true;
}
