#pragma once

#include "scope.h"

#include <windows.h>

// Removes the task, the Settings > Apps entry, the installed files and the
// folder, and the log and its folder; or, when a step fails, puts back what
// the earlier ones removed. Says so and returns 0 when nothing is installed.
// Returns the exit status.
// <askerProcessId>, when not zero, is the process that asked for this one to
// run elevated (elevation.h).
int Remove(Scope scope = Scope::kThisUser, DWORD askerProcessId = 0);
