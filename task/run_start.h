#pragma once

#include "bytes.h"
#include "protected_folder.h"
#include "run_lock.h"
#include "scope.h"
#include "step_failure.h"
#include "text.h"

// What a run of the task's program settles before its tries: whether it may
// run the tool, and where its record goes.
//
// However a run was started (the task, Try again now where Task Scheduler
// cannot run the task, a prompt), one that finds another under way, or
// set-up at work, runs nothing: the run under way reaches the card and tells
// its outcome, and a second tool beside it would only read and write the
// same registers at the same time. A user's run keeps to its session
// (RunLock) and writes the user's own log. A run as the system keeps to the
// PC's lock (PcRunLock), which only the system and administrators can open,
// and writes the PC's log, both in the PC's log folder, which it uses only
// once it holds it as set-up's (HeldFolder), before it touches anything in
// it; it takes no session's lock, whose name any user could make first.
// Nothing a user can make, open or lock keeps a run as the system from the
// card: where the folder or the lock is not set-up's, the run goes on
// without them, and says so where it can.
class RunStart {
public:
    explicit RunStart(Scope scope) : scope_(scope), runLock_(scope == Scope::kThisUser) {}
    RunStart(const RunStart&) = delete;
    RunStart& operator=(const RunStart&) = delete;

    // Takes this run's lock; <folder> and <log> are its log's, as LocateLog
    // gives them, or <located> is false and <notThere> says why there are
    // none.
    void Take(const Text& folder, const Text& log, bool located, const StepFailure& notThere);
    // Another run, or set-up, is under way: this one runs nothing.
    bool underWay() const { return underWay_; }
    // For the record, when the PC's lock was not used: why.
    const Text& lockLine() const { return lockLine_; }
    // Adds <record> to this run's log; false with <failure> when it could not
    // be kept, which only the debugger output can still tell.
    bool KeepRecord(const Bytes& record, StepFailure* failure) const;

private:
    Scope scope_;
    RunLock runLock_;
    PcRunLock pcRunLock_;
    HeldFolder pcFolder_;
    Text folder_;
    Text log_;
    bool located_ = false;
    StepFailure notThere_;  // why there is no log to write, when there is none
    bool underWay_ = false;
    Text lockLine_;
};
