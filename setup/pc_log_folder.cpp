#include "pc_log_folder.h"

#include "elevation.h"
#include "own_task.h"
#include "paths.h"
#include "run_lock.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// An administrator's token holds these, disabled. Taking ownership opens
// the folder for WRITE_OWNER whatever its DACL grants, which an owner is
// not given by being the owner; restoring lets undo give the folder back
// any owner it had, which otherwise must be this account or a group of its
// token (Owner of a New Object).
void EnableOwnershipPrivileges()
{
    EnablePrivilege(SE_TAKE_OWNERSHIP_NAME);
    EnablePrivilege(SE_RESTORE_NAME);
}

// Gives the folder <security>'s owner and DACL, through its handle.
bool SetSecurityThrough(HANDLE folder, const SecurityFromText& security)
{
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
        (security.Protected() ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD status =
        SetSecurityInfo(folder, SE_FILE_OBJECT, what, security.Owner(), nullptr, security.Dacl(), nullptr);
    SetLastError(status);
    return status == ERROR_SUCCESS;
}

// The folder that is there: checked, then given the Administrators group as
// its owner and the DACL, through its handle: an owner may always change
// an object's rights, and an administrator's own account, unelevated, is
// no administrator.
bool SecureExisting(const Text& path, const SecurityFromText& security, FolderSecuring* securing,
                    StepFailure* failure)
{
    PSECURITY_DESCRIPTOR before = nullptr;
    EnableOwnershipPrivileges();
    if (!OpenPcFolder(path, WRITE_DAC | WRITE_OWNER, &securing->folder, &before, failure)) {
        return false;
    }
    wchar_t* text = nullptr;
    DWORD error = ERROR_SUCCESS;
    const wchar_t* step = L"reading the security of the log's folder ";
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            before, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        error = GetLastError();
    } else {
        securing->previousSecurity = Text(text);
        LocalFree(text);
        if (!SetSecurityThrough(securing->folder, security)) {
            error = GetLastError();
            step = L"setting who may change the log's folder ";
        }
    }
    LocalFree(before);
    if (error != ERROR_SUCCESS) {
        securing->previousSecurity = Text();
        securing->Close();
        return failure->FailWin32(FolderStep(step, path), error);
    }
    return true;
}

}  // namespace

bool SecurePcFolder(const Text& path, FolderSecuring* securing, StepFailure* failure)
{
    securing->Close();
    securing->created = false;
    securing->previousSecurity = Text();
    const SecurityFromText security(kPcLogFolderSecurity);
    if (security.get() == nullptr) {
        return failure->FailWin32(L"making the security of the log's folder", security.error());
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.get(), FALSE};
    if (CreateDirectoryW(path.c_str(), &attributes)) {
        securing->created = true;
        return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
        return failure->FailWin32(FolderStep(L"creating the log's folder ", path), error);
    }
    return SecureExisting(path, security, securing, failure);
}

bool UnsecurePcFolder(const Text& path, FolderSecuring* securing, StepFailure* failure)
{
    if (securing->created) {
        if (!RemoveDirectoryW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            return failure->FailWin32(FolderStep(L"removing the log's folder ", path), GetLastError());
        }
        securing->created = false;
        return true;
    }
    if (securing->previousSecurity.empty() || securing->folder == INVALID_HANDLE_VALUE) {
        return true;
    }
    const SecurityFromText previous(securing->previousSecurity.c_str());
    if (previous.get() == nullptr) {
        return failure->FailWin32(FolderStep(L"putting back who may change the log's folder ", path),
                                  previous.error());
    }
    if (!SetSecurityThrough(securing->folder, previous)) {
        return failure->FailWin32(FolderStep(L"putting back who may change the log's folder ", path),
                                  GetLastError());
    }
    securing->previousSecurity = Text();
    securing->Close();
    return true;
}

bool PcLogFolder::Apply(StepFailure* failure)
{
    applied_ = SecurePcFolder(folder_, &securing_, failure);
    if (!applied_) {
        return false;
    }
    // Users may open it to read, and so take part in the lock; only the
    // system and administrators create or delete it, as the folder's rights
    // say.
    const Text lock = JoinPath(folder_, kPcRunLockName);
    const HANDLE file = CreateFileW(lock.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        createdLock_ = true;
    } else if (GetLastError() != ERROR_FILE_EXISTS) {
        return failure->FailWin32(FolderStep(L"creating the run's lock file in ", folder_), GetLastError());
    }
    return true;
}

bool PcLogFolder::Undo(StepFailure* failure)
{
    if (createdLock_) {
        const Text lock = JoinPath(folder_, kPcRunLockName);
        if (!DeleteFileW(lock.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            return failure->FailWin32(FolderStep(L"deleting the run's lock file in ", folder_), GetLastError());
        }
        createdLock_ = false;
    }
    if (!applied_) {
        return true;
    }
    applied_ = !UnsecurePcFolder(folder_, &securing_, failure);
    return !applied_;
}
