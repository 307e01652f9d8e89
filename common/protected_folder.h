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
// named here: by default Windows makes an administrator who creates an
// object its owner, and one administrator's folder is not to be told from a
// user's. The SDDL form, as it is given:
inline constexpr wchar_t kPcLogFolderSecurity[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";

// For a run as the system, before it writes there: true when <path> is a
// plain folder, opened as itself, not a link to elsewhere and not a file.
// A run never creates it: set-up does, with kPcLogFolderSecurity, and only
// the system and administrators can change it since.
bool CheckPcFolder(const Text& path, StepFailure* failure);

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

// The folder <path> itself, opened with <access>, never through a reparse
// point: a junction or symbolic link is opened as itself.
HANDLE OpenFolderItself(const Text& path, DWORD access);

// Opens the folder <path> as itself with <access>; refuses it, closed,
// when it is a reparse point (a junction or symbolic link) or a file.
bool OpenPlainFolder(const Text& path, DWORD access, HANDLE* folder, StepFailure* failure);
