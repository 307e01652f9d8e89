#pragma once

#include <windows.h>

// When the notice's balloon is shown again: only when the owner comes back
// (the session is unlocked, or Windows stops holding notifications back),
// and not within kLeastMilliseconds of the last time it was shown again.
// Each balloon shown is one more toast in Windows 10's notification centre,
// and an owner who comes and goes within minutes has had the chance to see
// it; the icon and its tip stay meanwhile. A new outcome is always shown.
class BalloonReshow {
public:
    static constexpr ULONGLONG kLeastMilliseconds = 10 * 60 * 1000;

    // The owner came back at <now> (awake milliseconds): true when the
    // balloon is to be shown again, which this then counts.
    bool OwnerCameBack(ULONGLONG now)
    {
        if (shownAgain_ && now - lastShownAgain_ < kLeastMilliseconds) {
            return false;
        }
        shownAgain_ = true;
        lastShownAgain_ = now;
        return true;
    }

private:
    bool shownAgain_ = false;
    ULONGLONG lastShownAgain_ = 0;
};
