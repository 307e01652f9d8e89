#pragma once

#include "paths.h"
#include "program_digest.h"
#include "program_scope.h"
#include "scope.h"
#include "step_failure.h"
#include "text.h"

// The names set-up uses on every PC.
inline constexpr wchar_t kToolName[] = L"halvenor-fix.exe";
inline constexpr wchar_t kTaskProgramName[] = L"halvenor-fix-task.exe";
inline constexpr wchar_t kSetupName[] = L"halvenor-fix-setup.exe";
inline constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\halvenor-fix";

// Where things are on this PC, for this user or for all users.
struct Installation {
    Scope scope = Scope::kThisUser;
    Text sourceFolder;     // the folder this program runs from
    Text sourceTool;       // halvenor-fix.exe beside this program
    Text sourceTaskProgram;  // halvenor-fix-task.exe beside this program
    Text sourceSetup;      // this program
    HANDLE sourceSetupHeld = INVALID_HANDLE_VALUE;  // its file, held since it started (own_file.h), or none
    Text programsFolder;   // the user's own programs folder; for all users, the PC's 32-bit one
    Text folder;           // programsFolder\halvenor-fix
    Text tool;             // the installed halvenor-fix.exe
    Text taskProgram;      // the installed halvenor-fix-task.exe, which the task runs
    Text setup;            // the installed halvenor-fix-setup.exe
    Text logFolder;        // %LOCALAPPDATA%\halvenor-fix, or %ProgramData%\halvenor-fix for all users,
                           // which the task's runs keep their log in
    Text log;              // the log in it
    Text userId;           // DOMAIN\user, the user set-up runs as, as people read it
    Text userSid;          // the same user's SID, S-1-5-21-...
    Text taskUserSid;      // the task's user: userSid, or for all users the system's
    Text taskName;         // halvenor-fix-<SID>, or halvenor-fix-all-users
    Text taskPath;         // \<taskName>
    HKEY entryRoot = nullptr;  // where the Apps entry is: HKEY_CURRENT_USER, or HKEY_LOCAL_MACHINE
    Text entryKeyShown;        // its key, as the program sees it (a 32-bit one's HKEY_LOCAL_MACHINE
                               // key is under Software\WOW6432Node on 64-bit Windows)
    const wchar_t* scopeOption = L"";  // "", or " /all-users": set-up's option for this scope
    // The programs set-up was made with, which it copies only as they are
    // (program_digest.h); none: copied as they are found.
    const ProgramDigest* toolDigest = nullptr;
    const ProgramDigest* taskProgramDigest = nullptr;

    // True when this program is the installed copy: its folder is the
    // installed folder, however either path is spelt.
    bool RunsFromFolder() const;
};

bool LocateInstallation(Installation* installation, StepFailure* failure, Scope scope = Scope::kThisUser);
