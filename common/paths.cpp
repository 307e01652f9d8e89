#include "paths.h"

#include <windows.h>
#include <shlobj.h>

Text JoinPath(const Text& folder, const wchar_t* name)
{
    Text path(folder);
    if (!path.empty() && path.c_str()[path.size() - 1] != L'\\') {
        path.Append(L'\\');
    }
    return path.Append(name);
}

Text FolderOf(const Text& path)
{
    Text folder(path);
    size_t end = folder.size();
    while (end > 0 && folder.c_str()[end - 1] != L'\\') {
        --end;
    }
    folder.Truncate(end > 0 ? end - 1 : 0);
    return folder;
}

bool ModulePath(Text* path, StepFailure* failure)
{
    for (DWORD size = MAX_PATH;; size *= 2) {
        wchar_t* buffer = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, size * sizeof(wchar_t)));
        if (buffer == nullptr) {
            OutOfMemory();
        }
        const DWORD length = GetModuleFileNameW(nullptr, buffer, size);
        const DWORD error = GetLastError();
        if (length != 0 && length < size) {
            *path = Text();
            path->Append(buffer, length);
        }
        HeapFree(GetProcessHeap(), 0, buffer);
        if (length == 0) {
            return failure->FailWin32(L"finding this program's own path", error);
        }
        if (length < size) {
            return true;
        }
    }
}

bool PathExists(const Text& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FolderExists(const Text& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

bool FolderIdentity(const Text& path, BY_HANDLE_FILE_INFORMATION* identity)
{
    // A folder opens only with backup semantics; no access beyond its
    // attributes is asked, so any folder the user can see opens.
    const HANDLE folder = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BOOL got = GetFileInformationByHandle(folder, identity);
    CloseHandle(folder);
    return got && (identity->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool SameFolder(const Text& first, const Text& second)
{
    BY_HANDLE_FILE_INFORMATION one;
    BY_HANDLE_FILE_INFORMATION other;
    return FolderIdentity(first, &one) && FolderIdentity(second, &other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
           one.nFileIndexLow == other.nFileIndexLow;
}

bool TemporaryFolder(Text* folder, StepFailure* failure)
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(ARRAYSIZE(buffer), buffer);
    if (length == 0 || length > MAX_PATH) {
        return failure->FailWin32(L"finding the temporary folder", length == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW);
    }
    *folder = Text();
    folder->Append(buffer, length);
    return true;
}

bool KnownFolderPath(REFKNOWNFOLDERID id, Text* path, HRESULT* result)
{
    wchar_t* found = nullptr;
    *result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &found);
    if (SUCCEEDED(*result)) {
        *path = Text(found);
    }
    CoTaskMemFree(found);
    return SUCCEEDED(*result);
}
