// Starts a command line as Task Scheduler starts a task's Exec action, and
// as Settings > Apps starts an entry's UninstallString: CreateProcess with
// the line exactly as written, quotes and all, in the given folder. Waits
// for it and ends with its exit status; where HALVENOR_STATUS_FILE names a
// file, writes "started" there first, so that a test can tell Wine's failure
// to start this program from the program's own, and then the whole status,
// in decimal, since a process's status reaches a Unix shell as its low eight
// bits only. With HALVENOR_JOB set to "breakaway" or "keep", the program
// runs in a job that lets its programs leave it, or one that keeps them in,
// as Task Scheduler may run a task's program in a job.
//
//   run-command-line.exe <command line> <working folder>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void WriteStatusFile(const wchar_t* text)
{
    wchar_t statusFile[MAX_PATH] = L"";
    if (GetEnvironmentVariableW(L"HALVENOR_STATUS_FILE", statusFile, MAX_PATH) > 0) {
        if (FILE* file = _wfopen(statusFile, L"w")) {
            fwprintf(file, L"%ls\n", text);
            fclose(file);
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    WriteStatusFile(L"started");
    if (argc != 3) {
        fwprintf(stderr, L"usage: run-command-line.exe <command line> <working folder>\n");
        return 2;
    }
    std::wstring commandLine = argv[1];
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    wchar_t jobKind[16] = L"";
    GetEnvironmentVariableW(L"HALVENOR_JOB", jobKind, 16);
    HANDLE job = nullptr;
    if (jobKind[0] != L'\0') {
        job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = wcscmp(jobKind, L"breakaway") == 0 ? JOB_OBJECT_LIMIT_BREAKAWAY_OK : 0;
        if (job == nullptr ||
            !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            fwprintf(stderr, L"run-command-line: no job (error %lu)\n", GetLastError());
            return 2;
        }
    }
    // The program writes where this one does.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, job != nullptr ? CREATE_SUSPENDED : 0,
                        nullptr, argv[2], &startup, &process)) {
        fwprintf(stderr, L"run-command-line: CreateProcess failed with error %lu\n", GetLastError());
        return 2;
    }
    if (job != nullptr) {
        if (!AssignProcessToJobObject(job, process.hProcess)) {
            fwprintf(stderr, L"run-command-line: the program could not be put in the job (error %lu)\n",
                     GetLastError());
            TerminateProcess(process.hProcess, 2);
            return 2;
        }
        ResumeThread(process.hThread);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(process.hProcess, &status);
    wchar_t decimal[16];
    swprintf(decimal, 16, L"%lu", status);
    WriteStatusFile(decimal);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
