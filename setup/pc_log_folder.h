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

// The files that set-up, its removal and runs as the system make in the
// PC's log folder <folder>: the log and what runs put beside it, the PC's
// run lock, 1.5.0's, and the file that tells the notices to end.
inline constexpr int kPcLogFolderFileCount = 7;
void PcLogFolderFiles(const Text& folder, Text (&files)[kPcLogFolderFileCount]);

// Creates <path> with kPcLogFolderSecurity, given at creation so that it
// never exists with inherited rights; or, when a folder of that name is
// there, refuses it unless it is a folder, no link, and owned by the system,
// the Administrators group or this account (JudgeFolder), and everything in
// of set-up's files in it are set-up's too (JudgeFile, PcLogFolderFiles), and
// gives it that owner and DACL through
// the handle it was judged by, never through the path.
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
    // Once set-up is done: deletes what earlier releases left in the folder.
    void Finish();
    bool Created() const { return securing_.created; }

private:
    Text folder_;
    FolderSecuring securing_;
    bool applied_ = false;
    bool createdLock_ = false;
};
