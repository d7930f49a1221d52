#pragma once
// A scheduler clock whose time moves only when a test advances it. The loop's
// waits end when the fake time reaches their end or on wake(), so tests never
// sleep on real time; waitUntilIdle() tells a test when the loop has dealt with
// everything that happened so far and is waiting again.
#include "vlavclientd/SchedulerClock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace VeltraTesting {

// Safety limit for every wait in the scheduler tests; reached only when a test fails.
constexpr std::chrono::seconds kEventTimeout{20};

class FakeSchedulerClock : public VELTRA::SchedulerClock {
public:
    explicit FakeSchedulerClock(long seconds) : m_nowMs(seconds * 1000) {}

    long now() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastReading[std::this_thread::get_id()] = m_nowMs;
        return m_nowMs / 1000;
    }

    // The wait runs from the time this thread last read, as the loop works it out from
    // that reading: the fake time moves only when a test moves it, so a step made
    // while the loop computed would otherwise push the end out by the whole step (a
    // real clock's time also passes meanwhile, but milliseconds, not hours).
    void waitFor(long milliseconds) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        long from = m_nowMs;
        if (auto reading = m_lastReading.find(std::this_thread::get_id()); reading != m_lastReading.end()) {
            from = reading->second;
            m_lastReading.erase(reading);
        }
        m_deadlineMs = from + milliseconds;
        m_seenWakes = m_wakes;
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_woken || m_nowMs >= m_deadlineMs; });
        m_woken = false;
        m_waiting = false;
        m_changed.notify_all();
    }

    void wake() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
        ++m_wakes;
        m_changed.notify_all();
    }

    void advance(long seconds)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nowMs += seconds * 1000;
        m_changed.notify_all();
    }

    std::uint64_t wakes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_wakes;
    }

    // True once at least `atLeastWakes` wake-ups have happened and the loop has
    // gone back to waiting after the latest of them, with nothing due.
    bool waitUntilIdle(std::uint64_t atLeastWakes = 0)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kEventTimeout, [&] {
            return m_wakes >= atLeastWakes && m_waiting && !m_woken && m_nowMs < m_deadlineMs &&
                   m_seenWakes >= m_wakes;
        });
    }

    // True once at least `count` wake-ups have happened.
    bool waitForWakes(std::uint64_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kEventTimeout, [&] { return m_wakes >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_nowMs;
    // Per thread, the time it read last, until its next wait.
    mutable std::map<std::thread::id, long> m_lastReading;
    long m_deadlineMs = 0;
    bool m_woken = false;
    bool m_waiting = false;
    std::uint64_t m_wakes = 0;
    std::uint64_t m_seenWakes = 0;
};

} // namespace VeltraTesting
