#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>

// Runs <tool> once in <folder>, on this program's console or output, and
// waits for it to end.
bool RunTool(const Text& tool, const Text& folder, DWORD* exitStatus, StepFailure* failure);
