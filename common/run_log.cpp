#include "run_log.h"

#include "paths.h"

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

Text LogStep(const wchar_t* what, const Text& log)
{
    Text step(what);
    return step.Append(L" the log ").Append(log);
}

bool Retryable(DWORD error)
{
    // Another run has it open; or a removal has just deleted it.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Opens <log>, waiting while another run has it open for writing.
HANDLE OpenLog(const Text& log, DWORD access, DWORD share, DWORD disposition, DWORD* error)
{
    const ULONGLONG deadline = GetTickCount64() + kLogWaitMilliseconds;
    for (;;) {
        const HANDLE file =
            CreateFileW(log.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        *error = GetLastError();
        if (!Retryable(*error) || GetTickCount64() >= deadline) {
            return INVALID_HANDLE_VALUE;
        }
        Sleep(50);
    }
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

}  // namespace

bool LocateLog(Text* folder, Text* log, StepFailure* failure)
{
    HRESULT result = S_OK;
    if (!KnownFolderPath(FOLDERID_LocalAppData, folder, &result)) {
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

bool AppendToLog(const Text& folder, const Text& log, const Bytes& record, StepFailure* failure)
{
    if (!CreateDirectoryW(folder.c_str(), nullptr) && !FolderExists(folder)) {
        Text step(L"creating the folder ");
        return failure->FailWin32(step.Append(folder), GetLastError());
    }
    // Writers share it with readers only: a second run waits here.
    DWORD error = 0;
    const HANDLE file = OpenLog(log, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, &error);
    if (file == INVALID_HANDLE_VALUE) {
        return failure->FailWin32(LogStep(L"opening", log), error);
    }
    Bytes old;
    Bytes composed;
    bool written = ReadAll(file, &old, &error);
    if (written) {
        ComposeLog(old.data(), old.size(), record.data(), record.size(), &composed);
        LARGE_INTEGER size;
        written = GetFileSizeEx(file, &size) != FALSE;
        const bool appends = written && static_cast<LONGLONG>(old.size()) == size.QuadPart &&
                             composed.size() >= old.size() && SameBytes(composed.data(), old.data(), old.size());
        LARGE_INTEGER start;
        start.QuadPart = appends ? size.QuadPart : 0;
        // Adding to the end leaves the earlier records as they are, whatever
        // happens to this write; only a log that is full is written anew.
        written = written && SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
                  WriteAll(file, composed.data() + (appends ? old.size() : 0),
                           composed.size() - (appends ? old.size() : 0), &error) &&
                  SetEndOfFile(file);
        if (!written && error == 0) {
            error = GetLastError();
        }
    }
    CloseHandle(file);
    if (!written) {
        return failure->FailWin32(LogStep(L"writing", log), error);
    }
    return true;
}

bool ReadLastRecord(const Text& log, Text* record, StepFailure* failure)
{
    *record = Text();
    DWORD error = 0;
    const HANDLE file = OpenLog(log, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, &error);
    if (file == INVALID_HANDLE_VALUE) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return true;
        }
        return failure->FailWin32(LogStep(L"opening", log), error);
    }
    Bytes content;
    const bool read = ReadAll(file, &content, &error);
    CloseHandle(file);
    if (!read) {
        return failure->FailWin32(LogStep(L"reading", log), error);
    }
    const char* text = content.data();
    size_t size = content.size();
    SkipByteOrderMark(&text, &size);
    size_t last = size;
    for (size_t at = 0; at < size; ++at) {
        if (IsRecordStart(text, size, at)) {
            last = at;
        }
    }
    while (size > last && (text[size - 1] == '\r' || text[size - 1] == '\n')) {
        --size;
    }
    *record = TextFromCodePage(CP_UTF8, text + last, size - last);
    return true;
}
