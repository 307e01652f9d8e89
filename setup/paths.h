#pragma once

#include "step_failure.h"
#include "text.h"

// <folder>\<name>.
Text JoinPath(const Text& folder, const wchar_t* name);

// True when a file or folder of that name is there.
bool PathExists(const Text& path);
// True when a folder of that name is there.
bool FolderExists(const Text& path);

// The user's temporary folder, with its trailing backslash.
bool TemporaryFolder(Text* folder, StepFailure* failure);
