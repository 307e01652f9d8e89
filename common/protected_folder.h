#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>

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

// What securing the folder found and did, to undo it: the folder that was
// there stays open, so that undo sets its DACL back through the same
// handle, opened before the DACL changed.
class FolderSecuring {
public:
    FolderSecuring() = default;
    FolderSecuring(const FolderSecuring&) = delete;
    FolderSecuring& operator=(const FolderSecuring&) = delete;
    ~FolderSecuring() { Close(); }

    bool created = false;
    // When it was there: its DACL before, as SDDL, and the folder itself.
    Text previousSecurity;
    HANDLE folder = INVALID_HANDLE_VALUE;

    void Close()
    {
        if (folder != INVALID_HANDLE_VALUE) {
            CloseHandle(folder);
            folder = INVALID_HANDLE_VALUE;
        }
    }
};

// Creates <path> with that DACL, given at creation so that it never exists
// with inherited rights; or, when a folder of that name is there, opens it
// without following a reparse point, refuses it when it is a reparse point
// or is owned by another than the system, the Administrators group or this
// process's own account, and sets that DACL through the handle, never
// through the path.
bool SecurePcFolder(const Text& path, FolderSecuring* securing, StepFailure* failure);

// Takes back what SecurePcFolder did: removes the folder it created, when
// nothing has been put in it, or puts the DACL it replaced back.
bool UnsecurePcFolder(const Text& path, FolderSecuring* securing, StepFailure* failure);
