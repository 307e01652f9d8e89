#pragma once

#include "scope.h"

#include "installation.h"
#include "store_change.h"
#include "task_ownership.h"
#include "text.h"
#include "uninstall_entry.h"

// Copies the tool into the user's programs folder, registers the task,
// adds the Settings > Apps entry and runs the tool once; or, when a step
// fails, undoes the earlier ones. Returns the exit status.
int SetUp(Scope scope = Scope::kThisUser);

// Set-up's steps for <installation>, with the task and the Apps entry kept
// in <task> and <entry>: SetUp gives the Task Scheduler and the registry.
// <mayStartNotice>: a notice that was up may be put back from this process
// (see owner_context.h). Another's task under the task's name (JudgeTask) is
// refused, with exit status 2 and nothing changed. Returns the exit status.
int Install(const Installation& installation, TaskStore* task, Store<EntryValues>* entry,
            bool mayStartNotice = true);
