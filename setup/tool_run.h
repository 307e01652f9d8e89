#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>

// Runs <tool> once in <folder> and waits for it to end; what it prints, on
// its standard output and error, comes back in <output>, so that set-up can
// say the outcome before it, converted from the ANSI code page that the
// tool prints in.
bool RunTool(const Text& tool, const Text& folder, DWORD* exitStatus, Text* output, StepFailure* failure);
