/*
 * Supplies wall-clock and monotonic seconds, and a wait that ends when its time is up or when wake
 * is called, whichever comes first.
 */
#include "vlavclientd/SchedulerClock.h"

#include "vlutil/MonotonicSeconds.h"

#include <ctime>

namespace VELTRA {

long SystemSchedulerClock::now() const
{
    return static_cast<long>(std::time(nullptr));
}

long SystemSchedulerClock::steadyNow() const
{
    return static_cast<long>(Veltra::MonotonicSeconds());
}

void SystemSchedulerClock::waitFor(long milliseconds)
{
    wakeEvent.tryWait(milliseconds > 0 ? milliseconds : 0);
}

void SystemSchedulerClock::wake()
{
    wakeEvent.set();
}

} // namespace VELTRA
