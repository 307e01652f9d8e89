#include "file_replacement.h"

#include "paths.h"
#include "protected_folder.h"

namespace {

Text Step(const wchar_t* what, const Text& path)
{
    Text step(what);
    return step.Append(L' ').Append(path);
}

bool CreateFolder(const Text& path, const wchar_t* security, bool* created, StepFailure* failure)
{
    const SecurityFromText given(security != nullptr ? security : L"");
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, given.get(), FALSE};
    if (security != nullptr && given.get() == nullptr) {
        return failure->FailWin32(Step(L"making the security of the folder", path), given.error());
    }
    if (CreateDirectoryW(path.c_str(), security != nullptr ? &attributes : nullptr)) {
        *created = true;
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && FolderExists(path)) {
        return true;
    }
    return failure->FailWin32(Step(L"creating the folder", path), error);
}

}  // namespace

bool DeleteFileWhenFree(const Text& path, DWORD* error)
{
    // A program that has just ended may hold its file for a moment longer.
    for (int attempt = 0;; ++attempt) {
        if (DeleteFileW(path.c_str())) {
            return true;
        }
        *error = GetLastError();
        if (*error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND) {
            return true;
        }
        if ((*error != ERROR_ACCESS_DENIED && *error != ERROR_SHARING_VIOLATION) || attempt == 50) {
            return false;
        }
        Sleep(100);
    }
}

FileReplacement::~FileReplacement()
{
    if (!finished_) {
        StepFailure ignored;
        Undo(&ignored);
    }
}

void FileReplacement::Add(const Text& source, const wchar_t* name, const ProgramDigest* digest, HANDLE original)
{
    if (count_ == kMostFiles) {
        return;
    }
    File& file = files_[count_++];
    file.digest = digest;
    file.original = original;
    file.source = source;
    file.target = JoinPath(folder_, name);
    file.staged = file.target;
    file.staged.Append(L".new");
    file.previous = file.target;
    file.previous.Append(L".old");
}

bool FileReplacement::Stage(StepFailure* failure)
{
    if (!CreateFolder(parent_, nullptr, &createdParent_, failure) ||
        !CreateFolder(folder_, folderSecurity_, &createdFolder_, failure)) {
        return false;
    }
    for (int i = 0; i < count_; ++i) {
        File& file = files_[i];
        // A copy keeps the source's streams, the mark of a download among them.
        if (!CopyFileW(file.source.c_str(), file.staged.c_str(), FALSE)) {
            const DWORD error = GetLastError();
            Text step(L"copying ");
            return failure->FailWin32(step.Append(file.source).Append(L" to ").Append(file.staged), error);
        }
        file.copied = true;
        // Checked as the copy, in its folder, which only whoever may set up
        // there can change: what was beside set-up may have changed since.
        if ((file.digest != nullptr && !IsProgram(file.staged, *file.digest, failure)) ||
            (file.original != INVALID_HANDLE_VALUE && !IsCopyOf(file.staged, file.original, failure))) {
            return false;
        }
    }
    return true;
}

bool FileReplacement::Commit(StepFailure* failure)
{
    for (int i = 0; i < count_; ++i) {
        File& file = files_[i];
        if (PathExists(file.target)) {
            if (!MoveFileExW(file.target.c_str(), file.previous.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                const DWORD error = GetLastError();
                Text step(L"moving the installed ");
                return failure->FailWin32(step.Append(file.target).Append(L" aside"), error);
            }
            file.movedAside = true;
        }
        if (!MoveFileExW(file.staged.c_str(), file.target.c_str(), 0)) {
            return failure->FailWin32(Step(L"putting the new copy in place as", file.target), GetLastError());
        }
        file.copied = false;
        file.inPlace = true;
    }
    return true;
}

void FileReplacement::Finish()
{
    finished_ = true;
    for (int i = 0; i < count_; ++i) {
        if (files_[i].movedAside) {
            // An old copy still running stays until a later set-up or removal.
            DWORD error = 0;
            DeleteFileWhenFree(files_[i].previous, &error);
        }
    }
}

bool FileReplacement::Undo(StepFailure* failure)
{
    finished_ = true;
    bool whole = true;
    DWORD error = 0;
    for (int i = count_ - 1; i >= 0; --i) {
        File& file = files_[i];
        if (file.inPlace && !DeleteFileWhenFree(file.target, &error)) {
            whole = failure->FailWin32(Step(L"deleting the new copy", file.target), error);
            continue;
        }
        file.inPlace = false;
        if (file.movedAside && !MoveFileExW(file.previous.c_str(), file.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            Text step(L"putting back ");
            whole = failure->FailWin32(step.Append(file.target).Append(L" from ").Append(file.previous),
                                       GetLastError());
            continue;
        }
        file.movedAside = false;
        if (file.copied && !DeleteFileWhenFree(file.staged, &error)) {
            whole = failure->FailWin32(Step(L"deleting the copy", file.staged), error);
            continue;
        }
        file.copied = false;
    }
    if (createdFolder_ && !RemoveDirectoryW(folder_.c_str())) {
        whole = failure->FailWin32(Step(L"removing the folder", folder_), GetLastError());
    } else {
        createdFolder_ = false;
    }
    if (createdParent_ && !RemoveDirectoryW(parent_.c_str())) {
        whole = failure->FailWin32(Step(L"removing the folder", parent_), GetLastError());
    } else {
        createdParent_ = false;
    }
    return whole;
}

bool FileReplacement::Replaced() const
{
    for (int i = 0; i < count_; ++i) {
        if (files_[i].movedAside) {
            return true;
        }
    }
    return false;
}
