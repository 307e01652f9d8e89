#pragma once

#include "scope.h"
#include "step_failure.h"
#include "task_ownership.h"
#include "text.h"

#include <windows.h>
#include <taskschd.h>
#include <wrl/client.h>

// What the Task Scheduler says of a registered task, as far as it says it.
struct TaskState {
    bool enabled = false;
    // SCHED_S_TASK_HAS_NOT_RUN as the last result: it has never run.
    bool neverRun = false;
    bool lastRunKnown = false;
    SYSTEMTIME lastRun = {};  // local time
    bool lastResultKnown = false;
    DWORD lastResult = 0;
};

// One task in the Task Scheduler's root folder, by name, through its COM
// API: its definition is what the store holds. COM must be open on the
// calling thread.
class TaskScheduler final : public TaskStore {
public:
    // <name> without the folder; <path> as people see it, \<name>. A task
    // for all users is registered to run as the system, with its own
    // security (kAllUsersTaskSecurity).
    TaskScheduler(const Text& name, const Text& path, Scope scope = Scope::kThisUser)
        : name_(name), path_(path), scope_(scope)
    {
    }

    bool Connect(StepFailure* failure);
    // The definition as the Task Scheduler gives it back.
    bool Read(bool* exists, Text* definition, StepFailure* failure) override;
    // Registers the task from <definition>, or replaces it, in one call.
    bool Write(const Text& definition, StepFailure* failure) override;
    bool WritesWhole() const override { return true; }
    bool Delete(StepFailure* failure) override;
    // What the Task Scheduler says of its author, principal and actions,
    // through the registered task's definition, and of its owner.
    bool ReadFacts(bool* exists, TaskFacts* facts, StepFailure* failure) override;
    // Whether it is registered, and what the Task Scheduler says of it.
    bool ReadState(bool* exists, TaskState* state, StepFailure* failure);

private:
    bool Get(bool* exists, Microsoft::WRL::ComPtr<IRegisteredTask>* task, StepFailure* failure);
    Text Step(const wchar_t* what) const;

    Text name_;
    Text path_;
    Scope scope_;
    Microsoft::WRL::ComPtr<ITaskFolder> root_;
};
