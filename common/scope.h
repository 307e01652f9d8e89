#pragma once

// Whom a set-up of halvenor-fix is for: the user who runs set-up, with
// that user's own task, folders and Apps entry; or every user of the PC,
// with a task that runs as the system, programs in the PC's program folder
// and a log in %ProgramData%.
enum class Scope {
    kThisUser,
    kAllUsers,
};

// The task of a set-up for all users, in the Task Scheduler's root folder.
// Each user's own task is named by the user's SID instead (own_task.h),
// which never reads as this.
inline constexpr wchar_t kAllUsersTaskName[] = L"halvenor-fix-all-users";
// The account that task runs as: LocalSystem, named by its SID.
inline constexpr wchar_t kSystemSid[] = L"S-1-5-18";
