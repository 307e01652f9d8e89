#pragma once

#include "protected_folder.h"
#include "reversible_step.h"

// What securing the folder found and did, to undo it: the folder that was
// there stays open, so that undo sets its owner and DACL back through the
// same handle, opened before they changed.
class FolderSecuring {
public:
    FolderSecuring() = default;
    FolderSecuring(const FolderSecuring&) = delete;
    FolderSecuring& operator=(const FolderSecuring&) = delete;
    ~FolderSecuring() { Close(); }

    bool created = false;
    // When it was there: its owner and DACL before, as SDDL, and the folder
    // itself.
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

// Creates <path> with kPcLogFolderSecurity, given at creation so that it
// never exists with inherited rights; or, when a folder of that name is
// there, refuses it unless OpenPcFolder accepts it, and gives it that owner
// and DACL through the handle OpenPcFolder opened, never through the path.
bool SecurePcFolder(const Text& path, FolderSecuring* securing, StepFailure* failure);

// Takes back what SecurePcFolder did: removes the folder it created, when
// nothing has been put in it, or puts the owner and DACL it replaced back.
bool UnsecurePcFolder(const Text& path, FolderSecuring* securing, StepFailure* failure);

// For a set-up for all users: the PC's log folder, created or made safe for
// a run as the system to write in, with the PC's run lock file in it
// (run_lock.h), as a step that Undo takes back.
class PcLogFolder final : public ReversibleStep {
public:
    explicit PcLogFolder(const Text& folder) : folder_(folder) {}

    bool Apply(StepFailure* failure) override;
    bool Undo(StepFailure* failure) override;
    bool Created() const { return securing_.created; }

private:
    Text folder_;
    FolderSecuring securing_;
    bool applied_ = false;
    bool createdLock_ = false;
};
