#pragma once

#include "installation.h"
#include "step_failure.h"
#include "text.h"

// What stays when a step of removal fails: <folder>, with <what> in it.
Text FolderRemains(const Text& folder, const wchar_t* what);

// Deletes <file>, waiting a few seconds for whoever still has it open.
bool DeleteInstalled(const Text& file, StepFailure* failure);

// Deletes the files set-up puts into the folder, and the folder when nothing
// else is left in it; the programs folder when set-up created it and it is
// empty now; then the log and its folder. The log goes last: once
// halvenor-fix-task.exe's file could be deleted, no run of it is left to
// write the log again. False when one of these stays; <remains> then says
// which folder, and what is in it.
bool RemoveInstalledFiles(const Installation& installation, bool programsFolderToo, Text* remains,
                          StepFailure* failure);
