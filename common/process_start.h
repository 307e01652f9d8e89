#pragma once

#include "text.h"

#include <windows.h>

// Starts <commandLine> with <flags>, inheriting no handles: the program
// <application>, or, when that is empty, the command line's first word as
// Windows searches for it. Its handle goes to <process> (the caller closes
// it), or is closed when <process> is null. False with the system's error
// in GetLastError.
bool StartProcess(const Text& application, const Text& commandLine, DWORD flags, HANDLE* process);
