#pragma once

#include "bytes.h"
#include "step_failure.h"
#include "text.h"

#include <stddef.h>

// The log of the task's runs, one for each user, in the user's own data
// folder and apart from the programs: %LOCALAPPDATA%\halvenor-fix\halvenor-fix.log.
// It is UTF-8 text, with a byte order mark and CRLF line ends, as Notepad
// opens it. A record is a header line that starts in the first column, then
// its lines, each indented by two spaces, then a blank line.
inline constexpr wchar_t kLogFolderName[] = L"halvenor-fix";
inline constexpr wchar_t kLogFileName[] = L"halvenor-fix.log";
// The log never grows past this: the oldest records go first, each whole.
inline constexpr size_t kLogMostBytes = 64 * 1024;
// A run writing the log keeps others waiting this long at the most.
inline constexpr DWORD kLogWaitMilliseconds = 10 * 1000;

// This user's log folder, and the log in it.
bool LocateLog(Text* folder, Text* log, StepFailure* failure);

// The log once <record> is added to <old> (a log as read, with or without
// its byte order mark): the byte order mark, the newest records of <old>
// that fit with <record> within kLogMostBytes, each whole, and <record>.
void ComposeLog(const char* old, size_t oldSize, const char* record, size_t recordSize, Bytes* log);

// Adds <record> to <log>, creating <folder> and the log when missing.
// While another run writes the log, waits for it, up to
// kLogWaitMilliseconds. Two runs never write it at once.
bool AppendToLog(const Text& folder, const Text& log, const Bytes& record, StepFailure* failure);

// The log's last record, without its blank line; empty when there is no log
// or no record in it.
bool ReadLastRecord(const Text& log, Text* record, StepFailure* failure);
