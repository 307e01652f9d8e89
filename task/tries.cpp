#include "tries.h"

#include "tool_status.h"

namespace {

void TryUntilDone(TryWorld* world, Clock* clock, const TryPauses& pauses, Tries* tries)
{
    const ULONGLONG first = clock->AwakeMilliseconds();
    const ULONGLONG asleepBefore = clock->AsleepMilliseconds();
    // Notes whether the PC has slept since the first try. The counters'
    // ticks can make time asleep seem to go back a little.
    const auto slept = [&] {
        tries->slept = clock->AsleepMilliseconds() >= asleepBefore + kSleepNoticedMilliseconds;
        return tries->slept;
    };
    bool failureTriedAgain = false;
    for (;;) {
        Try& next = tries->each[tries->count++];
        next.startedAfter = clock->AwakeMilliseconds() - first;
        world->RunTool(&next.run);
        next.endedAfter = clock->AwakeMilliseconds() - first;
        next.status = next.run.started ? next.run.exitStatus : kTaskCouldNotStartTool;
        if (slept()) {
            return;
        }
        if (tries->count == kMostTries) {
            return;
        }
        DWORD pause = 0;
        if (next.status == kToolNotFound && clock->AwakeMilliseconds() - first < pauses.notFoundWindow) {
            pause = pauses.notFoundPause;
        } else if ((next.status == kToolTransferFailed || next.status == kToolComFailed) && !failureTriedAgain) {
            failureTriedAgain = true;
            pause = pauses.failurePause;
        } else {
            return;
        }
        world->Pause(pause);
        if (slept()) {
            return;
        }
    }
}

}  // namespace

void RunTries(TryWorld* world, Clock* clock, const TryPauses& pauses, Tries* tries)
{
    TryUntilDone(world, clock, pauses, tries);
    // A run during which the PC slept leaves the notice as it is, whatever
    // its last try found: the run after the wake takes over.
    if (!tries->slept) {
        tries->noticeLine = world->TellNotice(tries->status());
    }
}
