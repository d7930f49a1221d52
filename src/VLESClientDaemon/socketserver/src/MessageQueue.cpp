/*
 * Holds outgoing frames in a deque under one mutex and wakes whoever sends them. A producer's
 * frame passes the size check, gets a place (MakeRoom() if the queue is full) and is followed by
 * the callback; the sender then loops over Available() and Next(). Those two lock separately, so
 * Next() has to check for an empty queue again.
 */
#include "vlesclientd/SocketServer/MessageQueue.h"

#include "vlesprotocol/SocketWrapper.h"

#include <Poco/Exception.h>

#include <algorithm>

namespace Veltra {
namespace SocketServer {

namespace Protocol = VELTRA::CommunicationProtocol;

namespace {

constexpr int StatusType = 3;
constexpr int ReportType = 4;

} // namespace

// A limit of 0 becomes 1, so a full queue is never empty and MakeRoom() has a frame to remove.
MessageQueue::MessageQueue(std::size_t maxFrames)
    : m_logger(Poco::Logger::get("SocketServer.MessageQueue")), m_maxFrames(std::max<std::size_t>(maxFrames, 1))
{
}

// Call with m_mutex held and at least one frame queued.
void MessageQueue::MakeRoom(int incomingType)
{
    // A protection state is superseded by any later one, queued or arriving now.
    auto lastStatus = std::find_if(m_frames.rbegin(), m_frames.rend(),
                                   [](const Protocol::MessageFrame& frame) { return frame.type == StatusType; });
    const bool incomingStatus = incomingType == StatusType;
    if (lastStatus != m_frames.rend()) {
        auto superseded = std::find_if(m_frames.begin(), m_frames.end(),
                                       [](const Protocol::MessageFrame& frame) { return frame.type == StatusType; });
        // Forward and reverse iterators do not compare, so the frames' addresses are compared. The
        // same address means that a single state is queued, which only an arriving state
        // supersedes.
        if (incomingStatus || &*superseded != &*lastStatus) {
            m_frames.erase(superseded);
            return;
        }
    }
    auto oldest = m_frames.begin();
    if (oldest->type == ReportType)
        m_logger.error("The client daemon is not taking its messages: a detection could not be passed on: %s",
                       oldest->body);
    m_frames.erase(oldest);
}

bool MessageQueue::EnqueueMessage(Protocol::MessageFrame&& frame, bool atHead)
{
    if (frame.length < 0 || static_cast<std::size_t>(frame.length) > Protocol::SocketWrapper::MaxBodyLength) {
        m_logger.error("A message of type %d is too large for the client daemon (%d bytes) and was dropped: %s",
                       frame.type, frame.length, frame.body.substr(0, 1024));
        return false;
    }
    std::shared_ptr<std::function<void()>> callback;
    {
        Poco::FastMutex::ScopedLock lock(m_mutex);
        if (atHead) {
            // A returned frame skips the limit, so the queue may hold one frame more than
            // m_maxFrames.
            m_frames.push_front(std::move(frame));
        } else {
            if (m_frames.size() >= m_maxFrames)
                MakeRoom(frame.type);
            m_frames.push_back(std::move(frame));
        }
        // The strong reference keeps the function alive through the call, even if its owner lets
        // go meanwhile.
        callback = m_callback.lock();
    }
    // Called after the mutex is released: it is not recursive, so a callback that used the queue
    // would otherwise deadlock.
    if (callback && *callback)
        (*callback)();
    return true;
}

bool MessageQueue::Available() const
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    return !m_frames.empty();
}

Protocol::MessageFrame MessageQueue::Next()
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    if (m_frames.empty())
        throw Poco::NotFoundException("no message queued");
    Protocol::MessageFrame frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

void MessageQueue::CallBack(const std::shared_ptr<std::function<void()>>& callback)
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    m_callback = callback;
}

std::size_t MessageQueue::Size() const
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    return m_frames.size();
}

} // namespace SocketServer
} // namespace Veltra
