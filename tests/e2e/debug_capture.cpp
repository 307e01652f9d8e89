// Runs a program under the debugger API and records what it writes to the
// debugger output, as a debug-output viewer would see it.
//
//   debug-capture.exe <record-file> <program> [arguments...]
//
// The program inherits this process's standard handles. The record file gets,
// as they happen, "started=yes" once the program reaches its entry point, one
// line per OutputDebugString call, with backslash, CR and LF escaped as \\,
// \r and \n, and last "exit=<status>". A record without "started=yes" means
// Wine ended the process while starting it, before any of the program's own
// code ran. The program's exit status is returned.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring QuoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::string Escape(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    const size_t charSize = info.fUnicode ? sizeof(wchar_t) : 1;
    std::vector<char> buffer(info.nDebugStringLength * charSize);
    SIZE_T read = 0;
    if (buffer.empty() ||
        !ReadProcessMemory(process, info.lpDebugStringData, buffer.data(), buffer.size(), &read)) {
        return {};
    }
    if (info.fUnicode) {
        const auto* wide = reinterpret_cast<const wchar_t*>(buffer.data());
        const int length = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(read / sizeof(wchar_t)), nullptr,
                                               0, nullptr, nullptr);
        std::string narrow(length, '\0');
        WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(read / sizeof(wchar_t)), narrow.data(), length,
                            nullptr, nullptr);
        buffer.assign(narrow.begin(), narrow.end());
        read = buffer.size();
    }
    std::string text(buffer.data(), read);
    const size_t end = text.find('\0');
    return end == std::string::npos ? text : text.substr(0, end);
}

// A one-time breakpoint on the program's entry point: the first instruction
// of the program's own code, reached once Wine has loaded and started it.
class EntryBreakpoint {
public:
    bool Arm(HANDLE process, void* address)
    {
        constexpr BYTE kInt3 = 0xCC;
        SIZE_T done = 0;
        if (!ReadProcessMemory(process, address, &original_, 1, &done) || done != 1 ||
            !WriteProcessMemory(process, address, &kInt3, 1, &done) || done != 1) {
            return false;
        }
        FlushInstructionCache(process, address, 1);
        address_ = address;
        return true;
    }

    bool IsHit(const EXCEPTION_RECORD& exception) const
    {
        return address_ != nullptr && exception.ExceptionCode == EXCEPTION_BREAKPOINT &&
               exception.ExceptionAddress == address_;
    }

    // Puts the original byte back and lets the thread run the entry point's
    // instruction as if the breakpoint had never been there.
    bool Disarm(HANDLE process, DWORD threadId)
    {
        SIZE_T done = 0;
        const bool restored = WriteProcessMemory(process, address_, &original_, 1, &done) && done == 1;
        FlushInstructionCache(process, address_, 1);
        const HANDLE thread = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, threadId);
        bool rewound = false;
        if (thread != nullptr) {
            CONTEXT context{};
            context.ContextFlags = CONTEXT_CONTROL;
            if (GetThreadContext(thread, &context)) {
#if defined(_WIN64)
                context.Rip = reinterpret_cast<DWORD64>(address_);
#else
                context.Eip = reinterpret_cast<DWORD>(address_);
#endif
                rewound = SetThreadContext(thread, &context) != FALSE;
            }
            CloseHandle(thread);
        }
        address_ = nullptr;
        return restored && rewound;
    }

private:
    void* address_ = nullptr;
    BYTE original_ = 0;
};

void RecordLine(FILE* record, const std::string& line)
{
    fprintf(record, "%s\n", line.c_str());
    fflush(record);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fputs("usage: debug-capture <record-file> <program> [arguments...]\n", stderr);
        return 2;
    }
    std::wstring commandLine;
    for (int i = 2; i < argc; ++i) {
        commandLine += (i > 2 ? L" " : L"") + QuoteArgument(argv[i]);
    }

    FILE* record = _wfopen(argv[1], L"wb");
    if (record == nullptr) {
        fputs("debug-capture: cannot write the record file\n", stderr);
        return 2;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        fprintf(stderr, "debug-capture: cannot start the program (error %lu)\n", GetLastError());
        fclose(record);
        return 2;
    }

    EntryBreakpoint entry;
    DWORD exitCode = 0;
    for (bool running = true; running;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, INFINITE)) {
            break;
        }
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT:
            RecordLine(record, Escape(ReadDebugString(process.hProcess, event.u.DebugString)));
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile != nullptr) {
                CloseHandle(event.u.CreateProcessInfo.hFile);
            }
            if (!entry.Arm(process.hProcess, reinterpret_cast<void*>(event.u.CreateProcessInfo.lpStartAddress))) {
                fprintf(stderr, "debug-capture: cannot set the entry breakpoint (error %lu)\n", GetLastError());
            }
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile != nullptr) {
                CloseHandle(event.u.LoadDll.hFile);
            }
            break;
        case EXCEPTION_DEBUG_EVENT:
            if (entry.IsHit(event.u.Exception.ExceptionRecord)) {
                if (entry.Disarm(process.hProcess, event.dwThreadId)) {
                    RecordLine(record, "started=yes");
                } else {
                    fprintf(stderr, "debug-capture: cannot resume at the entry point (error %lu)\n",
                            GetLastError());
                }
            } else if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                // Only breakpoints are ours to handle; the loader raises one
                // before the program starts.
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            exitCode = event.u.ExitProcess.dwExitCode;
            running = false;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    fprintf(record, "exit=%ld\n", static_cast<long>(exitCode));
    fclose(record);
    return static_cast<int>(exitCode);
}
