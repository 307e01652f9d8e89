// Runs a program under the debugger API, as halvenor-fix-task.exe does, and
// records what it writes to the debugger output, as a debug-output viewer
// would see it.
//
//   debug-capture.exe <record-file> <program> [arguments...]
//
// The program inherits this process's standard handles. The record file gets,
// as they happen, "started=yes" once the program reaches its entry point, one
// line per OutputDebugString call, with backslash, CR and LF escaped as \\,
// \r and \n, and last "exit=<status>". A record without "started=yes" means
// Wine ended the process while starting it, before any of the program's own
// code ran. The program's exit status is returned.
#include "debugged_process.h"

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

// The program under the debugger: each write to the debugger output, in
// the ANSI code page, and the moment its own code starts.
class CapturedProgram final : public DebuggedProcess {
public:
    explicit CapturedProgram(FILE* record) : record_(record) {}

protected:
    void DebugString(const Text& text) override
    {
        const int length =
            WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        std::string narrow(length > 0 ? length : 0, '\0');
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                            nullptr);
        RecordLine(record_, Escape(narrow));
    }
    void Created(void* startAddress) override
    {
        if (!entry_.Arm(process(), startAddress)) {
            fprintf(stderr, "debug-capture: cannot set the entry breakpoint (error %lu)\n", GetLastError());
        }
    }
    bool OwnException(const EXCEPTION_RECORD& exception, DWORD threadId) override
    {
        if (!entry_.IsHit(exception)) {
            return false;
        }
        if (entry_.Disarm(process(), threadId)) {
            RecordLine(record_, "started=yes");
        } else {
            fprintf(stderr, "debug-capture: cannot resume at the entry point (error %lu)\n", GetLastError());
        }
        return true;
    }

private:
    FILE* record_;
    EntryBreakpoint entry_;
};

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
    CapturedProgram program(record);
    DWORD error = 0;
    if (!program.Start(Text(), commandLine.c_str(), nullptr, 0, TRUE, &startup, &error)) {
        fprintf(stderr, "debug-capture: cannot start the program (error %lu)\n", error);
        fclose(record);
        return 2;
    }
    program.RunFor(INFINITE);
    const DWORD exitCode = program.exitStatus();
    fprintf(record, "exit=%ld\n", static_cast<long>(exitCode));
    fclose(record);
    return static_cast<int>(exitCode);
}
