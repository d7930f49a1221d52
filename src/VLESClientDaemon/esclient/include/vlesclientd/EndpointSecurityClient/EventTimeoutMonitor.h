#pragma once
// Guarantees an answer for every open authorisation held for scanning: one still
// unanswered after "EndpointEvent.TimeoutMilliSeconds" (default 3000) is allowed, and so
// is the oldest while more than "EndpointEvent.MaxMessageCount" (default 100) are
// unanswered. Ages are measured from the event's creation by the platform's clock. The
// thread sleeps until the oldest pending authorisation reaches its time-out or a new one
// arrives; it never polls.
#include "vlesclientd/EndpointSecurityClient/MessageWrapper.h"

#include <Poco/Activity.h>
#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <cstdint>
#include <map>
#include <memory>

namespace Veltra {
namespace EndpointSecurityClient {

class EventTimeoutMonitor {
public:
    static constexpr uint64_t DefaultTimeoutMilliseconds = 3000;
    static constexpr uint32_t DefaultMaxMessageCount = 100;

    // Reads the two settings and starts the thread.
    EventTimeoutMonitor();
    ~EventTimeoutMonitor();
    EventTimeoutMonitor(const EventTimeoutMonitor&) = delete;
    EventTimeoutMonitor& operator=(const EventTimeoutMonitor&) = delete;

    // Takes an open authorisation; other events are ignored.
    void InsertEvent(const std::shared_ptr<MessageWrapper>& wrapper);
    void TearDown();
    // Milliseconds since the given platform time (0 for a time in the future).
    static uint64_t ElaspsedTimeInMs(uint64_t machTime);

    uint64_t Timeout() const { return m_timeout; }
    uint32_t MaxMessageCount() const { return m_maxMessageCount; }
    // Authorisations held and not answered yet.
    size_t Pending() const;

private:
    void CheckDeadline();

    Poco::Logger& m_logger;
    Poco::Activity<EventTimeoutMonitor> m_activity;
    Poco::Event m_event; // auto-reset
    mutable Poco::FastMutex m_mutex;
    std::multimap<uint64_t, std::shared_ptr<MessageWrapper>> m_pending;
    uint64_t m_timeout = DefaultTimeoutMilliseconds;
    uint32_t m_maxMessageCount = DefaultMaxMessageCount;
};

} // namespace EndpointSecurityClient
} // namespace Veltra
