#pragma once

#include "step_failure.h"
#include "store_change.h"
#include "text.h"

#include <windows.h>
#include <taskschd.h>
#include <wrl/client.h>

// One task in the Task Scheduler's root folder, by name, through its COM
// API: its definition is what the store holds. COM must be open on the
// calling thread.
class TaskScheduler final : public Store<Text> {
public:
    // <name> without the folder; <path> as people see it, \<name>.
    TaskScheduler(const Text& name, const Text& path) : name_(name), path_(path) {}

    bool Connect(StepFailure* failure);
    // The definition as the Task Scheduler gives it back.
    bool Read(bool* exists, Text* definition, StepFailure* failure) override;
    // Registers the task from <definition>, or replaces it, in one call.
    bool Write(const Text& definition, StepFailure* failure) override;
    bool WritesWhole() const override { return true; }
    bool Delete(StepFailure* failure) override;

private:
    Text Step(const wchar_t* what) const;

    Text name_;
    Text path_;
    Microsoft::WRL::ComPtr<ITaskFolder> root_;
};
