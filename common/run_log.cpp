#include "run_log.h"

#include "awake_clock.h"
#include "paths.h"
#include "protected_folder.h"
#include "time_text.h"

#include <windows.h>
#include <knownfolders.h>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkSize = sizeof kByteOrderMark - 1;
// A log larger than this was not written by this program: only its end is
// read, and the records that start there are kept.
constexpr size_t kMostRead = 4 * kLogMostBytes;

bool SameBytes(const char* first, const char* second, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (first[i] != second[i]) {
            return false;
        }
    }
    return true;
}

// Leaves out a byte order mark at the start of <text>.
void SkipByteOrderMark(const char** text, size_t* size)
{
    if (*size >= kByteOrderMarkSize && SameBytes(*text, kByteOrderMark, kByteOrderMarkSize)) {
        *text += kByteOrderMarkSize;
        *size -= kByteOrderMarkSize;
    }
}

// A record starts at a line that is neither indented nor blank.
bool IsRecordStart(const char* text, size_t size, size_t at)
{
    return at < size && (at == 0 || text[at - 1] == '\n') && text[at] != ' ' && text[at] != '\r' &&
           text[at] != '\n';
}

// <log> with <suffix> added: a file beside it.
Text BesideLog(const Text& log, const wchar_t* suffix)
{
    Text path(log);
    return path.Append(suffix);
}

Text LogStep(const wchar_t* what, const Text& log)
{
    Text step(what);
    return step.Append(L" the log ").Append(log);
}

// Another process has the file open or mapped in a way that keeps this
// one out; it lets go in time.
bool InUse(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

// A rename over a file that a reader has open is refused as access denied,
// whatever sharing the reader allowed.
bool TargetInUse(DWORD error)
{
    return InUse(error) || error == ERROR_ACCESS_DENIED;
}

// Calls <attempt> until it succeeds, fails with an error that <passing>
// does not hold to be passing, or <milliseconds> of time awake have passed.
template <typename Passing, typename Attempt>
bool WithWaiting(DWORD milliseconds, DWORD* error, Passing passing, Attempt attempt)
{
    Clock& clock = SystemClock();
    const ULONGLONG deadline = clock.AwakeMilliseconds() + milliseconds;
    for (;;) {
        if (attempt()) {
            return true;
        }
        *error = GetLastError();
        if (!passing(*error) || clock.AwakeMilliseconds() >= deadline) {
            return false;
        }
        Sleep(50);
    }
}

// One rename within the folder, on the disk before it returns, over
// whatever has <to>'s name.
bool Replace(const Text& from, const Text& to)
{
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// Reads the whole file, or its last kMostRead bytes.
bool ReadAll(HANDLE file, Bytes* content, DWORD* error)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        *error = GetLastError();
        return false;
    }
    LARGE_INTEGER start;
    start.QuadPart = size.QuadPart > static_cast<LONGLONG>(kMostRead) ? size.QuadPart - kMostRead : 0;
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        *error = GetLastError();
        return false;
    }
    char buffer[4096];
    DWORD read = 0;
    for (;;) {
        if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
            *error = GetLastError();
            return false;
        }
        if (read == 0) {
            return true;
        }
        content->Append(buffer, read);
    }
}

bool WriteAll(HANDLE file, const char* data, size_t size, DWORD* error)
{
    *error = 0;
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) {
            *error = GetLastError();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Opens a file of the log's for <access>: in the PC's log folder, which a
// run as the system writes in (<judged>), as itself and only once it is
// judged set-up's, so that the system never reads, writes or deletes through
// a link, or a file that another user put there.
HANDLE OpenLogFile(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags, bool judged,
                   DWORD* error)
{
    if (judged) {
        Place place = Place::kSetUps;
        return OpenJudgedFile(path, access, share, disposition, flags, nullptr, &place, error);
    }
    const HANDLE file = CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    *error = GetLastError();
    return file;
}

// Reads <path> whole, waiting up to kLogWaitMilliseconds for a writer that
// keeps it out when <wait>. Not there: false with ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND.
bool ReadLogFile(const Text& path, bool wait, bool judged, Bytes* content, DWORD* error)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    WithWaiting(wait ? kLogWaitMilliseconds : 0, error, InUse, [&] {
        file = OpenLogFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, judged, error);
        return file != INVALID_HANDLE_VALUE;
    });
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool read = ReadAll(file, content, error);
    CloseHandle(file);
    return read;
}

bool Absent(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Where the last record of <content> starts, after any byte order mark;
// <content>'s size when it holds none.
size_t LastRecordStart(const char* text, size_t size)
{
    size_t last = size;
    for (size_t at = 0; at < size; ++at) {
        if (IsRecordStart(text, size, at)) {
            last = at;
        }
    }
    return last;
}

// The time in the header of the last record of a log's <content>.
bool LastRecordTime(const Bytes& content, FILETIME* utc)
{
    const char* text = content.data();
    size_t size = content.size();
    SkipByteOrderMark(&text, &size);
    const size_t last = LastRecordStart(text, size);
    size_t end = last;
    while (end < size && text[end] != '\r' && text[end] != '\n') {
        ++end;
    }
    return last < size && ParseTimeWithOffset(TextFromCodePage(CP_UTF8, text + last, end - last), utc);
}

// True when <first>'s last record is later than <second>'s; false when
// either has no record with a time.
bool LaterLastRecord(const Bytes& first, const Bytes& second)
{
    FILETIME firstTime;
    FILETIME secondTime;
    return LastRecordTime(first, &firstTime) && LastRecordTime(second, &secondTime) &&
           CompareFileTime(&firstTime, &secondTime) > 0;
}

}  // namespace

bool ReadNewestLog(const Text& log, Bytes* content, Text* path, DWORD* error, bool judged)
{
    content->Clear();
    *path = Text();
    // The waiting log is waited for, as what a run left last; the log,
    // beside it, only read when it is free, so that the two reads wait no
    // longer than one.
    const Text waiting = WaitingLogPath(log);
    Bytes waitingContent;
    const bool haveWaiting = ReadLogFile(waiting, true, judged, &waitingContent, error);
    if (!haveWaiting && !Absent(*error)) {
        return false;
    }
    DWORD logError = 0;
    const bool haveLog = ReadLogFile(log, !haveWaiting, judged, content, &logError);
    if (!haveWaiting) {
        *error = logError;
        if (haveLog) {
            *path = log;
        }
        return haveLog;
    }
    // Both there: the log wins only with a later last record, as when it was
    // written after the waiting log was left behind.
    if (!haveLog || !LaterLastRecord(*content, waitingContent)) {
        content->Clear();
        content->Append(waitingContent.data(), waitingContent.size());
        *path = waiting;
    } else {
        *path = log;
    }
    return true;
}

bool LocateLog(Text* folder, Text* log, StepFailure* failure, Scope scope)
{
    HRESULT result = S_OK;
    if (scope == Scope::kAllUsers) {
        if (!KnownFolderPath(kProgramDataFolderId, folder, &result)) {
            return failure->Fail(L"finding the PC's application data folder (%ProgramData%)", result);
        }
    } else if (!KnownFolderPath(kLocalAppDataFolderId, folder, &result)) {
        return failure->Fail(L"finding your local application data folder (%LOCALAPPDATA%)", result);
    }
    *folder = JoinPath(*folder, kLogFolderName);
    *log = JoinPath(*folder, kLogFileName);
    return true;
}

void ComposeLog(const char* old, size_t oldSize, const char* record, size_t recordSize, Bytes* log)
{
    SkipByteOrderMark(&old, &oldSize);
    const size_t room = kLogMostBytes - kByteOrderMarkSize;
    if (recordSize > room) {
        recordSize = room;
    }
    // The oldest record that fits with the new one, and all after it. Old
    // text that does not end its line gets a line end of its own.
    size_t keep = oldSize;
    for (size_t at = 0; at < oldSize; ++at) {
        if (IsRecordStart(old, oldSize, at)) {
            const bool needsLineEnd = old[oldSize - 1] != '\n';
            if (oldSize - at + (needsLineEnd ? 2 : 0) + recordSize <= room) {
                keep = at;
                break;
            }
        }
    }
    log->Clear();
    log->Append(kByteOrderMark, kByteOrderMarkSize);
    if (keep < oldSize) {
        log->Append(old + keep, oldSize - keep);
        if (old[oldSize - 1] != '\n') {
            log->Append("\r\n");
        }
    }
    log->Append(record, recordSize);
}

Text NewLogPath(const Text& log)
{
    return BesideLog(log, L".new");
}

Text WaitingLogPath(const Text& log)
{
    return BesideLog(log, L".waiting");
}

Text NewestLogPath(const Text& log)
{
    Bytes content;
    Text path;
    DWORD error = 0;
    return ReadNewestLog(log, &content, &path, &error) ? path : log;
}

Text LogLockPath(const Text& log)
{
    return BesideLog(log, L".lock");
}

namespace {

// One writer at a time: a second run waits here. The lock is shared with no
// one, and goes with its handle, however this process ends. While the last
// holder's handle closes, the lock is being deleted, and opening it is
// refused as access denied.
HANDLE TakeLogLock(const Text& log, bool judged, DWORD* error)
{
    const Text lockPath = LogLockPath(log);
    HANDLE lock = INVALID_HANDLE_VALUE;
    const auto lockBusy = [&](DWORD failed) {
        return InUse(failed) || (failed == ERROR_ACCESS_DENIED &&
                                 (GetFileAttributesW(lockPath.c_str()) != INVALID_FILE_ATTRIBUTES ||
                                  GetLastError() == ERROR_ACCESS_DENIED));
    };
    WithWaiting(kLogLockWaitMilliseconds, error, lockBusy, [&] {
        lock = OpenLogFile(lockPath, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, judged, error);
        return lock != INVALID_HANDLE_VALUE;
    });
    return lock;
}

// The new log, whole and on the disk before it goes on; a new log that an
// earlier run left is deleted first (once judged set-up's, in the PC's
// folder), and the new one made anew, never written through what had its
// name. With hooks that stop it, as a crash would, false with E_ABORT in
// <stopped>.
bool WriteNewLog(const Text& newLog, const Bytes& composed, const LogWriteHooks& hooks, bool judged, DWORD* error,
                 bool* stopped)
{
    *stopped = false;
    Place place = Place::kSetUps;
    if (judged ? !DeleteJudgedFile(newLog, &place, error)
               : !DeleteFileW(newLog.c_str()) && !Absent(*error = GetLastError())) {
        return false;
    }
    const HANDLE file = OpenLogFile(newLog, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, judged, error);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const size_t size = composed.size() < hooks.stopAfterBytes ? composed.size() : hooks.stopAfterBytes;
    bool done = WriteAll(file, composed.data(), size, error);
    if (done && size == composed.size() && !FlushFileBuffers(file)) {
        done = false;
        *error = GetLastError();
    }
    // A crash here: Windows closes the handles, and nothing else runs.
    *stopped = hooks.stopAfterBytes != kNeverStop;
    CloseHandle(file);
    return done && !*stopped;
}

}  // namespace

bool AppendToLog(const Text& folder, const Text& log, const Bytes& record, StepFailure* failure,
                 const LogWriteHooks* hooks, bool judged)
{
    const LogWriteHooks none;
    if (hooks == nullptr) {
        hooks = &none;
    }
    // The PC's folder is set-up's to make, never a run's.
    if (!judged && !CreateDirectoryW(folder.c_str(), nullptr) && !FolderExists(folder)) {
        Text step(L"creating the folder ");
        return failure->FailWin32(step.Append(folder), GetLastError());
    }
    DWORD error = 0;
    const HANDLE lock = TakeLogLock(log, judged, &error);
    if (lock == INVALID_HANDLE_VALUE) {
        return failure->FailWin32(LogStep(L"waiting for another run to finish writing", log), error);
    }
    // The newest log as it is; readers may have it open too.
    Bytes old;
    Text oldPath;
    if (!ReadNewestLog(log, &old, &oldPath, &error, judged) && !Absent(error)) {
        CloseHandle(lock);
        return failure->FailWin32(LogStep(L"reading", log), error);
    }
    Bytes composed;
    ComposeLog(old.data(), old.size(), record.data(), record.size(), &composed);

    const Text newLog = NewLogPath(log);
    bool stopped = false;
    bool done = WriteNewLog(newLog, composed, *hooks, judged, &error, &stopped);
    if (stopped) {
        CloseHandle(lock);
        return failure->Fail(L"writing the log (stopped on purpose)", E_ABORT);
    }
    if (done && hooks->beforeReplacing != nullptr) {
        hooks->beforeReplacing(hooks->context);
    }
    // First it waits beside the log, in place of any that waited before:
    // from here on the record is kept, whatever becomes of this run. Only
    // /status, or someone looking, has the waiting log open, and briefly.
    const Text waiting = WaitingLogPath(log);
    done = done && WithWaiting(kLogWaitMilliseconds, &error, TargetInUse, [&] { return Replace(newLog, waiting); });
    if (!done) {
        DeleteFileW(newLog.c_str());
        CloseHandle(lock);
        return failure->FailWin32(LogStep(L"writing", log), error);
    }
    if (hooks->stopWhileWaiting) {
        CloseHandle(lock);
        return failure->Fail(L"stopped on purpose with the new log beside the log", E_ABORT);
    }
    // Then it takes the log's place, in one rename: the log is either as it
    // was, with the newest beside it, or the newest. A reader that keeps
    // the log open holds that up, and for longer than a passing one the
    // record waits for the next run.
    done = WithWaiting(kLogReplaceWaitMilliseconds, &error, TargetInUse, [&] { return Replace(waiting, log); });
    CloseHandle(lock);
    if (!done && !TargetInUse(error)) {
        return failure->FailWin32(LogStep(L"putting the new log, which waits beside it, in place of", log), error);
    }
    return true;
}

bool ReadLastRecord(const Text& log, Text* record, StepFailure* failure)
{
    *record = Text();
    Bytes content;
    Text path;
    DWORD error = 0;
    if (!ReadNewestLog(log, &content, &path, &error)) {
        return Absent(error) || failure->FailWin32(LogStep(L"reading", log), error);
    }
    const char* text = content.data();
    size_t size = content.size();
    SkipByteOrderMark(&text, &size);
    const size_t last = LastRecordStart(text, size);
    while (size > last && (text[size - 1] == '\r' || text[size - 1] == '\n')) {
        --size;
    }
    *record = TextFromCodePage(CP_UTF8, text + last, size - last);
    return true;
}
