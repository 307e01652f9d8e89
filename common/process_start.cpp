#include "process_start.h"

bool StartProcess(const Text& application, const Text& commandLine, DWORD flags, HANDLE* process, HANDLE user,
                  void* environment)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    wchar_t desktop[] = L"winsta0\\default";
    PROCESS_INFORMATION started = {};
    // CreateProcessW may write into the command line.
    Text line(commandLine);
    const wchar_t* program = application.empty() ? nullptr : application.c_str();
    wchar_t* writable = const_cast<wchar_t*>(line.c_str());
    BOOL made = FALSE;
    if (user != nullptr) {
        startup.lpDesktop = desktop;
        made = CreateProcessAsUserW(user, program, writable, nullptr, nullptr, FALSE, flags | CREATE_UNICODE_ENVIRONMENT,
                                    environment, nullptr, &startup, &started);
    } else {
        made = CreateProcessW(program, writable, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &started);
    }
    if (!made) {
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

bool StartLeavingJob(const Text& application, const Text& commandLine, DWORD flags, HANDLE* process, bool* leftJob,
                     HANDLE user, void* environment)
{
    *leftJob = true;
    if (StartProcess(application, commandLine, flags | CREATE_BREAKAWAY_FROM_JOB, process, user, environment)) {
        return true;
    }
    if (GetLastError() != ERROR_ACCESS_DENIED) {
        return false;
    }
    *leftJob = false;
    return StartProcess(application, commandLine, flags, process, user, environment);
}
