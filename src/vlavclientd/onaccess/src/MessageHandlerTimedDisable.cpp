// The message handler's timed disables: off for a number of minutes (a one-shot timer
// switches the monitor on again), off until the next system start (a changed kernel boot
// time switches it on), or off until switched on.
#include "vlavclientd/onaccess/MessageHandler.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientintf/KeyTables.h"

#include <Poco/Format.h>

namespace VELTRA::RealTimeProtection {

void MessageHandler::CheckTimedDisable(DisableTypeEnum type, unsigned minutes, const std::string& reactiveTimeStamp)
{
    switch (type) {
    case DISABLE_FOR_MINUTES: {
        if (minutes == 0)
            return;
        std::lock_guard<std::mutex> control(m_timerControlLock);
        {
            std::lock_guard<std::mutex> state(m_timedStateLock);
            if (minutes == m_disableMinutes && (reactiveTimeStamp.empty() || reactiveTimeStamp == m_reactiveTimeStamp))
                return; // a timer already armed keeps running
        }
        m_reenableTimer->Stop();
        m_logger.information("disableMinutes = " + std::to_string(minutes));
        {
            std::lock_guard<std::mutex> state(m_timedStateLock);
            m_disableMinutes = minutes;
            m_reactiveTimeStamp = reactiveTimeStamp;
        }
        // Counted in 64 bits: any number of minutes is a time the timer can wait.
        m_reenableTimer->Start(static_cast<long long>(minutes) * 60000LL, [this] { ReenableTimerCallback(); });
        return;
    }
    case DISABLE_UNTIL_RESTART:
        // The user's latest choice wins: a re-enable still pending from an earlier
        // disable for minutes would switch the monitor on long before the restart.
        StopPendingReenable();
        if (m_bootTimeHelper && m_settings && m_bootTimeHelper->SystemRebooted()) {
            m_logger.information("System was rebooted then just enable the monitor again ");
            if (auto local = Group(GroupId::CSCF))
                local->setBool(MonitorSettingKeys.at(2), true);
        }
        return;
    case DISABLE_UNTIL_ENABLED:
        // Likewise: switched off for good means no pending re-enable switches it on.
        StopPendingReenable();
        if (m_bootTimeHelper)
            m_bootTimeHelper->ClearLastRebootTime();
        return;
    default:
        return;
    }
}

void MessageHandler::StopPendingReenable()
{
    std::lock_guard<std::mutex> control(m_timerControlLock);
    {
        std::lock_guard<std::mutex> state(m_timedStateLock);
        if (m_disableMinutes == 0 && m_reactiveTimeStamp.empty())
            return;
    }
    m_reenableTimer->Stop();
    std::lock_guard<std::mutex> state(m_timedStateLock);
    m_disableMinutes = 0;
    m_reactiveTimeStamp.clear();
}

void MessageHandler::ReenableTimerCallback()
{
    Enabled(true);
    {
        std::lock_guard<std::mutex> state(m_timedStateLock);
        m_disableMinutes = 0;
        m_reactiveTimeStamp.clear();
    }
    if (auto local = Group(GroupId::CSCF)) {
        local->setBool(MonitorSettingKeys.at(2), true);
        local->setString(MonitorSettingKeys.at(4), "");
    }
    if (m_bootTimeHelper)
        m_bootTimeHelper->ClearLastRebootTime();
}

} // namespace VELTRA::RealTimeProtection
