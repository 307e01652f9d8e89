#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>
#include <sddl.h>

// The PC's log folder, %ProgramData%\halvenor-fix, which a run as the system
// writes in. %ProgramData% lets every user create files in a new subfolder,
// so a user could plant a link there that a run as the system would write
// through. This folder has a DACL of its own instead, protected from
// inheritance: the system and administrators have full control, users
// (BUILTIN\Users) read and execute. Its owner is the Administrators group,
// named here, since an owner may always change an object's rights: by
// default Windows makes an administrator who creates an object its owner,
// and that account, unelevated, is no administrator. The SDDL form, as it
// is given:
inline constexpr wchar_t kPcLogFolderSecurity[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";

// For a run as the system, before it writes there: opens <path> as
// OpenPcFolder does, to be held until the writing is done, so that the
// folder it checked is the one written in. A run never creates it: set-up
// does, with kPcLogFolderSecurity.
bool HoldPcFolder(const Text& path, HANDLE* folder, StepFailure* failure);

// A security descriptor from SDDL, freed when it goes out of scope.
class SecurityFromText final {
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
    PSID Owner() const
    {
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        GetSecurityDescriptorOwner(descriptor_, &owner, &defaulted);
        return owner;
    }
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

// "<what><path>", as the folder's steps name themselves.
Text FolderStep(const wchar_t* what, const Text& path);

// Opens the folder <path> itself with <access> (and READ_CONTROL and
// FILE_LIST_DIRECTORY), never through a reparse point, and sharing no
// delete, so that it cannot be renamed or deleted while open; refuses it, closed, when it is a reparse
// point (a junction or symbolic link), a file, or owned by another than the
// system, the Administrators group or this process's own account (a folder
// that another user created first is that user's, who could change its
// rights). On success <before> holds its owner and DACL, for LocalFree.
bool OpenPcFolder(const Text& path, DWORD access, HANDLE* folder, PSECURITY_DESCRIPTOR* before,
                  StepFailure* failure);
