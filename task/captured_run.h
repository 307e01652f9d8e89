#pragma once

#include "awake_clock.h"
#include "step_failure.h"
#include "text.h"

#include <windows.h>

// One run of halvenor-fix.exe as the task's program makes it, and what it
// said.
struct CapturedRun {
    bool started = false;
    StepFailure startFailure;  // why it could not be started
    bool endedAfterLimit = false;
    DWORD exitStatus = 0;
    // What it wrote to its standard output and error, and to the debugger
    // output, as it wrote them; each up to kMostCaptured characters, with
    // <outputCut> and <traceCut> saying that more was left out.
    Text output;
    Text trace;
    bool outputCut = false;
    bool traceCut = false;
};

inline constexpr size_t kMostCaptured = 4096;

// Runs <tool> in <folder> without a console, with this process as its
// debugger and its standard output and error in a pipe, and waits for it up
// to <limitMilliseconds> of <clock>'s time awake. A tool still running then
// is ended with kTaskEndedToolAtLimit. The tool gets the normal heap, not
// the debug heap (_NO_DEBUG_HEAP=1 in its environment), and no busy cursor.
void RunCaptured(const Text& tool, const Text& folder, DWORD limitMilliseconds, Clock& clock, CapturedRun* run);
