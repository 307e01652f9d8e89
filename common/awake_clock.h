#pragma once

#include <windows.h>

// Time as a run of the task's program counts it. GetTickCount64 goes on
// counting while the PC sleeps or hibernates, but Windows' waits (Sleep, a
// wait's time-out) do not, from Windows 8 on; a run that measured its limits
// with the one while waiting with the other would find them used up by a
// sleep. So a run counts time awake, and tells a sleep by the difference.
class Clock {
public:
    // Milliseconds awake, from any start: QueryUnbiasedInterruptTime, which
    // leaves out time in sleep or hibernation.
    virtual ULONGLONG AwakeMilliseconds() = 0;
    // Milliseconds asleep or hibernating, from any start: all time
    // (GetTickCount64) less time awake.
    virtual ULONGLONG AsleepMilliseconds() = 0;

protected:
    ~Clock() = default;
};

// Windows' own.
Clock& SystemClock();

// Time asleep past this during a run means the PC slept: well above what
// the two counters' ticks (up to about 16 ms each) can make of no sleep.
inline constexpr ULONGLONG kSleepNoticedMilliseconds = 2 * 1000;
