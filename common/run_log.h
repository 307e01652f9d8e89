#pragma once

#include "bytes.h"
#include "scope.h"
#include "step_failure.h"
#include "text.h"

#include <windows.h>

#include <stddef.h>

// The log of the task's runs, one for each user, in the user's own data
// folder and apart from the programs: %LOCALAPPDATA%\halvenor-fix\halvenor-fix.log.
// It is UTF-8 text, with a byte order mark and CRLF line ends, as Notepad
// opens it. A record is a header line that starts in the first column, then
// its lines, each indented by two spaces, then a blank line.
inline constexpr wchar_t kLogFolderName[] = L"halvenor-fix";
inline constexpr wchar_t kLogFileName[] = L"halvenor-fix.log";
// The log never grows past this: the oldest records go first, each whole.
inline constexpr size_t kLogMostBytes = 64 * 1024;
// A writer waits this long at the most for a reader that keeps the log
// from being read, and for one that keeps the new log from being put beside
// it (only /status, or someone looking, has that open, and briefly);
inline constexpr DWORD kLogWaitMilliseconds = 5 * 1000;
// and this long for a reader that keeps the log from being replaced: the
// record is not lost then (see AppendToLog), so only a passing reader is
// worth waiting for.
inline constexpr DWORD kLogReplaceWaitMilliseconds = 2 * 1000;
// So a writer holds the lock this long at the most, but for its own reading
// and writing of at most kLogMostBytes;
inline constexpr DWORD kLogHoldMostMilliseconds = 2 * kLogWaitMilliseconds + kLogReplaceWaitMilliseconds;
// and a second writer waits longer than that for it, so that no run gives
// its record up to a first one that is merely slow.
inline constexpr DWORD kLogLockWaitMilliseconds = kLogHoldMostMilliseconds + 5 * 1000;
// All of a run's waits for the log, at the most.
inline constexpr DWORD kLogMostWaitMilliseconds = kLogLockWaitMilliseconds + kLogHoldMostMilliseconds;

// Beside the log:
// - the new log while a run writes it, flushed whole before it goes on;
//   what a run that died left here is never read, and the next run writes
//   over it;
Text NewLogPath(const Text& log);  // <log>.new
// - the newest log, whole, when the log could not be replaced because a
//   reader had it open; it takes the log's place at the next run that can,
//   and while it is there it is the log that runs and /status read;
Text WaitingLogPath(const Text& log);  // <log>.waiting
// The newest log: of the waiting log and the log, the one whose last record
// is the later by the time in its header (the waiting one where that does
// not tell, since runs write it last), whole, and which it is. Neither
// there: false with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND. <judged>:
// each is read only once judged set-up's (see AppendToLog).
bool ReadNewestLog(const Text& log, Bytes* content, Text* path, DWORD* error, bool judged = false);
// The newest log to show someone, as ReadNewestLog chooses it; the log when
// there is none.
Text NewestLogPath(const Text& log);
// - the lock that keeps a second writer out: a file open to one run at a
//   time and deleted when that run's handle closes, which Windows does for
//   a run that dies too.
Text LogLockPath(const Text& log);  // <log>.lock

// The known folders the logs are in, as the KNOWNFOLDERID reference gives
// them: FOLDERID_LocalAppData, {F1B32785-6FBA-4FCF-9D55-7B8E7F157091}, and
// FOLDERID_ProgramData, {62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}. Named here
// rather than taken from MinGW's libuuid, whose one object that holds them
// brings 1.6 KB of other identifiers into the task's program.
inline constexpr GUID kLocalAppDataFolderId = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr GUID kProgramDataFolderId = {
    0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};

// This user's log folder, and the log in it; for all users, the PC's:
// %ProgramData%\halvenor-fix, which only the system and administrators change.
bool LocateLog(Text* folder, Text* log, StepFailure* failure, Scope scope = Scope::kThisUser);

// The log once <record> is added to <old> (a log as read, with or without
// its byte order mark): the byte order mark, the newest records of <old>
// that fit with <record> within kLogMostBytes, each whole, and <record>.
void ComposeLog(const char* old, size_t oldSize, const char* record, size_t recordSize, Bytes* log);

// For tests: where a writer stops dead, with no clean-up, as a crash would
// stop it, or is held.
inline constexpr size_t kNeverStop = static_cast<size_t>(-1);
struct LogWriteHooks {
    // Once it has written this many bytes of the new log (or all of it, and
    // flushed it).
    size_t stopAfterBytes = kNeverStop;
    // Once the new log waits beside the log, before it replaces the log.
    bool stopWhileWaiting = false;
    // Called with the lock held, once the new log is written and flushed,
    // before anything is renamed.
    void (*beforeReplacing)(void* context) = nullptr;
    void* context = nullptr;
};

// Adds <record> to the log (the waiting one, when there is one), creating
// <folder> and the log when missing. While another run writes the log,
// waits for it. Two runs never write it at once. A crash, a kill or a power
// cut at any moment leaves the log and the waiting log as they were before
// or as they are after, never in between; what such a run left beside the
// log, the next one removes. When a reader keeps the log from being
// replaced, the new log waits beside it and this still succeeds: the
// record is kept. After a run that could replace the log, nothing else is
// left beside it.
// <judged>, for the PC's log, which a run as the system writes in a folder
// held as set-up's (HeldFolder): the folder is never created here, and each
// file is opened as itself and used only once judged set-up's: no link,
// one name, owned by the system or administrators.
bool AppendToLog(const Text& folder, const Text& log, const Bytes& record, StepFailure* failure,
                 const LogWriteHooks* hooks = nullptr, bool judged = false);

// The last record of the newest log, without its blank line; empty when
// there is no log or no record in it.
bool ReadLastRecord(const Text& log, Text* record, StepFailure* failure);
