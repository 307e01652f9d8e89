#include "process_start.h"

bool StartProcess(const Text& application, const Text& commandLine, DWORD flags, HANDLE* process)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // CreateProcessW may write into the command line.
    Text line(commandLine);
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), const_cast<wchar_t*>(line.c_str()),
                        nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &started)) {
        return false;
    }
    CloseHandle(started.hThread);
    if (process != nullptr) {
        *process = started.hProcess;
    } else {
        CloseHandle(started.hProcess);
    }
    return true;
}
