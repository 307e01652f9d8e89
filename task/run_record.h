#pragma once

#include "bytes.h"
#include "tries.h"

#include <windows.h>

// The log's record of one run of the task (see run_log.h): a header with
// the local date and time of <start> and the UTC offset then; each try,
// marked with the seconds since the first began, with the tool's lines as
// it printed them, its debugger output's lines marked "debugger output: ",
// what its exit status means, and when it ended, in seconds since the
// first try began; that the PC slept during the run, when it
// did; <notice>, what became of the owner's notice (empty when there was
// none); then the task's status, the last try's.
// UTF-8, CRLF line ends, and a blank line last. Within kMostRecordCharacters:
// beyond them the tries' lines are left out, each whole, and the status
// line stays.
void FormatRecord(const FILETIME& start, const Tries& tries, const Text& notice, Bytes* record);

// The record of a run that did not try, since another run was under way:
// the header, that, and kTaskAnotherRunUnderWay with no try.
void FormatUnderWayRecord(const FILETIME& start, Bytes* record);

// As UTF-8, at most three bytes each: well within the log's bound.
inline constexpr size_t kMostRecordCharacters = 16 * 1024;
