#pragma once

#include "installation.h"
#include "step_failure.h"

// Removes the task, the Settings > Apps entry, the installed files and the
// folder, and the log and its folder; or, when a step fails, puts back what
// the earlier ones removed. Says so and returns 0 when nothing is installed.
// Returns the exit status.
int Remove();

// Deletes the files set-up puts into the folder, and the folder when nothing
// else is left in it; the programs folder when set-up created it and it is
// empty now; then the log and its folder. The log goes last: once
// halvenor-fix-task.exe's file could be deleted, no run of it is left to
// write the log again. False when one of these stays; <remains> then says
// which folder, and what is in it.
bool RemoveInstalledFiles(const Installation& installation, bool programsFolderToo, Text* remains,
                          StepFailure* failure);
