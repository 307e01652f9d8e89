#include "pc_log_folder.h"

#include "own_task.h"

#include <aclapi.h>
#include <sddl.h>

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


// The folder that is there, opened as itself with <access> and checked: a
// plain folder (OpenPlainFolder) whose owner could change it anyway. On
// success, <folder> is open and <before> holds its owner and DACL, for
// LocalFree.
bool CheckExisting(const Text& path, DWORD access, HANDLE* folder, PSECURITY_DESCRIPTOR* before,
                   StepFailure* failure)
{
    *before = nullptr;
    if (!OpenPlainFolder(path, access, folder, failure)) {
        return false;
    }
    PSID owner = nullptr;
    DWORD error = ERROR_SUCCESS;
    const wchar_t* step = L"reading the security of the log's folder ";
    if ((error = GetSecurityInfo(*folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, nullptr, nullptr, before)) != ERROR_SUCCESS) {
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

bool SetDaclThrough(HANDLE folder, PACL dacl, bool isProtected)
{
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD status = SetSecurityInfo(folder, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    SetLastError(status);
    return status == ERROR_SUCCESS;
}

// The folder that is there: checked, then given the DACL through its handle.
bool SecureExisting(const Text& path, const SecurityFromText& security, FolderSecuring* securing,
                    StepFailure* failure)
{
    PSECURITY_DESCRIPTOR before = nullptr;
    if (!CheckExisting(path, READ_CONTROL | WRITE_DAC, &securing->folder, &before, failure)) {
        return false;
    }
    wchar_t* text = nullptr;
    DWORD error = ERROR_SUCCESS;
    const wchar_t* step = L"reading the security of the log's folder ";
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(before, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr)) {
        error = GetLastError();
    } else {
        securing->previousSecurity = Text(text);
        LocalFree(text);
        if (!SetDaclThrough(securing->folder, security.Dacl(), true)) {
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
    if (!SetDaclThrough(securing->folder, previous.Dacl(), previous.Protected())) {
        return failure->FailWin32(FolderStep(L"putting back who may change the log's folder ", path),
                                  GetLastError());
    }
    securing->previousSecurity = Text();
    securing->Close();
    return true;
}
