#include "protected_folder.h"

#include "own_task.h"

#include <aclapi.h>
#include <sddl.h>

// winerror.h's, which MinGW's copy lacks.
#ifndef ERROR_REPARSE_POINT_ENCOUNTERED
#define ERROR_REPARSE_POINT_ENCOUNTERED 4395L
#endif

Text FolderStep(const wchar_t* what, const Text& path)
{
    Text step(what);
    return step.Append(path);
}

namespace {

// An owner who could change the folder anyway: the system, the
// Administrators group, or the account this process runs as, which for
// set-up for all users is an administrator's and for the task the
// system's. A folder that another user created first is that user's.
bool IsTrustedOwner(PSID owner)
{
    if (owner == nullptr || !IsValidSid(owner)) {
        return false;
    }
    if (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
        return true;
    }
    UserAccount self;
    StepFailure ignored;
    return FindCurrentUser(&self, &ignored) && EqualSid(owner, self.sid);
}

}  // namespace

bool OpenPcFolder(const Text& path, DWORD access, HANDLE* folder, PSECURITY_DESCRIPTOR* before,
                  StepFailure* failure)
{
    *before = nullptr;
    // No FILE_SHARE_DELETE, on a handle with data access (listing), which
    // sharing counts: while it is open, nobody renames or deletes the folder
    // to put a link in its place. Files in it are made, renamed and deleted
    // as before.
    *folder = CreateFileW(path.c_str(), access | READ_CONTROL | FILE_LIST_DIRECTORY,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (*folder == INVALID_HANDLE_VALUE) {
        return failure->FailWin32(FolderStep(L"opening the log's folder ", path), GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION information;
    PSID owner = nullptr;
    DWORD error = ERROR_SUCCESS;
    const wchar_t* step = L"refusing the log's folder, a link or a file: ";
    if (!GetFileInformationByHandle(*folder, &information)) {
        error = GetLastError();
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = ERROR_REPARSE_POINT_ENCOUNTERED;
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ERROR_DIRECTORY;
    } else if ((error = GetSecurityInfo(*folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, nullptr, nullptr, before)) != ERROR_SUCCESS) {
        step = L"reading the security of the log's folder ";
    } else if (!IsTrustedOwner(owner)) {
        step = L"refusing the log's folder, which another user owns: ";
        error = ERROR_INVALID_OWNER;
    }
    if (error != ERROR_SUCCESS) {
        LocalFree(*before);
        *before = nullptr;
        CloseHandle(*folder);
        *folder = INVALID_HANDLE_VALUE;
        return failure->FailWin32(FolderStep(step, path), error);
    }
    return true;
}

bool HoldPcFolder(const Text& path, HANDLE* folder, StepFailure* failure)
{
    PSECURITY_DESCRIPTOR before = nullptr;
    if (!OpenPcFolder(path, 0, folder, &before, failure)) {
        return false;
    }
    LocalFree(before);
    return true;
}
