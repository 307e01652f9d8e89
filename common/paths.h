#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>
#include <shtypes.h>

// <folder>\<name>.
Text JoinPath(const Text& folder, const wchar_t* name);
// The folder a path names its file in: all before its last backslash.
Text FolderOf(const Text& path);

// The full path of this program's own file.
bool ModulePath(Text* path, StepFailure* failure);

// True when a file or folder of that name is there.
bool PathExists(const Text& path);
// True when a folder of that name is there.
bool FolderExists(const Text& path);

// True when both paths name the same existing folder, however each is
// spelt: a short 8.3 name, another drive letter for the same volume, "." or
// "..". Compares what the file system says the folders are (volume serial
// number and file index), not the text.
bool SameFolder(const Text& first, const Text& second);

// The user's temporary folder, with its trailing backslash.
bool TemporaryFolder(Text* folder, StepFailure* failure);

// The path of a known folder (FOLDERID_...), as Windows gives it for this
// user, whether or not the folder exists yet.
bool KnownFolderPath(REFKNOWNFOLDERID id, Text* path, HRESULT* result);
