#pragma once

#include "scope.h"
#include "step_failure.h"
#include "text.h"

#include <windows.h>

// The folder every set-up installs into, in its programs folder.
inline constexpr wchar_t kFolderName[] = L"halvenor-fix";

// FOLDERID_ProgramFilesX86, {7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}, as the
// KNOWNFOLDERID reference gives it; named here as run_log.h names the logs'
// folders.
inline constexpr GUID kProgramFilesX86FolderId = {
    0x7C5A40EF, 0xA0FB, 0x4BFC, {0x87, 0x4A, 0xC0, 0xF2, 0xE0, 0xB9, 0xFA, 0x8E}};

// The PC's programs folder for a set-up for all users: the one for 32-bit
// programs, as the programs are, which on 64-bit Windows is Program Files
// (x86), what %ProgramFiles% reads in a 32-bit process. Only administrators
// change files there.
bool PcProgramsFolder(Text* path, StepFailure* failure);

// Which set-up this program is part of: the PC's when it runs from
// <PC's programs folder>\halvenor-fix, where only set-up for all users puts
// it; a user's own from anywhere else.
Scope ProgramScope();
