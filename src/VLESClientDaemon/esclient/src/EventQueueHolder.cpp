#include "vlesclientd/EndpointSecurityClient/EventQueueHolder.h"

#include "vlesclientd/Notification/AVScanAuthenticationEvent.h"
#include "vlesclientd/Notification/AVScanNotifyEvent.h"
#include "vlesclientd/EndpointSecurityClient/WrittenFileVerdicts.h"

#include "vlesclientd/Notification/Observer.h"
#include <Poco/NotificationCenter.h>

#include <sys/stat.h>

namespace Veltra {
namespace EndpointSecurityClient {

namespace {

using MessageObserver = Notification::Observer<EventQueueHolder, Notification::EndpointSecurityMessage>;

} // namespace

EventQueueHolder::EventQueueHolder()
    : m_logger(Poco::Logger::get("EndpointSecurityClient.EventQueueHolder"))
    , m_activity(this, &EventQueueHolder::MessageDispatch)
{
    Poco::NotificationCenter::defaultCenter().addObserver(
        MessageObserver(*this, &EventQueueHolder::OnEndpointSecurityMessageNotification));
}

EventQueueHolder::~EventQueueHolder()
{
    Poco::NotificationCenter::defaultCenter().removeObserver(
        MessageObserver(*this, &EventQueueHolder::OnEndpointSecurityMessageNotification));
    Uninitialize();
    // Messages never dispatched are dropped unanswered: their platform client, ended
    // before this holder, has answered them.
}

void EventQueueHolder::Initialize()
{
    if (!m_activity.isRunning())
        m_activity.start();
}

void EventQueueHolder::Uninitialize()
{
    m_monitor.TearDown();
    if (!m_activity.isRunning())
        return;
    m_activity.stop();
    m_event.set();
    m_activity.wait();
}

void EventQueueHolder::OnEndpointSecurityMessageNotification(
    const Poco::AutoPtr<Notification::EndpointSecurityMessage>& notification)
{
    {
        Poco::FastMutex::ScopedLock lock(m_mutex);
        m_queue.push_back(notification->Message());
    }
    m_event.set();
}

void EventQueueHolder::MessageDispatch()
{
    while (!m_activity.isStopped()) {
        std::shared_ptr<VELTRA::EndpointSecurity::Message> message;
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            if (!m_queue.empty()) {
                message = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (!message) {
            bool empty;
            {
                Poco::FastMutex::ScopedLock lock(m_mutex);
                empty = m_queue.empty();
            }
            if (empty)
                m_event.wait();
            continue;
        }
        auto wrapper = std::make_shared<MessageWrapper>(std::move(message));
        if (wrapper->FileName().empty()) {
            m_logger.information("file name is empty, just let it pass");
            wrapper->AllowOpen(true, true);
            continue;
        }
        // Only regular files are scanned; the rest (folders, links, devices, pipes) is
        // allowed, unremembered, when the wrapper goes at the end of this pass.
        const struct stat file = wrapper->FileStat();
        if (!S_ISREG(file.st_mode))
            continue;
        WrittenFileVerdicts& verdicts = WrittenFileVerdicts::Instance();
        if (!wrapper->IsAuthenticationRequest()) {
            // Written again: what was remembered of the file no longer holds.
            verdicts.Forget(file);
        } else if (verdicts.IsClean(file)) {
            // Scanned clean after its last write and unchanged since: allowed and
            // remembered by the platform without a second scan of the same content.
            wrapper->AllowOpen(true, true);
            continue;
        }
        // An empty file holds nothing to find (a file being created is opened empty): it is
        // allowed and remembered, which lasts until the first write.
        if (file.st_size == 0) {
            wrapper->AllowOpen(true, true);
            continue;
        }
        m_monitor.InsertEvent(wrapper);
        if (wrapper->IsAuthenticationRequest())
            Poco::NotificationCenter::defaultCenter().postNotification(
                new Notification::AVScanAuthenticationEvent(wrapper));
        else
            Poco::NotificationCenter::defaultCenter().postNotification(new Notification::AVScanNotifyEvent(wrapper));
    }
}

} // namespace EndpointSecurityClient
} // namespace Veltra
