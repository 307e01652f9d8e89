#include "session_notices.h"

#include "paths.h"
#include "process_start.h"

#include <userenv.h>
#include <wchar.h>
#include <wtsapi32.h>

namespace {

// "Session 2 (ann)", and ", disconnected" for one that is.
Text SessionName(const SignedInSession& session)
{
    Text name(L"Session ");
    name.AppendDecimal(session.id).Append(L" (").Append(session.user);
    if (!session.connected) {
        name.Append(L", disconnected");
    }
    return name.Append(L")");
}

// What an answer says; "" for a good run that found no notice up.
const wchar_t* AnswerWords(DWORD status, DWORD answer)
{
    switch (answer) {
    case kSessionTold:
        return status == 0 ? L"notice taken away." : L"notified.";
    case kSessionNothingUp:
        return L"";
    case kSessionNotifyOff:
        return L"not notified: that user turned notifications off.";
    case kSessionNotTold:
        return status == 0 ? L"the notice could not be taken away." : L"not notified: the notice failed.";
    default:
        // Ended by something else, as at sign-out.
        return L"not notified: the notice was ended before it answered.";
    }
}

void AppendLine(Text* lines, const Text& line)
{
    if (!lines->empty()) {
        lines->Append(L"\n");
    }
    lines->Append(line);
}

}  // namespace

bool ReadTellStatus(const wchar_t* commandLine, DWORD* status)
{
    // _wcsnicmp stops at the end of a shorter command line.
    const size_t prefix = ARRAYSIZE(kTellArgument) - 1;
    if (_wcsnicmp(commandLine, kTellArgument, prefix) != 0) {
        return false;
    }
    const wchar_t* digits = commandLine + prefix;
    const wchar_t* digit = digits;
    ULONGLONG value = 0;
    for (; *digit >= L'0' && *digit <= L'9' && value <= MAXDWORD; ++digit) {
        value = value * 10 + static_cast<ULONGLONG>(*digit - L'0');
    }
    *status = static_cast<DWORD>(value);
    return digit != digits && *digit == L'\0' && value <= MAXDWORD;
}

Text TellSessions(SessionWorld* world, DWORD status)
{
    SignedInSession sessions[kMostSessions];
    DWORD count = 0;
    StepFailure failure;
    if (!world->ListSessions(sessions, kMostSessions, &count, &failure)) {
        Text line(L"Nobody was notified: ");
        return line.Append(failure.Describe()).Append(L'.');
    }
    if (count == 0) {
        return Text(status == 0 ? L"" : L"Nobody was notified: nobody is signed in.");
    }

    // Every session's process is started first, as its user, then all are
    // waited for within one time.
    HANDLE processes[kMostSessions] = {};
    Text lines;
    for (DWORD i = 0; i < count; ++i) {
        HANDLE token = nullptr;
        StepFailure notStarted;
        const bool started = world->UserToken(sessions[i].id, &token, &notStarted) &&
                             world->StartTelling(token, status, &processes[i], &notStarted);
        if (token != nullptr) {
            CloseHandle(token);
        }
        if (!started) {
            processes[i] = nullptr;
            Text line = SessionName(sessions[i]);
            AppendLine(&lines, line.Append(L": not notified: ").Append(notStarted.Describe()).Append(L'.'));
        }
    }
    const ULONGLONG deadline = GetTickCount64() + kTellMostMilliseconds;
    for (DWORD i = 0; i < count; ++i) {
        if (processes[i] == nullptr) {
            continue;
        }
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        DWORD answer = kSessionNotTold;
        Text line = SessionName(sessions[i]);
        if (!world->AnswerOf(processes[i], left, &answer)) {
            AppendLine(&lines, line.Append(L": no answer in time."));
        } else if (*AnswerWords(status, answer) != L'\0') {
            AppendLine(&lines, line.Append(L": ").Append(AnswerWords(status, answer)));
        }
        CloseHandle(processes[i]);
    }
    return lines;
}

bool WindowsSessions::ListSessions(SignedInSession* sessions, DWORD capacity, DWORD* count, StepFailure* failure)
{
    WTS_SESSION_INFOW* all = nullptr;
    DWORD allCount = 0;
    if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &all, &allCount)) {
        return failure->FailWin32(L"listing the sessions (WTSEnumerateSessionsW)", GetLastError());
    }
    *count = 0;
    for (DWORD i = 0; i < allCount && *count < capacity; ++i) {
        const WTS_SESSION_INFOW& session = all[i];
        if (session.SessionId == 0 || (session.State != WTSActive && session.State != WTSDisconnected)) {
            continue;
        }
        SignedInSession* found = &sessions[*count];
        found->id = session.SessionId;
        found->connected = session.State == WTSActive;
        wchar_t* name = nullptr;
        DWORD size = 0;
        // A session without a user name has nobody signed in.
        if (WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session.SessionId, WTSUserName, &name, &size)) {
            if (*name != L'\0') {
                found->user = Text(name);
                ++*count;
            }
            WTSFreeMemory(name);
        }
    }
    WTSFreeMemory(all);
    return true;
}

bool WindowsSessions::UserToken(DWORD id, HANDLE* token, StepFailure* failure)
{
    // Fails with ERROR_NO_TOKEN once the user has signed out.
    return WTSQueryUserToken(id, token) != FALSE ||
           failure->FailWin32(L"WTSQueryUserToken", GetLastError());
}

bool WindowsSessions::StartTelling(HANDLE token, DWORD status, HANDLE* process, StepFailure* failure)
{
    Text self;
    if (!ModulePath(&self, failure)) {
        return false;
    }
    Text commandLine(L"\"");
    commandLine.Append(self).Append(L"\" ").Append(kTellArgument).AppendDecimal(status);
    void* environment = nullptr;
    if (!CreateEnvironmentBlock(&environment, token, FALSE)) {
        return failure->FailWin32(L"CreateEnvironmentBlock", GetLastError());
    }
    // Out of the task's job where the job allows, as the notice's own start
    // is: Task Scheduler may end the job's processes when the run ends.
    bool leftJob = false;
    const bool made = StartLeavingJob(self, commandLine, NORMAL_PRIORITY_CLASS, process, &leftJob, token, environment);
    const DWORD error = GetLastError();
    DestroyEnvironmentBlock(environment);
    return made || failure->FailWin32(L"CreateProcessAsUserW", error);
}

bool WindowsSessions::AnswerOf(HANDLE process, DWORD milliseconds, DWORD* answer)
{
    return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0 && GetExitCodeProcess(process, answer);
}
