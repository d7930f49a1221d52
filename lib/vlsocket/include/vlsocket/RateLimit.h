#pragma once
// Lets a repeated event be reported at most once per interval, counting the reports held
// back meanwhile: a server that fails the same way thousands of times a second (no
// descriptors left, a flood of connections that never speak) writes one log line now and
// then instead of filling the disk. Safe to use from several threads.
#include <chrono>
#include <functional>
#include <mutex>

namespace VELTRA {

class RateLimit {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit RateLimit(std::chrono::milliseconds interval, Clock clock = {})
        : m_interval(interval), m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    {
    }

    // True when the event is to be reported now; `heldBack` then receives the number of
    // events not reported since the last report.
    bool allow(unsigned& heldBack)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = m_clock();
        if (m_reported && now - m_last < m_interval) {
            ++m_heldBack;
            return false;
        }
        heldBack = m_heldBack;
        m_heldBack = 0;
        m_last = now;
        m_reported = true;
        return true;
    }

private:
    std::chrono::milliseconds m_interval;
    Clock m_clock;
    std::mutex m_mutex;
    bool m_reported = false;
    std::chrono::steady_clock::time_point m_last{};
    unsigned m_heldBack = 0;
};

} // namespace VELTRA
