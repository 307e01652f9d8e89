#include "debugged_process.h"

namespace {

// Raised by the loader of a 32-bit program on 64-bit Windows, beside the
// usual breakpoint.
constexpr DWORD kWow64Breakpoint = 0x4000001F;

Text ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    Text text;
    const SIZE_T unit = info.fUnicode ? sizeof(wchar_t) : 1;
    const SIZE_T size = info.nDebugStringLength * unit;
    if (size == 0) {
        return text;
    }
    char* buffer = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (buffer == nullptr) {
        OutOfMemory();
    }
    SIZE_T read = 0;
    if (ReadProcessMemory(process, info.lpDebugStringData, buffer, size, &read)) {
        // The length counts the terminating NUL; text ends at the first one.
        if (info.fUnicode) {
            const auto* wide = reinterpret_cast<const wchar_t*>(buffer);
            size_t length = 0;
            while (length < read / sizeof(wchar_t) && wide[length] != L'\0') {
                ++length;
            }
            text.Append(wide, length);
        } else {
            size_t length = 0;
            while (length < read && buffer[length] != '\0') {
                ++length;
            }
            text = TextFromCodePage(CP_ACP, buffer, length);
        }
    }
    HeapFree(GetProcessHeap(), 0, buffer);
    return text;
}

}  // namespace

DebuggedProcess::~DebuggedProcess()
{
    if (started_) {
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
}

void DebuggedProcess::Created(void*) {}

bool DebuggedProcess::OwnException(const EXCEPTION_RECORD&, DWORD)
{
    return false;
}

void DebuggedProcess::Idle() {}

bool DebuggedProcess::Start(const Text& application, const Text& commandLine, const wchar_t* folder, DWORD flags,
                            BOOL inheritHandles, STARTUPINFOW* startup, DWORD* error)
{
    // CreateProcess may write to the command line it is given.
    Text line(commandLine);
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), const_cast<wchar_t*>(line.c_str()),
                        nullptr, nullptr, inheritHandles, flags | DEBUG_ONLY_THIS_PROCESS, nullptr, folder, startup,
                        &process_)) {
        *error = GetLastError();
        return false;
    }
    started_ = true;
    return true;
}

bool DebuggedProcess::IsInitialBreakpoint(const EXCEPTION_RECORD& exception)
{
    bool* seen = exception.ExceptionCode == EXCEPTION_BREAKPOINT ? &breakpointSeen_
                 : exception.ExceptionCode == kWow64Breakpoint    ? &wow64BreakpointSeen_
                                                                  : nullptr;
    if (seen == nullptr || *seen) {
        return false;
    }
    *seen = true;
    return true;
}

void DebuggedProcess::HandleEvent(DWORD milliseconds)
{
    DEBUG_EVENT event = {};
    if (!WaitForDebugEvent(&event, milliseconds)) {
        return;
    }
    DWORD continueStatus = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
    case CREATE_PROCESS_DEBUG_EVENT:
        // The process and thread handles are the system's to close.
        if (event.u.CreateProcessInfo.hFile != nullptr) {
            CloseHandle(event.u.CreateProcessInfo.hFile);
        }
        Created(reinterpret_cast<void*>(event.u.CreateProcessInfo.lpStartAddress));
        break;
    case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile != nullptr) {
            CloseHandle(event.u.LoadDll.hFile);
        }
        break;
    case OUTPUT_DEBUG_STRING_EVENT:
        DebugString(ReadDebugString(process_.hProcess, event.u.DebugString));
        break;
    case EXCEPTION_DEBUG_EVENT: {
        const EXCEPTION_RECORD& exception = event.u.Exception.ExceptionRecord;
        if (!IsInitialBreakpoint(exception) && !OwnException(exception, event.dwThreadId)) {
            continueStatus = DBG_EXCEPTION_NOT_HANDLED;
        }
        break;
    }
    case EXIT_PROCESS_DEBUG_EVENT:
        exitStatus_ = event.u.ExitProcess.dwExitCode;
        ended_ = true;
        break;
    default:
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
}

bool DebuggedProcess::RunFor(DWORD milliseconds)
{
    const ULONGLONG start = clock_.AwakeMilliseconds();
    while (started_ && !ended_) {
        DWORD wait = 50;
        if (milliseconds != INFINITE) {
            const ULONGLONG passed = clock_.AwakeMilliseconds() - start;
            if (passed >= milliseconds) {
                break;
            }
            if (milliseconds - passed < wait) {
                wait = static_cast<DWORD>(milliseconds - passed);
            }
        }
        HandleEvent(wait);
        Idle();
    }
    return ended_;
}

void DebuggedProcess::End(DWORD status)
{
    if (!started_ || ended_) {
        return;
    }
    TerminateProcess(process_.hProcess, status);
    // Its last events still come, the process's end among them.
    RunFor(kEndWaitMilliseconds);
}
