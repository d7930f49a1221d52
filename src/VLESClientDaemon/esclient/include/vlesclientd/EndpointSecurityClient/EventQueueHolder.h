#pragma once
// Moves the events the dispatcher selected off the platform's delivery thread. Each event
// is wrapped so that it is answered exactly once. The delivery thread answers the open
// authorisations that need no scan at once (a file without a name, one that is not
// regular, an empty file, a file state already found clean) and hands the rest on itself
// while nothing is queued; behind queued events they wait in the queue for the dispatch
// thread. Handing on puts open authorisations under the deadline monitor and gives each
// event to its scan queue (which never waits for a scan).
#include "vlesclientd/EndpointSecurityClient/EventTimeoutMonitor.h"
#include "vlesclientd/EndpointSecurityClient/MessageWrapper.h"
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
    void Dispatch(const std::shared_ptr<MessageWrapper>& wrapper);
    // True when the event was answered (or, for a notification, needs no scan).
    bool AnswerWithoutScan(MessageWrapper& wrapper);

    Poco::Logger& m_logger;
    Poco::Activity<EventQueueHolder> m_activity;
    EventTimeoutMonitor m_monitor;
    Poco::FastMutex m_mutex;
    std::deque<std::shared_ptr<MessageWrapper>> m_queue;
    Poco::Event m_event; // auto-reset
};

} // namespace EndpointSecurityClient
} // namespace Veltra
