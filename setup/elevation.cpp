#include "elevation.h"

#include "console.h"
#include "outcome.h"
#include "step_failure.h"
#include "text.h"

#include <shellapi.h>

namespace {

// The standard handles, made the console's that this process has now.
void TakeConsoleHandles()
{
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (output != INVALID_HANDLE_VALUE) {
        SetStdHandle(STD_OUTPUT_HANDLE, output);
        SetStdHandle(STD_ERROR_HANDLE, output);
    }
    if (input != INVALID_HANDLE_VALUE) {
        SetStdHandle(STD_INPUT_HANDLE, input);
    }
}

}  // namespace

bool WindowsRights::Elevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

bool WindowsRights::StartElevated(const Text& program, const Text& parameters, HANDLE* process, DWORD* error)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // The process handle, to wait for; no asynchronous start, since this
    // process only waits; no message box of the shell's own, since this
    // program says what failed.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    // The prompt belongs to the console the command was typed in.
    info.hwnd = GetConsoleWindow();
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    // The copy's own console stays hidden: it writes in this one.
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) {
        *error = GetLastError();
        return false;
    }
    if (info.hProcess == nullptr) {
        *error = ERROR_INVALID_HANDLE;
        return false;
    }
    *process = info.hProcess;
    return true;
}

bool NeedsAdministratorRights(const Arguments& arguments)
{
    return arguments.scope == Scope::kAllUsers &&
           (arguments.mode == Mode::kSetUp || arguments.mode == Mode::kRemove);
}

Text ElevatedParameters(const Arguments& arguments, DWORD consoleProcessId)
{
    Text parameters(arguments.mode == Mode::kRemove ? L"/remove /all-users" : L"/all-users");
    if (arguments.quiet) {
        parameters.Append(L" /quiet");
    }
    return parameters.Append(L" /console ").AppendDecimal(consoleProcessId);
}

int RunElevatedCopy(Rights* rights, const Text& program, const Arguments& arguments)
{
    Print(L"Setting halvenor-fix up for everyone on this PC, or removing it, takes administrator rights:\n"
          L"Windows asks for them now.\n");
    HANDLE process = nullptr;
    DWORD error = ERROR_SUCCESS;
    if (!rights->StartElevated(program, ElevatedParameters(arguments, GetCurrentProcessId()), &process, &error)) {
        Text text;
        if (error == ERROR_CANCELLED) {
            text = Text(L"Windows did not give administrator rights (the request was declined), so nothing was "
                        L"changed.\n");
        } else {
            StepFailure failure;
            failure.FailWin32(L"asking Windows for administrator rights", error);
            text = failure.Describe().Append(L"\nNothing was changed.\n");
        }
        // What can be done without them.
        if (arguments.mode == Mode::kSetUp) {
            text.Append(L"Without administrator rights, set it up only for you: run halvenor-fix-setup.exe again\n"
                        L"and choose 2, Only for me.\n");
        }
        PrintError(text);
        return kExitFailedUndone;
    }
    WaitForSingleObject(process, INFINITE);
    DWORD status = kExitFailedNotUndone;
    if (!GetExitCodeProcess(process, &status)) {
        PrintError(L"The elevated set-up ended, but its exit status could not be read.\n");
        status = kExitFailedNotUndone;
    }
    CloseHandle(process);
    return static_cast<int>(status);
}

void UseConsoleOf(DWORD processId)
{
    FreeConsole();
    // A console of its own is shown, since the copy was started hidden: the
    // owner reads its words there, and it waits for Enter before it closes.
    if (!AttachConsole(processId) && AllocConsole()) {
        ShowWindow(GetConsoleWindow(), SW_SHOW);
    }
    TakeConsoleHandles();
}

EnabledPrivilege::EnabledPrivilege(const wchar_t* name)
{
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
        token_ = nullptr;
        return;
    }
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD size = sizeof previous_;
    changed_ = LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid) &&
               AdjustTokenPrivileges(token_, FALSE, &privileges, sizeof previous_, &previous_, &size) &&
               GetLastError() == ERROR_SUCCESS;
}

EnabledPrivilege::~EnabledPrivilege()
{
    // The privilege as it was: PreviousState lists it only when it changed.
    if (changed_ && previous_.PrivilegeCount > 0) {
        AdjustTokenPrivileges(token_, FALSE, &previous_, 0, nullptr, nullptr);
    }
    if (token_ != nullptr) {
        CloseHandle(token_);
    }
}
