#pragma once

#include "awake_clock.h"
#include "captured_run.h"
#include "text.h"

#include <windows.h>

// When the task's program runs halvenor-fix.exe again, as a person would:
// - "Halvenor HD not found!" (1): the card's driver may not be back yet
//   after a start or a wake. It tries again after a pause, as long as less
//   than notFoundWindow has passed since the first try began, and stops at
//   the first try that does not end with 1.
// - "I2C operation failed !" (3), or COM could not be opened (-1): once
//   more, after a short pause, once in a run.
// - Anything else, a tool that could not be started, crashed or was ended
//   at its time limit among them: no new try.
// Time is counted awake. A run during which the PC slept ends when the try
// or the pause under way then ends: the run that the wake starts takes over
// with a card whose driver has had its time to come back, and it alone
// tells the owner's notice the outcome.
struct TryPauses {
    DWORD notFoundPause;
    DWORD notFoundWindow;
    DWORD failurePause;
};

// The shipped program's.
inline constexpr TryPauses kShippedPauses = {10 * 1000, 60 * 1000, 5 * 1000};

// The longest the tries can take, in time awake, with each try's
// <limitMilliseconds> and <endMilliseconds> to end a try still running then:
// a last "not found" that ends just before the window closes, its pause, a
// try that fails just inside its limit, its pause, and its one more try,
// ended at its limit.
constexpr ULONGLONG MostTriesMilliseconds(const TryPauses& pauses, DWORD limitMilliseconds, DWORD endMilliseconds)
{
    return ULONGLONG{pauses.notFoundWindow} + pauses.notFoundPause + limitMilliseconds + pauses.failurePause +
           limitMilliseconds + endMilliseconds;
}

// A run holds this many tries at the most; the pauses above allow fewer.
inline constexpr int kMostTries = 12;

// One try of a run.
struct Try {
    ULONGLONG startedAfter = 0;  // milliseconds after the run's first try began
    ULONGLONG endedAfter = 0;    // when it ended, likewise: the pause after it starts then
    CapturedRun run;
    DWORD status = 0;  // the tool's exit status, or kTaskCouldNotStartTool
};

struct Tries {
    Try each[kMostTries];
    int count = 0;
    bool slept = false;  // the PC slept during the run, which ended for it
    Text noticeLine;     // what became of the owner's notice, for the record
    // The task's status: the last try's.
    DWORD status() const { return count > 0 ? each[count - 1].status : 0; }
};

// What a run of tries needs from the world; the tests stand in for it.
class TryWorld {
public:
    virtual void RunTool(CapturedRun* run) = 0;
    virtual void Pause(DWORD milliseconds) = 0;
    // Gives the owner's notice the run's outcome; says what was done.
    virtual Text TellNotice(DWORD status) = 0;

protected:
    ~TryWorld() = default;
};

// Runs the tool once, then again as <pauses> say, on <clock>'s time, keeping
// every try; then tells the notice the outcome, unless the PC slept.
void RunTries(TryWorld* world, Clock* clock, const TryPauses& pauses, Tries* tries);
