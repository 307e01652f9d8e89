#include "paths.h"

#include <windows.h>

Text JoinPath(const Text& folder, const wchar_t* name)
{
    Text path(folder);
    if (!path.empty() && path.c_str()[path.size() - 1] != L'\\') {
        path.Append(L'\\');
    }
    return path.Append(name);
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
