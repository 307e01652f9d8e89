// What set-up's code writes, through the standard handles, while a test
// runs it in-process.
#pragma once

#include <windows.h>

#include <string>

// What the program writes to its standard output and error while it lives.
class OutputCapture {
public:
    OutputCapture()
    {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"out", 0, path_);
        file_ = CreateFileW(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        savedOutput_ = GetStdHandle(STD_OUTPUT_HANDLE);
        savedError_ = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, file_);
        SetStdHandle(STD_ERROR_HANDLE, file_);
    }
    ~OutputCapture()
    {
        SetStdHandle(STD_OUTPUT_HANDLE, savedOutput_);
        SetStdHandle(STD_ERROR_HANDLE, savedError_);
        CloseHandle(file_);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Written as UTF-8; the tests look for ASCII.
    std::string text() const
    {
        std::string text(GetFileSize(file_, nullptr), '\0');
        DWORD read = 0;
        SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
        ReadFile(file_, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
        text.resize(read);
        return text;
    }

private:
    wchar_t path_[MAX_PATH] = {};
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE savedOutput_ = nullptr;
    HANDLE savedError_ = nullptr;
};
