#pragma once

#include "scope.h"

// Shows, changing nothing, whether halvenor-fix is set up for this user and
// which version, the task and what the Task Scheduler says of its last run,
// and the log with its last record. Returns kExitDone when it is set up,
// kExitNotSetUp when it is not or only in part.
int Status(Scope scope = Scope::kThisUser);
