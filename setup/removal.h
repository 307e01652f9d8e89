#pragma once

#include "installation.h"
#include "step_failure.h"

// Removes the task, the Settings > Apps entry, the installed files and the
// folder; or, when a step fails, puts back what the earlier ones removed.
// Says so and returns 0 when nothing is installed. Returns the exit status.
int Remove();

// Deletes the files set-up puts into the folder, and the folder when nothing
// else is left in it; and the programs folder when set-up created it and it
// is empty now. False when one of set-up's files or its folder stays.
bool RemoveInstalledFiles(const Installation& installation, bool programsFolderToo, StepFailure* failure);
