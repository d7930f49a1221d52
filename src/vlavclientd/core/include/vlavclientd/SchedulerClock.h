#pragma once
// Time source and wake-up mechanism of the scheduler's loop. The loop reads the
// time only through now() and sleeps only through waitFor(), so tests can drive it
// with a clock of their own instead of real time.
#include <Poco/Event.h>

namespace VELTRA {

class SchedulerClock {
public:
    virtual ~SchedulerClock() = default;

    // Seconds since the epoch.
    virtual long now() const = 0;

    // Seconds on a clock that a change of the date does not move (never a date): the
    // measure of the periodic tasks' intervals. A clock whose date never jumps may
    // answer now().
    virtual long steadyNow() const { return now(); }

    // Returns when wake() is called or `milliseconds` have passed on this clock,
    // whichever comes first. A wake() that arrives while nobody waits ends the
    // next wait at once; it is consumed by that wait (auto-reset).
    virtual void waitFor(long milliseconds) = 0;

    virtual void wake() = 0;
};

// Wall-clock time, the monotonic clock and a real event.
class SystemSchedulerClock : public SchedulerClock {
public:
    long now() const override;
    long steadyNow() const override;
    void waitFor(long milliseconds) override;
    void wake() override;

private:
    Poco::Event wakeEvent{Poco::Event::EVENT_AUTORESET};
};

} // namespace VELTRA
