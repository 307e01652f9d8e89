#pragma once

#include "installation.h"
#include "outcome.h"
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
// write the log again. For all users, each of the PC's folders only once it
// is held as set-up's, and in the log's folder each file only once it is
// judged set-up's (HeldFolder): what is not is left as it is, and removal
// goes on with the rest. False when something stays; <left> then says what,
// and why, a line each, and <failure> the first reason.
bool RemoveInstalledFiles(const Installation& installation, bool programsFolderToo, UndoLog* left,
                          StepFailure* failure);
