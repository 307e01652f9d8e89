#include "awake_clock.h"

namespace {

class WindowsClock final : public Clock {
public:
    ULONGLONG AwakeMilliseconds() override
    {
        ULONGLONG unbiased = 0;  // in 100 ns units
        QueryUnbiasedInterruptTime(&unbiased);
        return unbiased / 10000;
    }
    ULONGLONG AsleepMilliseconds() override
    {
        const ULONGLONG all = GetTickCount64();
        const ULONGLONG awake = AwakeMilliseconds();
        return all > awake ? all - awake : 0;
    }
};

}  // namespace

Clock& SystemClock()
{
    static WindowsClock clock;
    return clock;
}
