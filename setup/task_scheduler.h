#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>
#include <taskschd.h>
#include <wrl/client.h>

// This user's task \halvenor-fix in the Task Scheduler, through its COM API.
// COM must be open on the calling thread.
class TaskScheduler {
public:
    bool Connect(StepFailure* failure);
    // Sets <exists>, and <definition> to the registered definition when it
    // does.
    bool Read(bool* exists, Text* definition, StepFailure* failure);
    // Registers the task from <definition>, or replaces it.
    bool Register(const Text& definition, StepFailure* failure);
    bool Delete(StepFailure* failure);

private:
    Microsoft::WRL::ComPtr<ITaskFolder> root_;
};
