#include "vlesclientd/EndpointSecurityClient/EventTimeoutMonitor.h"

#include "endpointsecurity/EndpointSecurityPort.h"
#include "vlavcommon/LogText.h"

#include <Poco/NumberFormatter.h>
#include <Poco/Util/Application.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <vector>

namespace Veltra {
namespace EndpointSecurityClient {

namespace {

// The platform clock's unit, read whenever a monitor is made.
std::atomic<uint32_t> TimebaseNumer{1};
std::atomic<uint32_t> TimebaseDenom{1};

} // namespace

EventTimeoutMonitor::EventTimeoutMonitor()
    : m_logger(Poco::Logger::get("EndpointSecurityClient.EventTimeoutMonitor"))
    , m_activity(this, &EventTimeoutMonitor::CheckDeadline)
{
    const VELTRA::ESPort::MachTimebase timebase = VELTRA::ESPort::MachTimebaseInfo();
    TimebaseNumer = timebase.numer == 0 ? 1 : timebase.numer;
    TimebaseDenom = timebase.denom == 0 ? 1 : timebase.denom;

    const Poco::Util::AbstractConfiguration& config = Poco::Util::Application::instance().config();
    try {
        m_maxMessageCount = config.getUInt("EndpointEvent.MaxMessageCount");
    } catch (const Poco::Exception&) {
        m_logger.warning("No user defined max message count set, will use the default size %u",
                         static_cast<unsigned>(DefaultMaxMessageCount));
    }
    try {
        m_timeout = config.getUInt("EndpointEvent.TimeoutMilliSeconds");
    } catch (const Poco::Exception&) {
        m_logger.warning("No user defined timeout set, will use the default value %s",
                         Poco::NumberFormatter::format(DefaultTimeoutMilliseconds));
    }
    m_logger.information("timeout to be used: %s", Poco::NumberFormatter::format(m_timeout));
    m_activity.start();
}

EventTimeoutMonitor::~EventTimeoutMonitor()
{
    TearDown();
    // Whatever is still pending is released here; each wrapper allows its open itself.
}

void EventTimeoutMonitor::TearDown()
{
    if (!m_activity.isRunning())
        return;
    m_activity.stop();
    m_event.set();
    m_activity.wait();
}

void EventTimeoutMonitor::InsertEvent(const std::shared_ptr<MessageWrapper>& wrapper)
{
    if (!wrapper || !wrapper->Message() || !wrapper->IsAuthenticationRequest())
        return;
    uint64_t created = 0;
    try {
        created = wrapper->Message()->MachTime();
    } catch (const std::exception&) {
        return;
    }
    bool wake;
    {
        Poco::FastMutex::ScopedLock lock(m_mutex);
        // The monitor needs waking only when it waits without a time-out (nothing was
        // pending), or when the entries pass the maximum (answered ones leave at a wake-up):
        // otherwise it already waits for the oldest deadline, and a new one comes later.
        wake = m_pending.empty() || m_pending.size() >= m_maxMessageCount;
        m_pending.emplace(created, wrapper); // after entries of the same time
    }
    if (wake)
        m_event.set();
}

uint64_t EventTimeoutMonitor::ElaspsedTimeInMs(uint64_t machTime)
{
    const uint64_t now = VELTRA::ESPort::MachAbsoluteTime();
    if (now < machTime)
        return 0;
    const unsigned __int128 nanoseconds =
        static_cast<unsigned __int128>(now - machTime) * TimebaseNumer.load() / TimebaseDenom.load();
    return static_cast<uint64_t>(nanoseconds / 1000000);
}

size_t EventTimeoutMonitor::Pending() const
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_pending.begin(), m_pending.end(),
                                             [](const auto& entry) { return !entry.second->IsAuthorized(); }));
}

void EventTimeoutMonitor::CheckDeadline()
{
    while (!m_activity.isStopped()) {
        long waitMilliseconds = -1; // no time-out: until the next insertion
        // Written after the lock is let go: a slow log write must not hold up the
        // insertion of new opens, which happens on the thread that answers them all.
        std::vector<std::string> allowed;
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            // Answered authorisations leave at once, so that only those still waiting
            // count towards the maximum: a burst of quickly scanned opens must not push
            // the next ones through unscanned.
            for (auto it = m_pending.begin(); it != m_pending.end();)
                it = it->second->IsAuthorized() ? m_pending.erase(it) : std::next(it);
            while (!m_pending.empty()) {
                const auto oldest = m_pending.begin();
                const uint64_t elapsed = ElaspsedTimeInMs(oldest->first);
                if (elapsed < m_timeout && m_pending.size() <= m_maxMessageCount) {
                    waitMilliseconds = static_cast<long>(std::min<uint64_t>(m_timeout - elapsed, LONG_MAX));
                    break;
                }
                const std::shared_ptr<MessageWrapper>& wrapper = oldest->second;
                if (!wrapper->IsAuthorized()) {
                    wrapper->AllowOpen(true, false);
                    allowed.push_back("configured timeout " + Poco::NumberFormatter::format(m_timeout) +
                                      " almost reached or too many messages - just allow " +
                                      VELTRA::LogText::Clip(wrapper->FileName()) +
                                      " (elapsed time was " + Poco::NumberFormatter::format(elapsed) + ")");
                }
                m_pending.erase(oldest);
            }
        }
        for (const std::string& line : allowed)
            m_logger.information(line);
        if (waitMilliseconds < 0)
            m_event.wait();
        else
            m_event.tryWait(waitMilliseconds);
    }
}

} // namespace EndpointSecurityClient
} // namespace Veltra
