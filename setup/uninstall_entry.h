#pragma once

#include "installation.h"
#include "step_failure.h"

#include <windows.h>

// The per-user entry that lists halvenor-fix in Settings > Apps (and in
// Programs and Features), under HKEY_CURRENT_USER\...\Uninstall\halvenor-fix.
bool UninstallEntryExists();
// Writes the entry for <installation>, replacing one that is there.
// <sizeKb> is what the installed files take; <createdProgramsFolder> says
// that set-up created the user's programs folder, which removal then takes
// away too when nothing else is in it.
bool WriteUninstallEntry(const Installation& installation, DWORD sizeKb, bool createdProgramsFolder,
                         StepFailure* failure);
// Whether the entry says that set-up created the programs folder.
bool EntrySaysProgramsFolderCreated();
bool DeleteUninstallEntry(StepFailure* failure);

// The command that removes halvenor-fix as "/remove" does, as the entry
// names it: the installed set-up program, quoted, and its arguments.
Text RemoveCommand(const Installation& installation, bool quiet);

// The entry as it was, to put back when a later step fails.
class UninstallEntrySnapshot {
public:
    UninstallEntrySnapshot() = default;
    UninstallEntrySnapshot(const UninstallEntrySnapshot&) = delete;
    UninstallEntrySnapshot& operator=(const UninstallEntrySnapshot&) = delete;

    bool Take(StepFailure* failure);
    bool Existed() const { return existed_; }
    // Makes the entry what it was: absent, or with the same values.
    bool Restore(StepFailure* failure) const;

private:
    // More than set-up writes, with room for values another program added.
    static constexpr DWORD kMostValues = 32;
    struct Value {
        Value() = default;
        Value(const Value&) = delete;
        Value& operator=(const Value&) = delete;
        ~Value();
        Text name;
        DWORD type = 0;
        BYTE* data = nullptr;
        DWORD size = 0;
    };
    bool existed_ = false;
    Value values_[kMostValues];
    DWORD count_ = 0;
};
