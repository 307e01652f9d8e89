#pragma once

#include "installation.h"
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
//
// For all users, they also wait for and hold the PC's run lock, which
// every run as the system takes; and they end the PC's
// notices in every session, which window messages do not reach: a file in
// the PC's log folder tells them to end (notice_protocol.h), and each
// process of the PC's halvenor-fix-task.exe is waited for, and ended when
// it does not end in time.
class NoticeEnding final : public ReversibleStep {
public:
    // <mayStart>: this process may start the notice (see owner_context.h);
    // otherwise it only ends it, and the task's next run puts it back.
    NoticeEnding(const Installation& installation, bool mayStart)
        : taskProgram_(installation.taskProgram),
          pcLogFolder_(installation.scope == Scope::kAllUsers ? installation.logFolder : Text()),
          mayStart_(mayStart)
    {
    }

    bool Apply(StepFailure* failure) override;
    bool Undo(StepFailure* failure) override;

    bool WasUp() const { return wasUp_; }
    // Removal, once the task and the programs that run are gone, lets the
    // PC's run lock go, so that its file, and the log's folder, can go.
    void ReleasePcRunLock() { pcRunLock_.Release(); }
    // Once set-up is done: puts the notice up again, from the new program,
    // when one was up and set-up's own run of halvenor-fix.exe ended with
    // <status>, which did not fix the card either. True when it did; false
    // too where it may not start the notice.
    bool PutBackFor(DWORD status, StepFailure* failure);

private:
    bool EndPcNotices(const HeldFolder& folder, StepFailure* failure);

    Text taskProgram_;
    Text pcLogFolder_;  // for all users; empty for a user's own set-up
    bool mayStart_;
    RunLock runLock_;
    PcRunLock pcRunLock_;
    bool wasUp_ = false;
    DWORD shown_ = 0;  // the status the notice showed
};
