#include "tool_run.h"

bool RunTool(const Text& tool, const Text& folder, DWORD* exitStatus, StepFailure* failure)
{
    Text commandLine(L"\"");
    commandLine.Append(tool).Append(L'"');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    Text step(L"running ");
    step.Append(tool);
    if (!CreateProcessW(tool.c_str(), const_cast<wchar_t*>(commandLine.c_str()), nullptr, nullptr, TRUE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        return failure->FailWin32(step, GetLastError());
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    const BOOL got = GetExitCodeProcess(process.hProcess, exitStatus);
    const DWORD error = GetLastError();
    CloseHandle(process.hProcess);
    if (!got) {
        return failure->FailWin32(step, error);
    }
    return true;
}
