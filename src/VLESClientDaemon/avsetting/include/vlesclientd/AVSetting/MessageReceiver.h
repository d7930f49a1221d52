#pragma once
// Applies what the client daemon sends on the control connection, one frame at a time in
// arrival order, on a worker of its own: the on/off choice becomes "UserEnabled" and the
// enabling condition of that name, the exclusion paths become "ExcludePaths.<n>", and a
// cache clear empties the platform's cache of remembered answers. The connection's
// thread only copies the frame.
#include "vlesclientd/Notification/ReceivedControlMessage.h"

#include "vlesprotocol/MessageFrame.h"

#include <Poco/Activity.h>
#include <Poco/AutoPtr.h>
#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <deque>

namespace Veltra {
namespace AVSetting {

class MessageReceiver {
public:
    // Observes Notification::ReceivedControlMessage and starts the worker.
    MessageReceiver();
    virtual ~MessageReceiver();
    MessageReceiver(const MessageReceiver&) = delete;
    MessageReceiver& operator=(const MessageReceiver&) = delete;

    void MessageReceivedNotification(const Poco::AutoPtr<Notification::ReceivedControlMessage>& notification);
    void ParseMessage();
    // Applies one frame; true when it was understood.
    bool ParseSettingMessage(const VELTRA::CommunicationProtocol::MessageFrame& frame);
    // Stops the worker after the frame it is applying.
    void Cancel();

private:
    Poco::Logger& m_logger;
    Poco::Activity<MessageReceiver> m_worker;
    std::deque<VELTRA::CommunicationProtocol::MessageFrame> m_frames;
    Poco::FastMutex m_mutex;
    Poco::Event m_wakeUp; // auto-reset
    bool m_observing = false;
};

} // namespace AVSetting
} // namespace Veltra
