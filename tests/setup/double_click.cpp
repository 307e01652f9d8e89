// Opens a program as Explorer does on a double-click, and types into the
// console window Windows gives it: ShellExecuteEx's "open" from a process
// that has no console, so that the program gets a console window of its
// own. Each answer is typed, with Enter, as key events in that console's
// input once the program has asked for the next one (its window shows one
// more "ress Enter" than before). Writes what the window showed to
// <screen file> as UTF-8 and ends with the program's exit status; 255 when
// it could not be started or its console reached.
//
//   double-click.exe <program> <screen file> <answer>...   ("-": Enter alone)
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

// What the console's screen buffer shows, line by line, blanks at each
// line's end left out.
std::wstring ScreenText()
{
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    std::wstring text;
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
        if (screen != INVALID_HANDLE_VALUE) {
            CloseHandle(screen);
        }
        return text;
    }
    std::wstring line(info.dwSize.X, L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), info.dwSize.X, COORD{0, y}, &read);
        std::wstring row = line.substr(0, read);
        row.erase(row.find_last_not_of(L' ') + 1);
        text += row + L"\n";
    }
    CloseHandle(screen);
    return text;
}

int Count(const std::wstring& text, const wchar_t* what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

void Type(HANDLE input, const std::wstring& keys)
{
    for (wchar_t key : keys) {
        INPUT_RECORD records[2] = {};
        for (int i = 0; i < 2; ++i) {
            records[i].EventType = KEY_EVENT;
            records[i].Event.KeyEvent.bKeyDown = i == 0;
            records[i].Event.KeyEvent.wRepeatCount = 1;
            records[i].Event.KeyEvent.uChar.UnicodeChar = key;
            records[i].Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
        }
        DWORD written = 0;
        WriteConsoleInputW(input, records, 2, &written);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: double-click.exe <program> <screen file> <answer>...\n");
        return 255;
    }
    SHELLEXECUTEINFOW open = {};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_NOCLOSEPROCESS;
    open.lpVerb = L"open";
    open.lpFile = argv[1];
    open.nShow = SW_SHOWNORMAL;
    FreeConsole();
    if (!ShellExecuteExW(&open) || open.hProcess == nullptr) {
        return 255;
    }
    const DWORD id = GetProcessId(open.hProcess);
    bool attached = false;
    for (int i = 0; i < 300 && !attached; ++i) {
        attached = AttachConsole(id) != FALSE;
        if (!attached) {
            Sleep(100);
        }
    }
    if (!attached) {
        TerminateProcess(open.hProcess, 255);
        return 255;
    }
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    std::wstring screen;
    for (int asked = 1; asked <= argc - 3; ++asked) {
        // Two minutes at the most for each question.
        for (int i = 0; i < 1200 && Count(screen = ScreenText(), L"ress Enter") < asked; ++i) {
            if (WaitForSingleObject(open.hProcess, 100) == WAIT_OBJECT_0) {
                break;
            }
        }
        const std::wstring answer = wcscmp(argv[2 + asked], L"-") == 0 ? L"" : argv[2 + asked];
        Type(input, answer + L"\r");
    }
    WaitForSingleObject(open.hProcess, 120000);
    screen = ScreenText();
    DWORD status = 255;
    GetExitCodeProcess(open.hProcess, &status);
    FreeConsole();
    if (FILE* file = _wfopen(argv[2], L"wb")) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, screen.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string bytes(size, '\0');
        WideCharToMultiByte(CP_UTF8, 0, screen.c_str(), -1, bytes.data(), size, nullptr, nullptr);
        fwrite(bytes.data(), 1, size - 1, file);
        fclose(file);
    }
    return static_cast<int>(status);
}
