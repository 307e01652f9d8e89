#include "console.h"

#include <windows.h>

namespace {

void Write(DWORD which, const Text& text)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    Text lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.c_str()[i] == L'\n') {
            lines.Append(L'\r');
        }
        lines.Append(text.c_str()[i]);
    }
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, lines.c_str(), static_cast<DWORD>(lines.size()), &written, nullptr);
        return;
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, lines.c_str(), static_cast<int>(lines.size()), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0) {
        return;
    }
    char* utf8 = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (utf8 == nullptr) {
        return;
    }
    WideCharToMultiByte(CP_UTF8, 0, lines.c_str(), static_cast<int>(lines.size()), utf8, bytes, nullptr, nullptr);
    WriteFile(handle, utf8, static_cast<DWORD>(bytes), &written, nullptr);
    HeapFree(GetProcessHeap(), 0, utf8);
}

}  // namespace

void Print(const Text& text)
{
    Write(STD_OUTPUT_HANDLE, text);
}

void PrintError(const Text& text)
{
    Write(STD_ERROR_HANDLE, text);
}

bool HasOwnConsoleWindow()
{
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void WaitForEnter()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    wchar_t character = 0;
    DWORD read = 0;
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        FlushConsoleInputBuffer(input);
        while (ReadConsoleW(input, &character, 1, &read, nullptr) && read == 1 && character != L'\r' &&
               character != L'\n') {
        }
        return;
    }
    char byte = 0;
    while (ReadFile(input, &byte, 1, &read, nullptr) && read == 1 && byte != '\n') {
    }
}
