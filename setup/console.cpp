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

bool APersonCanAnswer(const ConsoleFacts& facts)
{
    return facts.inputIsConsole && facts.outputIsConsole && facts.stationVisible;
}

bool APersonIsThere()
{
    ConsoleFacts facts = {};
    DWORD mode = 0;
    facts.inputIsConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
    facts.outputIsConsole = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    facts.stationVisible = GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags,
                                                     &needed) &&
                           (flags.dwFlags & WSF_VISIBLE) != 0;
    return APersonCanAnswer(facts);
}

bool ReadConsoleLine(Text* line)
{
    *line = Text();
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    wchar_t buffer[64];
    for (;;) {
        DWORD read = 0;
        if (!ReadConsoleW(input, buffer, ARRAYSIZE(buffer), &read, nullptr) || read == 0) {
            return false;
        }
        for (DWORD i = 0; i < read; ++i) {
            // A console left without line input gives Enter as CR alone.
            if (buffer[i] == L'\n' || (buffer[i] == L'\r' && (i + 1 == read || buffer[i + 1] != L'\n'))) {
                return true;
            }
            // Ctrl+Z at the start of a line ends the input, as it does for
            // any console program.
            if (buffer[i] == 0x1A && line->empty()) {
                return false;
            }
            if (buffer[i] != L'\r') {
                line->Append(buffer[i]);
            }
        }
    }
}
