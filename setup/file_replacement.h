#pragma once

#include "program_digest.h"
#include "reversible_step.h"
#include "step_failure.h"
#include "text.h"

#include <windows.h>

// Puts copies of a few files into a folder so that either all of them
// replace what was there or none does, and takes them out again on request:
//
//   Stage    copies each file in beside its destination as <name>.new,
//            creating the folder (and its parent) when missing;
//   Commit   moves each file already there aside as <name>.old and each new
//            copy into its place;
//   Finish   deletes the old files: from here on there is no way back;
//   Undo     puts back what Commit replaced, deletes the new copies and the
//            folders Stage created.
//
// As a step of set-up, Apply is Stage and Commit. A failed Stage or Commit
// leaves the work for Undo, which the destructor runs unless Finish came
// first.
class FileReplacement final : public ReversibleStep {
public:
    static constexpr int kMostFiles = 4;

    // <folderSecurity>, when given, is the SDDL that the folder is created
    // with; its parent is created as Windows makes folders.
    FileReplacement(const Text& parent, const Text& folder, const wchar_t* folderSecurity = nullptr)
        : parent_(parent), folder_(folder), folderSecurity_(folderSecurity)
    {
    }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // Adds <source>, to be copied into the folder under <name>; with
    // <digest>, the copy must be that program (program_digest.h), and with
    // <original>, the same bytes as the file it holds open, or Stage fails.
    void Add(const Text& source, const wchar_t* name, const ProgramDigest* digest = nullptr,
             HANDLE original = INVALID_HANDLE_VALUE);
    bool Stage(StepFailure* failure);
    bool Commit(StepFailure* failure);
    bool Apply(StepFailure* failure) override { return Stage(failure) && Commit(failure); }
    void Finish();
    // Returns false when something could not be put back; <failure> says what.
    bool Undo(StepFailure* failure) override;

    // True when some file was there before: this is an update.
    bool Replaced() const;
    // True when Stage created the parent folder.
    bool CreatedParent() const { return createdParent_; }

private:
    struct File {
        const ProgramDigest* digest = nullptr;
        HANDLE original = INVALID_HANDLE_VALUE;
        Text source;
        Text target;
        Text staged;    // <target>.new
        Text previous;  // <target>.old
        bool copied = false;
        bool movedAside = false;
        bool inPlace = false;
    };

    Text parent_;
    Text folder_;
    const wchar_t* folderSecurity_;
    bool createdParent_ = false;
    bool createdFolder_ = false;
    bool finished_ = false;
    File files_[kMostFiles];
    int count_ = 0;
};

// Deletes a file, waiting a few seconds for whoever still has it open.
// True when it is gone, or was never there.
bool DeleteFileWhenFree(const Text& path, DWORD* error);
