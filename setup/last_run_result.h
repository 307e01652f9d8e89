#pragma once

#include "task_scheduler.h"
#include "text.h"

#include <windows.h>

// What the task's Last Run Result means, in words: an exit status of
// halvenor-fix-task.exe in the words the log uses; one of the Task
// Scheduler's own results by its name; any other number as a code that
// halvenor-fix does not know, which is never put down to the tool.
Text DescribeLastRunResult(DWORD result);

// True when the Task Scheduler's last run of the task came after the log's
// last record began (<lastRecord>, as ReadLastRecord gives it; empty when
// the log has none): that run left no record. Not so while it is still
// running, nor when the Task Scheduler does not say when it ran, nor when
// its result says the task's program did not run (a refused start).
bool LastRunLeftNoRecord(const TaskState& state, const Text& lastRecord);

// /status's lines for the task's last run and its result, and whether that
// run left no record.
Text DescribeLastRun(const TaskState& state, const Text& lastRecord);

// /status's lines for the log's records, given the task's state (null: no
// task). They never say the task has not run unless the Task Scheduler
// says so.
Text DescribeLogRecords(const TaskState* state, const Text& lastRecord);
