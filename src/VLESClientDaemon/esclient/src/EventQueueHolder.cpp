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
    // Events never dispatched go with the queue, each allowing its open (a platform client
    // ended before this holder has answered them already).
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
    auto wrapper = std::make_shared<MessageWrapper>(notification->Message());
    // An open that needs no scan is answered here, on the platform's delivery thread: a
    // hand-over to the dispatch thread would add a thread wake-up to every such open. A
    // file written again is forgotten here too, so that an open delivered after the close
    // never finds the old verdict.
    if (wrapper->IsAuthenticationRequest()) {
        if (AnswerWithoutScan(*wrapper))
            return;
    } else {
        WrittenFileVerdicts::Instance().Forget(wrapper->FileStat());
        if (AnswerWithoutScan(*wrapper))
            return;
    }
    // The deadline runs from here, not from the dispatch: an open waiting behind others
    // in this queue, or for a busy dispatch thread, is still let through in time.
    m_monitor.InsertEvent(wrapper);
    {
        Poco::FastMutex::ScopedLock lock(m_mutex);
        // Behind events still queued it waits its turn; otherwise it goes to its scan queue
        // from here, which saves waking the dispatch thread for every scanned event.
        if (!m_queue.empty() || !m_activity.isRunning()) {
            m_queue.push_back(std::move(wrapper));
            m_event.set();
            return;
        }
    }
    Dispatch(wrapper);
}

void EventQueueHolder::Dispatch(const std::shared_ptr<MessageWrapper>& wrapper)
{
    if (wrapper->IsAuthenticationRequest())
        Poco::NotificationCenter::defaultCenter().postNotification(new Notification::AVScanAuthenticationEvent(wrapper));
    else
        Poco::NotificationCenter::defaultCenter().postNotification(new Notification::AVScanNotifyEvent(wrapper));
}

bool EventQueueHolder::AnswerWithoutScan(MessageWrapper& wrapper)
{
    if (wrapper.FileName().empty()) {
        m_logger.information("file name is empty, just let it pass");
        wrapper.AllowOpen(true, true);
        return true;
    }
    // Only regular files are scanned; the rest (folders, links, devices, pipes) is
    // allowed, unremembered, when the wrapper goes.
    const struct stat file = wrapper.FileStat();
    if (!S_ISREG(file.st_mode))
        return true;
    const bool open = wrapper.IsAuthenticationRequest();
    // An empty file holds nothing to find (a file being created is opened empty): it is
    // allowed and remembered, which lasts until the first write. A file state found clean
    // is allowed and remembered by the platform without a second scan of the same content.
    if (file.st_size == 0 || (open && WrittenFileVerdicts::Instance().IsClean(file))) {
        wrapper.AllowOpen(true, true);
        return true;
    }
    return false;
}

void EventQueueHolder::MessageDispatch()
{
    while (!m_activity.isStopped()) {
        std::shared_ptr<MessageWrapper> wrapper;
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            if (!m_queue.empty()) {
                wrapper = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (!wrapper) {
            bool empty;
            {
                Poco::FastMutex::ScopedLock lock(m_mutex);
                empty = m_queue.empty();
            }
            if (empty)
                m_event.wait();
            continue;
        }
        // Looked at again: an open may have been let through since it was queued (a scan
        // remembered its file state meanwhile).
        if (AnswerWithoutScan(*wrapper))
            continue;
        Dispatch(wrapper);
    }
}

} // namespace EndpointSecurityClient
} // namespace Veltra
