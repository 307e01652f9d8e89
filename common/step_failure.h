#pragma once

#include "text.h"

#include <windows.h>

// What went wrong in a step: the step in words, naming the path or the task
// it worked on, and the system's result code.
struct StepFailure {
    Text step;
    HRESULT result = S_OK;

    // Records a failed step; always returns false, for "return Fail(...)".
    bool Fail(const Text& what, HRESULT code);
    bool FailWin32(const Text& what, DWORD error);
    // "<step>: <the system's text> (0x<code>)".
    Text Describe() const;
};

// The system's text for a result code, without its line end, or "" when the
// system has none. A Win32 error code comes as HRESULT_FROM_WIN32.
Text SystemText(HRESULT code);
