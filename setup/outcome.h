#pragma once

#include "step_failure.h"
#include "text.h"

// The set-up program's exit statuses, as /? lists them.
enum : int {
    kExitDone = 0,
    kExitUsage = 1,
    kExitFailedUndone = 2,
    kExitFailedNotUndone = 3,
    // /status: halvenor-fix is not set up for this user, or only in part.
    kExitNotSetUp = 4,
};

// What an undo could not put back.
class UndoLog {
public:
    static constexpr int kMostEntries = 8;
    // Records <failure> when <undone> is false; returns <undone>. A failure
    // that is no system error (S_OK) is recorded in its own words alone.
    bool Check(bool undone, const StepFailure& failure);
    // Records what remains changed, in words.
    void Add(const Text& remains);
    bool empty() const { return count_ == 0; }
    int size() const { return count_; }
    const Text& at(int index) const { return entries_[index]; }
    // Appends each entry to <text>, on a line of its own, indented.
    void AppendTo(Text* text) const;

private:
    Text entries_[kMostEntries];
    int count_ = 0;
};

// Prints that <activity> ("Set-up", "Removal") stopped at <failure>, and
// either that the PC is as it was or what remains changed; returns the exit
// status that says which.
int ReportStop(const wchar_t* activity, const StepFailure& failure, const UndoLog& undo);
