#pragma once

#include "scope.h"

#include <windows.h>
#include <taskschd.h>
#include <wrl/client.h>

// Try again now, from the notice's menu: a run of the task's program, with
// its tries and its record, that tells the notice its outcome at its end as
// any run does. COM must be open on the calling thread.
class TryAgainRun {
public:
    enum class Way {
        kNotStarted,
        kThroughTask,  // Task Scheduler runs the user's task
        kHere,         // this program started beside the task
    };

    // <scope>: the set-up whose task is run.
    explicit TryAgainRun(Scope scope) : scope_(scope) {}
    TryAgainRun(const TryAgainRun&) = delete;
    TryAgainRun& operator=(const TryAgainRun&) = delete;
    ~TryAgainRun() { Forget(); }

    // Asks Task Scheduler to run the task (IRegisteredTask::Run): the
    // user's own, or the PC's, whose security lets every signed-in user run
    // it. Task Scheduler orders the run with the task's own, as its
    // MultipleInstancesPolicy says. Where it cannot (the task is missing;
    // Wine's Task Scheduler does not implement Run), starts this program
    // itself, as the user, which then runs nothing if another run is under
    // way, and records a run it makes in the user's own log: a user never
    // writes the PC's.
    Way Start();
    // Whether the run started is still under way, as far as can be told
    // (through Task Scheduler: the task's state, running or queued); never
    // beyond twice the bound of a run after its start.
    bool UnderWay();
    bool started() const { return way_ != Way::kNotStarted; }

private:
    bool RunTask();
    bool RunHere();
    void Forget();

    Scope scope_;
    Way way_ = Way::kNotStarted;
    Microsoft::WRL::ComPtr<IRegisteredTask> task_;
    HANDLE process_ = nullptr;
    ULONGLONG started_ = 0;
};
