#pragma once

#include "installation.h"
#include "step_failure.h"
#include "store_change.h"

#include <windows.h>

// The values of a registry key, read and written whole: as many as set-up
// writes, with room for values another program added.
class EntryValues {
public:
    static constexpr int kMostValues = 32;

    EntryValues() = default;
    EntryValues(const EntryValues&) = delete;
    EntryValues& operator=(const EntryValues&) = delete;
    ~EntryValues();

    // False when there is no room for it.
    bool Add(const Text& name, DWORD type, const void* data, DWORD size);
    void AddString(const wchar_t* name, const Text& value);
    void AddNumber(const wchar_t* name, DWORD value);
    void Clear();

    int size() const { return count_; }
    const Text& name(int index) const { return values_[index].name; }
    DWORD type(int index) const { return values_[index].type; }
    const BYTE* data(int index) const { return values_[index].data; }
    DWORD dataSize(int index) const { return values_[index].size; }
    // The REG_SZ or REG_DWORD value <name>, when there is one.
    bool FindString(const wchar_t* name, Text* value) const;
    bool FindNumber(const wchar_t* name, DWORD* value) const;

private:
    struct Value {
        Text name;
        DWORD type = 0;
        BYTE* data = nullptr;
        DWORD size = 0;
    };
    Value values_[kMostValues];
    int count_ = 0;
};

// The entry that lists halvenor-fix in Settings > Apps (and in Programs
// and Features), under ...\Uninstall\halvenor-fix: the user's own, in
// HKEY_CURRENT_USER, or the PC's, in HKEY_LOCAL_MACHINE, which a 32-bit
// program on 64-bit Windows reads and writes in its 32-bit view
// (WOW6432Node), where Windows lists 32-bit programs. Writing it takes
// several calls, so a failed Write may have changed part of it.
class RegistryAppsEntry final : public Store<EntryValues> {
public:
    explicit RegistryAppsEntry(const Installation& installation);
    bool Read(bool* exists, EntryValues* values, StepFailure* failure) override;
    bool Write(const EntryValues& values, StepFailure* failure) override;
    bool WritesWhole() const override { return false; }
    bool Delete(StepFailure* failure) override;

private:
    Text EntryStep(const wchar_t* what) const;

    HKEY root_;
    Text keyShown_;
};

// Set-up's own value in the entry that saves the task definition it
// registered, as REG_SZ.
inline constexpr wchar_t kSavedTaskDefinitionValue[] = L"HalvenorFixTaskDefinition";

// The entry set-up writes for <installation>. <sizeKb> is what the installed
// files take; <createdProgramsFolder> says that set-up created the user's
// programs folder, which removal then takes away too when nothing else is in
// it. <taskDefinition> is the definition set-up registers: the entry keeps
// it where only administrators, or for a user's set-up only that user, can
// change it, as the one definition an undo may register again.
void DescribeEntry(const Installation& installation, DWORD sizeKb, bool createdProgramsFolder,
                   const Text& taskDefinition, EntryValues* values);
// Whether an entry says that set-up created the programs folder.
bool SaysProgramsFolderCreated(const EntryValues& values);
// The task definition that the set-up which wrote the entry registered,
// when the entry holds one; the entries of earlier releases hold none.
bool SavedTaskDefinition(const EntryValues& values, Text* definition);

// The command that removes halvenor-fix as "/remove" does, as the entry
// names it: the installed set-up program, quoted, and its arguments.
Text RemoveCommand(const Installation& installation, bool quiet);
