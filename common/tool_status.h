#pragma once

#include "text.h"

#include <windows.h>

// halvenor-fix.exe's own exit statuses.
inline constexpr DWORD kToolFixed = 0;
inline constexpr DWORD kToolNotFound = 1;        // "Halvenor HD not found!"
inline constexpr DWORD kToolTransferFailed = 3;  // "I2C operation failed !"
inline constexpr DWORD kToolComFailed = 0xFFFFFFFF;  // -1: COM could not be opened

// The task's program, halvenor-fix-task.exe, ends with halvenor-fix.exe's
// exit status, or with one of its own. Its own carry bit 29, which Windows
// leaves to applications and no system error code has, so that none reads
// as a Windows error or as the tool's:
// - when it cannot start halvenor-fix.exe at all;
inline constexpr DWORD kTaskCouldNotStartTool = 0x20000001;
// - when halvenor-fix.exe has not ended within kToolTimeLimitSeconds: it
//   ends halvenor-fix.exe with this status, and ends with it too;
inline constexpr DWORD kTaskEndedToolAtLimit = 0x20000002;
inline constexpr DWORD kToolTimeLimitSeconds = 60;
// - when it runs out of memory;
inline constexpr DWORD kTaskOutOfMemory = 0x20000003;
// - when another run of it, or set-up, was under way in this session, so
//   that this one ran nothing (see run_lock.h).
inline constexpr DWORD kTaskAnotherRunUnderWay = 0x20000004;

// Each status above is listed once, in tool_status.cpp, with its words and
// what the owner is told; these read that list.

// What an exit status of halvenor-fix.exe means, in words; any status it
// never gives of its own is said to be so.
Text DescribeToolStatus(DWORD exitStatus);

// What an exit status of halvenor-fix-task.exe means, in words: its own
// statuses, or halvenor-fix.exe's as DescribeToolStatus gives them.
Text DescribeTaskStatus(DWORD exitStatus);

// True for the statuses listed above, halvenor-fix.exe's and
// halvenor-fix-task.exe's own.
bool IsListedStatus(DWORD exitStatus);

// What the owner is told when a run of the task ends with <exitStatus>, in
// words a card owner understands; null for a fixed card.
const wchar_t* NoticeWords(DWORD exitStatus);
