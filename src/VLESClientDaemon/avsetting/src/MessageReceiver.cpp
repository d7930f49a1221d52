/*
 * Takes copies of control frames on the posting thread and applies them on one worker.
 * MessageReceivedNotification fills the deque under the mutex and signals the event; ParseMessage
 * takes frames from the front and hands them to ParseSettingMessage, which writes through User or
 * posts a cache clear. Destruction ends the observation first, then stops the worker.
 */
#include "vlesclientd/AVSetting/MessageReceiver.h"

#include "vlesclientd/AVSetting/User.h"
#include "vlesclientd/Notification/ClearEndpointSecurityCache.h"
#include "vlesclientd/Notification/Observer.h"

#include "vlesprotocol/MessageFactory.h"
#include "vlesprotocol/ChangeStatus.h"
#include "vlesprotocol/ClearCacheMessage.h"
#include "vlesprotocol/CurrentStatus.h"
#include "vlesprotocol/ExcludePathMessage.h"
#include "vlesprotocol/MessageFactory.h"
#include "vlesprotocol/ReportMessage.h"
#include "vlesprotocol/ServiceShutdownMessage.h"

#include <Poco/NotificationCenter.h>

#include <optional>

namespace Veltra {
namespace AVSetting {

namespace Protocol = VELTRA::CommunicationProtocol;

namespace {

using FrameObserver = Notification::Observer<MessageReceiver, Notification::ReceivedControlMessage>;

} // namespace

MessageReceiver::MessageReceiver()
    : m_logger(Poco::Logger::get("AVSetting.MessageReceiver")), m_worker(this, &MessageReceiver::ParseMessage)
{
    Poco::NotificationCenter::defaultCenter().addObserver(
        FrameObserver(*this, &MessageReceiver::MessageReceivedNotification));
    m_observing = true;
    // Started in the body because the worker uses the queue, mutex and event, which are
    // constructed after m_worker.
    m_worker.start();
}

MessageReceiver::~MessageReceiver()
{
    // Removal waits for a handler running on another thread, so nothing is queued once Cancel
    // begins; the receiver must therefore not be destroyed from that handler.
    if (m_observing)
        Poco::NotificationCenter::defaultCenter().removeObserver(
            FrameObserver(*this, &MessageReceiver::MessageReceivedNotification));
    Cancel();
}

void MessageReceiver::MessageReceivedNotification(const Poco::AutoPtr<Notification::ReceivedControlMessage>& notification)
{
    {
        Poco::FastMutex::ScopedLock lock(m_mutex);
        m_frames.push_back(notification->Message()); // the frame lives only during the post
    }
    m_wakeUp.set();
}

void MessageReceiver::ParseMessage()
{
    while (!m_worker.isStopped()) {
        std::optional<Protocol::MessageFrame> frame;
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            if (!m_frames.empty()) {
                frame = std::move(m_frames.front());
                m_frames.pop_front();
            }
        }
        // Waits only after finding the queue empty. A frame queued between that look and the wait
        // has already set the event, so the wait returns at once.
        if (frame)
            ParseSettingMessage(*frame);
        else
            m_wakeUp.wait();
    }
}

bool MessageReceiver::ParseSettingMessage(const Protocol::MessageFrame& frame)
{
    using Type = Protocol::Message::MessageType;
    auto message = Protocol::MessageFactory::CreateMessage(static_cast<Type>(frame.type));
    if (!message || !message->Deserialize(frame.body))
        return false;
    // Reading a value may still throw, as for a status change with the body "{}"; that happens
    // before User is called, so the old setting stays.
    try {
        switch (message->Type()) {
        case Protocol::Message::EXCLUDE_PATH:
            User::ExcludePaths(std::static_pointer_cast<Protocol::RealTimeProtection::ExcludePathMessage>(message)
                                   ->ExcludePaths());
            return true;
        case Protocol::Message::CHANGE_STATUS:
            User::Enabled(std::static_pointer_cast<Protocol::RealTimeProtection::ChangeStatus>(message)->Enabled());
            // Takes the stored setting, not the message's value, so a configuration file's choice
            // prevails.
            User::UpdateEnabledCondition();
            return true;
        case Protocol::Message::CLEAR_CACHE:
            // New signatures may find what the old ones let through: the platform forgets
            // every remembered answer, so each file is scanned again at its next open.
            Poco::NotificationCenter::defaultCenter().postNotification(new Notification::ClearEndpointSecurityCache);
            return true;
        default:
            return true; // the frames this daemon only sends
        }
    } catch (const Poco::Exception& e) {
        m_logger.error("Error parsing incoming settings message: %s", e.displayText());
        return false;
    }
}

void MessageReceiver::Cancel()
{
    if (!m_worker.isRunning())
        return;
    m_wakeUp.set();
    m_worker.stop();
    // The worker may have used up the first signal and be waiting again before stop() took effect;
    // this one wakes it to leave the loop. Frames still queued are dropped.
    m_wakeUp.set();
    m_worker.wait();
}

} // namespace AVSetting
} // namespace Veltra
