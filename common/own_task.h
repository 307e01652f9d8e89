#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>
#include <taskschd.h>
#include <wrl/client.h>

// Each user's task is named by this and the user's SID, in the Task
// Scheduler's root folder: a name of its own, which no other user's set-up
// touches.
inline constexpr wchar_t kTaskNamePrefix[] = L"halvenor-fix-";

// The user this process runs as. The SID points into <buffer>.
struct UserAccount {
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    PSID sid = nullptr;
    Text sidText;  // S-1-5-21-...
};
bool FindCurrentUser(UserAccount* user, StepFailure* failure);
// The user of <token>, opened with TOKEN_QUERY: its SID, into <user>'s
// buffer, without its text. False with the system's error in GetLastError.
bool ReadTokenUser(HANDLE token, UserAccount* user);

// True when <user> is the system (LocalSystem), as a run of the task for
// all users is.
bool IsSystemAccount(const UserAccount& user);

// The name of the task of the user with <sidText>: halvenor-fix-<SID>.
Text TaskNameFor(const Text& sidText);

// The Task Scheduler's root folder, through its COM API, connected as this
// process's user. COM must be open on the calling thread.
bool OpenTaskRoot(Microsoft::WRL::ComPtr<ITaskFolder>* root, StepFailure* failure);
