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

Text DescribeToolStatus(DWORD exitStatus)
{
    Text text(L"halvenor-fix.exe ended with exit status ");
    switch (exitStatus) {
    case 0:
        return text.Append(L"0: both bits are set. The card is fixed.");
    case 1:
        return text.Append(L"1: it did not reach the card's I2C access (\"Halvenor HD not found!\"), and wrote "
                           L"nothing. Check that the card is in the PC and its driver installed; README.txt "
                           L"says more.");
    case 3:
        return text.Append(L"3: a register read or write failed. Run it again; README.txt says more.");
    case 0xFFFFFFFF:
        return text.Append(L"-1: COM, through which it finds the card, could not be opened for it. "
                           L"Nothing was read or written.");
    default:
        return text.AppendDecimal(exitStatus).Append(L" (0x").AppendHex(exitStatus).Append(
            L"), which it never gives of its own: Windows or something else ended it.");
    }
}
