#pragma once

#include "scope.h"
#include "text.h"

#include <windows.h>

enum class Mode {
    kSetUp,          // no arguments
    kRemove,         // /remove
    kShow,           // /show
    kStatus,         // /status
    kNotify,         // /notify on, /notify off
    kHelp,           // /?
    kFinishRemoval,  // /remove-finish <handle> <0|1>: the removal's last step, run from a temporary copy
    kInvalid,        // anything else
};

struct Arguments {
    Mode mode = Mode::kSetUp;
    // /all-users: with set-up, /remove, /show or /status, the set-up for the
    // whole PC.
    Scope scope = Scope::kThisUser;
    // /quiet: with set-up or /remove, do not wait for Enter at the end.
    bool quiet = false;
    // /console <pid>: the elevated copy writes in that process's console
    // (elevation.h). Zero when not given.
    DWORD consoleOf = 0;
    // kFinishRemoval: the inherited handle of the process to wait for, and
    // whether the programs folder goes too.
    HANDLE waitFor = nullptr;
    // /and-wait <handle>, after it: the process that asked for the removal
    // to run elevated, waited for too. Null when not given.
    HANDLE alsoWaitFor = nullptr;
    bool programsFolderToo = false;
    // kNotify: on or off.
    bool notifyOn = true;
    // kInvalid: what was not understood.
    Text invalid;
};

// Options start with / or -, in any letter case.
Arguments ParseArguments(int argc, const wchar_t* const* argv);

// The text /? prints.
Text UsageText();
