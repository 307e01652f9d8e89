#pragma once

#include "installation.h"
#include "text.h"

// What the task needs to know of this PC.
struct TaskInputs {
    Scope scope = Scope::kThisUser;
    Text userId;            // DOMAIN\user: the task's author, as people read it
    Text userSid;           // the task's principal: the same user's SID, whose logon starts it; or the
                            // system's, for all users, when any user's logon does
    Text taskPath;          // \halvenor-fix-<SID>: where the task is registered
    Text program;           // what the task runs: the installed halvenor-fix-task.exe
    Text workingDirectory;  // the folder it is installed in
};

// What the task needs to know for <installation>.
TaskInputs TaskInputsFor(const Installation& installation);

// When the task runs, in words, as set-up and /show say it.
Text WhenTheTaskRuns(Scope scope = Scope::kThisUser);

// After a logon and after waking, the task waits this long before it runs
// the tool, to give the card's driver time to come back. A start with Fast
// Startup resumes the drivers from hibernation, and Windows counts it as a
// logon, not as a wake.
inline constexpr wchar_t kStartDelay[] = L"PT30S";
inline constexpr wchar_t kStartDelayInWords[] = L"30 seconds";
// A run that takes longer than this is stopped: the tool needs a second,
// and a run of the task's program ends within kRunMostMilliseconds.
inline constexpr DWORD kExecutionTimeLimitMinutes = 5;
inline constexpr wchar_t kExecutionTimeLimit[] = L"PT5M";
static_assert(kExecutionTimeLimit[2] == L'0' + kExecutionTimeLimitMinutes && kExecutionTimeLimit[3] == L'M',
              "the definition's limit is kExecutionTimeLimitMinutes");

// The event query of the wake trigger: Windows records waking in its System
// log as event 1 of Power-Troubleshooter or event 107 of Kernel-Power, or as
// both, depending on the PC.
Text WakeEventQuery();

// The event query that stands for a start with Fast Startup, for all users:
// Kernel-Boot's event 27 in the System log, with boot type 1. Such a start
// resumes the system's part from hibernation, so services, the Task
// Scheduler among them, are not started again. That the boot trigger does
// not fire then, and that boot type 1 marks such a start, is what public
// reports observe, not what Microsoft documents. A full start's event 27
// has boot type 0, which the boot trigger covers.
Text FastStartupEventQuery();

// Who may do what with the task for all users, as registration sets it:
// its owner is the Administrators group, named so that no administrator's
// own account owns it; the system and administrators everything; the
// users signed in at the PC
// (Interactive, never a network logon) read it, as /status does; nobody
// else anything. Users may not run it: whoever may run a task may also stop
// it (IRegisteredTask::Stop), and one user could then stop every run that
// fixes the card for the others. Try again now runs the program as the user
// instead, which sets the same bits.
inline constexpr wchar_t kAllUsersTaskSecurity[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;IU)";

// The task definition set-up registers and /show prints: an XML document in
// the Task Scheduler's format, every value in it escaped.
Text BuildTaskDefinition(const TaskInputs& inputs);

// Appends <value> with the characters that XML reserves written as
// references, so that it reads back as the same text in element content and
// in attribute values.
void AppendXmlEscaped(Text* xml, const Text& value);
