// Starts a command line as Task Scheduler starts a task's Exec action, and
// as Settings > Apps starts an entry's UninstallString: CreateProcess with
// the line exactly as written, quotes and all, in the given folder. Waits
// for it and ends with its exit status; where HALVENOR_STATUS_FILE names a
// file, writes "started" there first, so that a test can tell Wine's failure
// to start this program from the program's own, and then the whole status,
// in decimal, since a process's status reaches a Unix shell as its low eight
// bits only.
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
    // The program writes where this one does.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, argv[2], &startup,
                        &process)) {
        fwprintf(stderr, L"run-command-line: CreateProcess failed with error %lu\n", GetLastError());
        return 2;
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
