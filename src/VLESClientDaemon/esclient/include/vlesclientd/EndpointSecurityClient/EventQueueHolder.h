#pragma once
// Moves the events the dispatcher selected off the platform's delivery thread: the
// delivery thread only appends to a queue; the dispatch thread wraps each event so that
// it is answered exactly once, lets a file without a name or a file that is not regular
// pass, puts open authorisations under the deadline monitor and hands each event to its
// scan queue.
#include "vlesclientd/EndpointSecurityClient/EventTimeoutMonitor.h"
#include "vlesclientd/Notification/EndpointSecurityMessage.h"

#include <Poco/Activity.h>
#include <Poco/AutoPtr.h>
#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <deque>
#include <memory>

namespace Veltra {
namespace EndpointSecurityClient {

class EventQueueHolder {
public:
    // Observes Notification::EndpointSecurityMessage; the deadline monitor starts with it.
    EventQueueHolder();
    ~EventQueueHolder();
    EventQueueHolder(const EventQueueHolder&) = delete;
    EventQueueHolder& operator=(const EventQueueHolder&) = delete;

    // Starts the dispatch thread.
    void Initialize();
    // Stops the deadline monitor, then the dispatch thread.
    void Uninitialize();

    void OnEndpointSecurityMessageNotification(const Poco::AutoPtr<Notification::EndpointSecurityMessage>& notification);

    const EventTimeoutMonitor& Monitor() const { return m_monitor; }

private:
    void MessageDispatch();

    Poco::Logger& m_logger;
    Poco::Activity<EventQueueHolder> m_activity;
    EventTimeoutMonitor m_monitor;
    Poco::FastMutex m_mutex;
    std::deque<std::shared_ptr<VELTRA::EndpointSecurity::Message>> m_queue;
    Poco::Event m_event; // auto-reset
};

} // namespace EndpointSecurityClient
} // namespace Veltra
