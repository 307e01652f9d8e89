#pragma once

#include <windows.h>

// Set-up's own file, held open from its entry point to its end, sharing
// only reading, so that no other program renames, replaces or writes it
// while set-up runs: the copy that set-up makes of itself is checked against
// it (FileReplacement), since Settings later runs that copy with an
// administrator's rights.

// Holds the file; called once, by the entry point, before anything else
// that reads it.
void HoldOwnFile();
// The held file; INVALID_HANDLE_VALUE when it could not be held (another
// program has it open for writing or deleting, as the removal that started
// removal's own copy does) or was never held (the tests' programs).
HANDLE OwnFile();
