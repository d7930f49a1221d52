#pragma once
// Bounded waits of tests for what another thread or process does. Time is measured on the
// monotonic clock: a step of the wall clock (a time service setting the date on a busy
// machine) neither ends a wait early nor makes it last longer.
#include <chrono>
#include <functional>
#include <thread>

namespace VeltraTesting {

// A time limit from its making on, for waits that do more than look at one condition.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(Clock::duration limit) : m_end(Clock::now() + limit) {}
    bool Passed() const { return Clock::now() >= m_end; }

private:
    Clock::time_point m_end;
};

// True once `condition` holds; false when it still does not after `limit` (it is looked at
// once more then, so a last look that took long still counts).
inline bool Eventually(const std::function<bool()>& condition,
                       Deadline::Clock::duration limit = std::chrono::seconds(30),
                       std::chrono::milliseconds step = std::chrono::milliseconds(5))
{
    const Deadline deadline(limit);
    while (!deadline.Passed()) {
        if (condition())
            return true;
        std::this_thread::sleep_for(step);
    }
    return condition();
}

} // namespace VeltraTesting
