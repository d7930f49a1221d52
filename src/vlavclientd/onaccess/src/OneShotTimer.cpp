/*
 * Runs a stored callback once after a delay on a Poco::Timer; the periodic interval of 0 is what
 * keeps it from firing again.
 */
#include "vlavclientd/onaccess/OneShotTimer.h"

namespace VELTRA::RealTimeProtection {

PocoOneShotTimer::~PocoOneShotTimer() { m_timer.stop(); }

void PocoOneShotTimer::Start(long long milliseconds, std::function<void()> callback)
{
    // Stopped first, because OnTimer reads m_callback on the timer's own thread.
    m_timer.stop();
    m_callback = std::move(callback);
    m_timer.setStartInterval(static_cast<long>(milliseconds));
    m_timer.setPeriodicInterval(0);
    m_timer.start(Poco::TimerCallback<PocoOneShotTimer>(*this, &PocoOneShotTimer::OnTimer));
}

void PocoOneShotTimer::Stop() { m_timer.stop(); }

void PocoOneShotTimer::OnTimer(Poco::Timer&)
{
    if (m_callback)
        m_callback();
}

} // namespace VELTRA::RealTimeProtection
