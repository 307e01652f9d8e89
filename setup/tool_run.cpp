#include "tool_run.h"

#include "bytes.h"

namespace {

// More than the tool ever prints: it never waits for this program to read.
constexpr DWORD kMostOutput = 64 * 1024;

}  // namespace

bool RunTool(const Text& tool, const Text& folder, DWORD* exitStatus, Text* output, StepFailure* failure)
{
    Text step(L"running ");
    step.Append(tool);
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, kMostOutput)) {
        return failure->FailWin32(step, GetLastError());
    }
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    Text commandLine(L"\"");
    commandLine.Append(tool).Append(L'"');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION process = {};
    const bool started = CreateProcessW(tool.c_str(), const_cast<wchar_t*>(commandLine.c_str()), nullptr, nullptr,
                                        TRUE, 0, nullptr, folder.c_str(), &startup, &process) != FALSE;
    const DWORD startError = GetLastError();
    CloseHandle(write);
    if (!started) {
        CloseHandle(read);
        return failure->FailWin32(step, startError);
    }
    CloseHandle(process.hThread);
    // Until the tool ends, when its end of the pipe closes.
    Bytes printed;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        if (printed.size() < kMostOutput) {
            printed.Append(buffer, got);
        }
    }
    CloseHandle(read);
    WaitForSingleObject(process.hProcess, INFINITE);
    const BOOL ended = GetExitCodeProcess(process.hProcess, exitStatus);
    const DWORD error = GetLastError();
    CloseHandle(process.hProcess);
    *output = TextFromCodePage(CP_ACP, printed.data(), printed.size());
    if (!ended) {
        return failure->FailWin32(step, error);
    }
    return true;
}
