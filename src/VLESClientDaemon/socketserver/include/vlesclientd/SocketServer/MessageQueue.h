#pragma once
// The frames waiting for the client daemon, oldest first. The queue belongs to the socket
// server, not to a connection: frames made while no client daemon is connected go to the
// next one. It is bounded: when full, a protection state that a later one supersedes is
// dropped first, and only then the oldest detection, never without an error line. A frame
// larger than the protocol allows is refused at once, since no send could ever take it.
#include "vlesprotocol/MessageFrame.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace Veltra {
namespace SocketServer {

class MessageQueue {
public:
    static constexpr std::size_t DefaultMaxFrames = 1000;

    explicit MessageQueue(std::size_t maxFrames = DefaultMaxFrames);

    // Stores the frame at the tail (at the head: a frame whose send failed goes first
    // again), then calls the callback. False when the frame was refused.
    bool EnqueueMessage(VELTRA::CommunicationProtocol::MessageFrame&& frame, bool atHead);
    bool Available() const;
    // Takes the head frame; Poco::NotFoundException when there is none.
    VELTRA::CommunicationProtocol::MessageFrame Next();
    // Replaces the callback; only a weak reference is kept, so it is called no more once
    // its owner lets go of it.
    void CallBack(const std::shared_ptr<std::function<void()>>& callback);
    std::size_t Size() const;

private:
    // Makes room for one frame of the given type.
    void MakeRoom(int incomingType);

    Poco::Logger& m_logger;
    const std::size_t m_maxFrames;
    mutable Poco::FastMutex m_mutex;
    std::deque<VELTRA::CommunicationProtocol::MessageFrame> m_frames;
    std::weak_ptr<std::function<void()>> m_callback;
};

} // namespace SocketServer
} // namespace Veltra
