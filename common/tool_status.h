#pragma once

#include "text.h"

#include <windows.h>

// The task's program, halvenor-fix-task.exe, ends with halvenor-fix.exe's
// exit status, or with one of its own:
// - when it cannot start halvenor-fix.exe at all;
inline constexpr DWORD kTaskCouldNotStartTool = 2;
// - when halvenor-fix.exe has not ended within the time limit: it ends
//   halvenor-fix.exe with this status, ERROR_TIMEOUT, whose text Windows
//   shows beside the task's Last Run Result.
inline constexpr DWORD kToolEndedAfterLimit = ERROR_TIMEOUT;
inline constexpr DWORD kToolTimeLimitSeconds = 60;

// What an exit status of halvenor-fix.exe means, in words.
Text DescribeToolStatus(DWORD exitStatus);

// What an exit status of halvenor-fix-task.exe means, in words: its own
// statuses, or halvenor-fix.exe's as DescribeToolStatus gives them.
Text DescribeTaskStatus(DWORD exitStatus);
