#pragma once

#include "reversible_step.h"
#include "run_lock.h"
#include "text.h"

#include <windows.h>

// Set-up and removal first wait for a run of the task under way and keep
// later runs out (RunLock, held until this step goes), so that no run puts
// a notice up from a program that is going; then they end the notice that
// is up: its process runs the installed halvenor-fix-task.exe, and Windows
// neither deletes nor replaces the file of a program that runs. Taken back,
// the notice is put up again from that program with what it showed.
class NoticeEnding final : public ReversibleStep {
public:
    // <mayStart>: this process may start the notice (see owner_context.h);
    // otherwise it only ends it, and the task's next run puts it back.
    NoticeEnding(const Text& taskProgram, bool mayStart) : taskProgram_(taskProgram), mayStart_(mayStart) {}

    bool Apply(StepFailure* failure) override;
    bool Undo(StepFailure* failure) override;

    bool WasUp() const { return wasUp_; }
    // Once set-up is done: puts the notice up again, from the new program,
    // when one was up and set-up's own run of halvenor-fix.exe ended with
    // <status>, which did not fix the card either. True when it did; false
    // too where it may not start the notice.
    bool PutBackFor(DWORD status, StepFailure* failure);

private:
    Text taskProgram_;
    bool mayStart_;
    RunLock runLock_;
    bool wasUp_ = false;
    DWORD shown_ = 0;  // the status the notice showed
};
