#pragma once

#include "notice_timing.h"
#include "step_failure.h"
#include "text.h"

#include <windows.h>

// A run as the system (the task for all users) has no desktop, and window
// messages do not cross sessions. So it tells the people signed in through
// this program itself: in each session with a user signed in, it starts
// halvenor-fix-task.exe /tell <status> as that user, on the user's desktop.
// That process gives the session's notice the outcome as the user's own
// run would, so that the user's /notify off holds for that user alone, and
// ends with a SessionAnswer. A disconnected session is told too: its user
// is still signed in, and finds the notice on coming back.
inline constexpr wchar_t kTellArgument[] = L"/tell ";

// The exit status of halvenor-fix-task.exe /tell.
enum SessionAnswer : DWORD {
    kSessionTold = 0,       // the notice shows the outcome, or a good run took it away
    kSessionNothingUp = 1,  // a good run, and no notice was up
    kSessionNotifyOff = 2,  // the user turned notices off
    kSessionNotTold = 3,    // the notice could not be put up or taken away
};

// The status in "/tell <status>"; false for any other command line.
bool ReadTellStatus(const wchar_t* commandLine, DWORD* status);

// A session with a user signed in.
struct SignedInSession {
    DWORD id = 0;
    bool connected = true;  // false: disconnected, its user still signed in
    Text user;              // the user's name, for the record
};

// The most sessions told at once: the waits for their answers share one
// deadline, so that a run takes no longer with more people signed in.
inline constexpr DWORD kMostSessions = 64;

// How long a run waits for the sessions' answers: as long as a user's own
// run waits for its notice, so that a run as the system is bound as one of
// a user's. A session's process that is slower still, as one whose start
// waited on a busy sign-in, goes on and tells its notice; only its answer
// is missing from the record.
inline constexpr DWORD kTellMostMilliseconds = kNoticeMostMilliseconds;

// What telling the sessions needs from the system; the tests stand in for it.
class SessionWorld {
public:
    // The sessions with a user signed in, at most <capacity>; session 0,
    // the services', never has one.
    virtual bool ListSessions(SignedInSession* sessions, DWORD capacity, DWORD* count, StepFailure* failure) = 0;
    // The token of the user signed in to session <id>, which the caller
    // closes.
    virtual bool UserToken(DWORD id, HANDLE* token, StepFailure* failure) = 0;
    // Starts /tell <status> as <token>'s user on that user's desktop; the
    // process's handle, which the caller closes.
    virtual bool StartTelling(HANDLE token, DWORD status, HANDLE* process, StepFailure* failure) = 0;
    // The answer of a process StartTelling started, waiting up to
    // <milliseconds> for it; false when it has not ended by then.
    virtual bool AnswerOf(HANDLE process, DWORD milliseconds, DWORD* answer) = 0;

protected:
    ~SessionWorld() = default;
};

// Tells every signed-in session the run's outcome <status>, and waits for
// their answers; says what became of each, for the record.
Text TellSessions(SessionWorld* world, DWORD status);

// This PC's sessions (WTSEnumerateSessionsW, WTSQueryUserToken,
// CreateEnvironmentBlock, CreateProcessAsUserW); they need the system's
// rights.
class WindowsSessions final : public SessionWorld {
public:
    bool ListSessions(SignedInSession* sessions, DWORD capacity, DWORD* count, StepFailure* failure) override;
    bool UserToken(DWORD id, HANDLE* token, StepFailure* failure) override;
    bool StartTelling(HANDLE token, DWORD status, HANDLE* process, StepFailure* failure) override;
    bool AnswerOf(HANDLE process, DWORD milliseconds, DWORD* answer) override;
};
