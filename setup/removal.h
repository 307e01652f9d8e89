#pragma once

#include "scope.h"

#include "installation.h"
#include "store_change.h"
#include "task_ownership.h"
#include "uninstall_entry.h"

#include <windows.h>

// Removes the task, the Settings > Apps entry, the installed files and the
// folder, and the log and its folder; or, when a step fails, puts back what
// the earlier ones removed. Says so and returns 0 when nothing is installed.
// Returns the exit status.
// <askerProcessId>, when not zero, is the process that asked for this one to
// run elevated (elevation.h).
int Remove(Scope scope = Scope::kThisUser, DWORD askerProcessId = 0);

// Removal's steps for <installation>, with the task and the Apps entry kept
// in <task> and <entry>: Remove gives the Task Scheduler and the registry.
// <mayStartNotice>: a notice that was up may be put back from this process
// (see owner_context.h). Another's task under the task's name (JudgeTask) is
// refused, with exit status 2 and nothing changed. Returns the exit status.
int Uninstall(const Installation& installation, TaskStore* task, Store<EntryValues>* entry, bool mayStartNotice,
              DWORD askerProcessId = 0);
