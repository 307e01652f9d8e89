#pragma once

#include "debugged_process.h"
#include "run_log.h"
#include "notice_timing.h"
#include "tool_status.h"
#include "session_notices.h"
#include "tries.h"

// The longest a run of halvenor-fix-task.exe takes, in time awake, from its
// own constants: its tries, with each try's limit and the wait to end a try
// still running then; the log's waits; and putting up the notice or taking
// it away, which waits for the notice's process (a run as the system waits
// as long for the sessions' processes that do so). GUIDE.txt and the docs
// state it in seconds; a test holds it within the task's time limit with a
// margin.
inline constexpr ULONGLONG kRunMostMilliseconds =
    MostTriesMilliseconds(kShippedPauses, kToolTimeLimitSeconds * 1000, DebuggedProcess::kEndWaitMilliseconds) +
    kLogMostWaitMilliseconds + kTellMostMilliseconds;
