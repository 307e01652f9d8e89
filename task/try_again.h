#pragma once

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

    TryAgainRun() = default;
    TryAgainRun(const TryAgainRun&) = delete;
    TryAgainRun& operator=(const TryAgainRun&) = delete;
    ~TryAgainRun() { Forget(); }

    // Asks Task Scheduler to run the user's task (IRegisteredTask::Run),
    // which orders the run with the task's own, as its
    // MultipleInstancesPolicy says. Where it cannot (the task is missing;
    // Wine's Task Scheduler does not implement Run), starts this program
    // itself, which then runs nothing if another run is under way.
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

    Way way_ = Way::kNotStarted;
    Microsoft::WRL::ComPtr<IRegisteredTask> task_;
    HANDLE process_ = nullptr;
    ULONGLONG started_ = 0;
};
