#include "console.h"

#include "bytes.h"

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
    Bytes utf8;
    AppendUtf8(&utf8, lines);
    WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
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
