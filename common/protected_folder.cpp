#include "protected_folder.h"

#include "own_task.h"

#include <aclapi.h>
#include <sddl.h>

// winerror.h's, which MinGW's copy lacks.
#ifndef ERROR_REPARSE_POINT_ENCOUNTERED
#define ERROR_REPARSE_POINT_ENCOUNTERED 4395L
#endif

namespace {

// A security descriptor from SDDL, freed when it goes out of scope.
class SecurityFromText {
public:
    explicit SecurityFromText(const wchar_t* sddl)
    {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_, nullptr)) {
            error_ = GetLastError();
            descriptor_ = nullptr;
        }
    }
    SecurityFromText(const SecurityFromText&) = delete;
    SecurityFromText& operator=(const SecurityFromText&) = delete;
    ~SecurityFromText() { LocalFree(descriptor_); }

    PSECURITY_DESCRIPTOR get() const { return descriptor_; }
    DWORD error() const { return error_; }
    PACL Dacl() const
    {
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
        return present ? dacl : nullptr;
    }
    bool Protected() const
    {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        return GetSecurityDescriptorControl(descriptor_, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
    }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    DWORD error_ = ERROR_SUCCESS;
};

Text FolderStep(const wchar_t* what, const Text& path)
{
    Text step(what);
    return step.Append(path);
}

// The folder <path> itself, opened for its security, never through a
// reparse point: a junction or symbolic link is opened as itself.
HANDLE OpenFolderItself(const Text& path, DWORD access)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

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
    const HANDLE folder = OpenFolderItself(path, READ_CONTROL | WRITE_DAC);
    securing->folder = folder;
    if (folder == INVALID_HANDLE_VALUE) {
        return failure->FailWin32(FolderStep(L"opening the log's folder ", path), GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION information;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR before = nullptr;
    DWORD error = ERROR_SUCCESS;
    const wchar_t* step = L"checking the log's folder ";
    if (!GetFileInformationByHandle(folder, &information)) {
        error = GetLastError();
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        step = L"refusing the log's folder, a link to elsewhere (a junction or symbolic link): ";
        error = ERROR_REPARSE_POINT_ENCOUNTERED;
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        step = L"refusing the log's folder, a file: ";
        error = ERROR_DIRECTORY;
    } else if ((error = GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, nullptr, nullptr, &before)) != ERROR_SUCCESS) {
        step = L"reading the security of the log's folder ";
    } else if (!IsTrustedOwner(owner)) {
        step = L"refusing the log's folder, which another user owns: ";
        error = ERROR_INVALID_OWNER;
    } else {
        wchar_t* text = nullptr;
        if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(before, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                  &text, nullptr)) {
            error = GetLastError();
            step = L"reading the security of the log's folder ";
        } else {
            securing->previousSecurity = Text(text);
            LocalFree(text);
            if (!SetDaclThrough(folder, security.Dacl(), true)) {
                error = GetLastError();
                step = L"setting who may change the log's folder ";
            }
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
