#pragma once
// A timer that calls back once after a given time, behind an interface so that tests
// decide when "later" is instead of waiting for it.
#include <Poco/Timer.h>

#include <functional>
#include <mutex>

namespace VELTRA::RealTimeProtection {

class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // Calls `callback` once, on the timer's own thread, `milliseconds` from now. The
    // caller stops an armed timer first.
    virtual void Start(long long milliseconds, std::function<void()> callback) = 0;
    // Disarms the timer; a callback in progress is waited for, so never call this from
    // the callback.
    virtual void Stop() = 0;
};

// The framework's timer (periodic interval 0).
class PocoOneShotTimer : public OneShotTimer {
public:
    ~PocoOneShotTimer() override;
    void Start(long long milliseconds, std::function<void()> callback) override;
    void Stop() override;

private:
    void OnTimer(Poco::Timer& timer);

    Poco::Timer m_timer;
    std::function<void()> m_callback;
};

} // namespace VELTRA::RealTimeProtection
