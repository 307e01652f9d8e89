#pragma once

#include "bytes.h"
#include "captured_run.h"

#include <windows.h>

// The log's record of one run (see run_log.h): a header with the local date
// and time of <start> and the UTC offset then, the tool's lines as it
// printed them, its debugger output's lines marked "debugger output: ", and
// what <taskStatus>, the exit status the task's program ends with, means.
// UTF-8, CRLF line ends, and a blank line last.
void FormatRecord(const FILETIME& start, const CapturedRun& run, DWORD taskStatus, Bytes* record);
