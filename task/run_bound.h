#pragma once

#include "debugged_process.h"
#include "owner_notice.h"
#include "run_log.h"
#include "tool_status.h"
#include "tries.h"

// The longest a run of halvenor-fix-task.exe takes, in time awake, from its
// own constants: its tries, with each try's limit and the wait to end a try
// still running then; the log's waits; the notice's wait for its balloon,
// and its calls to the notification area. README.txt and the docs state it
// in seconds; a test holds it within the task's time limit with a margin.
inline constexpr ULONGLONG kRunMostMilliseconds =
    MostTriesMilliseconds(kShippedPauses, kToolTimeLimitSeconds * 1000, DebuggedProcess::kEndWaitMilliseconds) +
    kLogMostWaitMilliseconds + kNoticeMostMilliseconds + ULONGLONG{kNoticeCalls} * kNotifyCallMostMilliseconds;
