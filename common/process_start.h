#pragma once

#include "text.h"

#include <windows.h>

// Starts <commandLine> with <flags>, inheriting no handles: the program
// <application>, or, when that is empty, the command line's first word as
// Windows searches for it. Its handle goes to <process> (the caller closes
// it), or is closed when <process> is null. With a <user> token, it runs as
// that user, with <environment>, on the interactive desktop
// (CreateProcessAsUserW); without, as this process. False with the system's
// error in GetLastError.
bool StartProcess(const Text& application, const Text& commandLine, DWORD flags, HANDLE* process,
                  HANDLE user = nullptr, void* environment = nullptr);

// Starts as StartProcess does, out of this process's job where the job
// allows it (CREATE_BREAKAWAY_FROM_JOB), in it where not: a job that allows
// no breakaway refuses the first with ERROR_ACCESS_DENIED. <leftJob> says
// whether it was started with the breakaway.
bool StartLeavingJob(const Text& application, const Text& commandLine, DWORD flags, HANDLE* process, bool* leftJob,
                     HANDLE user = nullptr, void* environment = nullptr);
