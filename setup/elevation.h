#pragma once

#include "arguments.h"
#include "text.h"

#include <windows.h>

// A set-up for all users needs administrator rights: it writes in the PC's
// program folder, HKEY_LOCAL_MACHINE and %ProgramData%, and registers a
// task that runs as the system. Set-up's manifest asks for no rights
// (asInvoker), so that the set-up for one user never asks; this one asks
// Windows for them when it runs without them, once, by starting an
// elevated copy of itself (the "runas" verb of ShellExecuteExW, which has
// Windows show its consent prompt), and passes that copy's exit status on.
//
// The copy writes in the owner's console: Windows starts it with a console
// of its own, which it leaves for the console of the process that asked
// (FreeConsole, then AttachConsole with the pid it is given), so the owner
// reads its words where the command was typed, while that process waits
// for it and ends with its exit status.

// The rights a program has, and the way to start an elevated copy.
class Rights {
public:
    // True when this process has administrator rights in full (an elevated
    // token, or an administrator with UAC off).
    virtual bool Elevated() = 0;
    // Starts <program> with <parameters> elevated; on success, <process> is
    // its handle, for the caller to wait for and close. False with the
    // system's error (ERROR_CANCELLED when the rights were refused).
    virtual bool StartElevated(const Text& program, const Text& parameters, HANDLE* process, DWORD* error) = 0;

protected:
    ~Rights() = default;
};

// The real ones: the token's elevation, and ShellExecuteExW.
class WindowsRights final : public Rights {
public:
    bool Elevated() override;
    bool StartElevated(const Text& program, const Text& parameters, HANDLE* process, DWORD* error) override;
};

// True when <arguments> change the PC for all users, which takes
// administrator rights; /status and /show /all-users only read.
bool NeedsAdministratorRights(const Arguments& arguments);

// The parameters that the elevated copy gets: the same request, and the
// pid whose console it writes in.
Text ElevatedParameters(const Arguments& arguments, DWORD consoleProcessId);

// Starts the elevated copy of <program> for <arguments>, waits for it and
// returns its exit status; when it cannot be started (the rights refused,
// or no way to ask for them), says so and returns kExitFailedUndone, having
// changed nothing.
int RunElevatedCopy(Rights* rights, const Text& program, const Arguments& arguments);

// Enables the privilege <name> (SE_..._NAME) in this process's token, where
// the token holds it (an administrator's holds several, disabled), for as
// long as this lives: it is put back as it was when this goes, so that
// nothing else this process does has it.
class EnabledPrivilege {
public:
    explicit EnabledPrivilege(const wchar_t* name);
    EnabledPrivilege(const EnabledPrivilege&) = delete;
    EnabledPrivilege& operator=(const EnabledPrivilege&) = delete;
    ~EnabledPrivilege();

private:
    HANDLE token_ = nullptr;
    TOKEN_PRIVILEGES previous_ = {};
    bool changed_ = false;
};

// In the elevated copy: moves its output to the console of <processId>,
// or, when that cannot be had, to a console window of its own.
void UseConsoleOf(DWORD processId);
