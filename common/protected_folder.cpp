#include "protected_folder.h"

#include <sddl.h>

// winerror.h's, which MinGW's copy lacks.
#ifndef ERROR_REPARSE_POINT_ENCOUNTERED
#define ERROR_REPARSE_POINT_ENCOUNTERED 4395L
#endif

Text FolderStep(const wchar_t* what, const Text& path)
{
    Text step(what);
    return step.Append(path);
}

HANDLE OpenFolderItself(const Text& path, DWORD access)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool OpenPlainFolder(const Text& path, DWORD access, HANDLE* folder, StepFailure* failure)
{
    *folder = OpenFolderItself(path, access);
    if (*folder == INVALID_HANDLE_VALUE) {
        return failure->FailWin32(FolderStep(L"opening the log's folder ", path), GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION information;
    DWORD error = ERROR_SUCCESS;
    if (!GetFileInformationByHandle(*folder, &information)) {
        error = GetLastError();
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = ERROR_REPARSE_POINT_ENCOUNTERED;
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ERROR_DIRECTORY;
    }
    if (error != ERROR_SUCCESS) {
        CloseHandle(*folder);
        *folder = INVALID_HANDLE_VALUE;
        return failure->FailWin32(FolderStep(L"refusing the log's folder, a link or a file: ", path), error);
    }
    return true;
}

bool CheckPcFolder(const Text& path, StepFailure* failure)
{
    HANDLE folder = INVALID_HANDLE_VALUE;
    if (!OpenPlainFolder(path, FILE_READ_ATTRIBUTES, &folder, failure)) {
        return false;
    }
    CloseHandle(folder);
    return true;
}
