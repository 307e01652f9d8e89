#pragma once

#include "paths.h"
#include "step_failure.h"
#include "text.h"

// The names set-up uses on every PC.
inline constexpr wchar_t kFolderName[] = L"halvenor-fix";
inline constexpr wchar_t kToolName[] = L"halvenor-fix.exe";
inline constexpr wchar_t kTaskProgramName[] = L"halvenor-fix-task.exe";
inline constexpr wchar_t kSetupName[] = L"halvenor-fix-setup.exe";
inline constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\halvenor-fix";
inline constexpr wchar_t kUninstallKeyShown[] =
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\halvenor-fix";

// Where things are on this PC, for this user.
struct Installation {
    Text sourceFolder;     // the folder this program runs from
    Text sourceTool;       // halvenor-fix.exe beside this program
    Text sourceTaskProgram;  // halvenor-fix-task.exe beside this program
    Text sourceSetup;      // this program
    Text programsFolder;   // the user's own programs folder
    Text folder;           // programsFolder\halvenor-fix
    Text tool;             // the installed halvenor-fix.exe
    Text taskProgram;      // the installed halvenor-fix-task.exe, which the task runs
    Text setup;            // the installed halvenor-fix-setup.exe
    Text logFolder;        // %LOCALAPPDATA%\halvenor-fix, which the task's runs keep their log in
    Text log;              // the log in it
    Text userId;           // DOMAIN\user, the user set-up is for, as people read it
    Text userSid;          // the same user's SID, S-1-5-21-..., as the task names the user
    Text taskName;         // halvenor-fix-<SID>
    Text taskPath;         // \halvenor-fix-<SID>

    // True when this program is the installed copy: its folder is the
    // installed folder, however either path is spelt.
    bool RunsFromFolder() const;
};

bool LocateInstallation(Installation* installation, StepFailure* failure);
