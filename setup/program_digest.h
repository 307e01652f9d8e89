#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>

// The programs that set-up copies from beside itself, halvenor-fix.exe and
// halvenor-fix-task.exe, are the ones it was built with. Set-up for all
// users runs them as the system, and the folder it was started from may be
// one that another user can write in (a standard user who asked an
// administrator to set it up from their own Downloads folder): so each
// copy, once in its protected folder, is checked before it is used.
//
// The SHA-256 of a program as built, unsigned. A signed program is checked
// as the program it was before its signature was attached: without the
// certificate table at its end, the directory entry that points to it, and
// with its PE checksum as the linker wrote it, recomputed; that is how the
// release attaches and removes a signature (docs/signing.md).
inline constexpr size_t kDigestSize = 32;
struct ProgramDigest {
    BYTE bytes[kDigestSize];
};

// True when the file at <path> is the program whose digest is <expected>;
// false with <failure> saying why not, or why it could not be read.
bool IsProgram(const Text& path, const ProgramDigest& expected, StepFailure* failure);
// True when the file at <path> holds exactly the bytes of the open file
// <original> (read from its start): set-up's copy of itself, which can carry
// no digest of itself, against its own file as held (own_file.h).
bool IsCopyOf(const Text& path, HANDLE original, StepFailure* failure);
