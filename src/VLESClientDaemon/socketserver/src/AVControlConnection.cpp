#include "vlesclientd/SocketServer/AVControlConnection.h"

#include "vlesclientd/ControlPeer.h"
#include "vlesclientd/Notification/ReceivedControlMessage.h"

#include "endpointsecurity/PeerToken.h"

#include "vlesprotocol/SocketWrapper.h"

#include <Poco/Exception.h>
#include <Poco/NotificationCenter.h>

namespace Veltra {
namespace SocketServer {

namespace Protocol = VELTRA::CommunicationProtocol;

AVControlConnection::AVControlConnection(const Poco::Net::StreamSocket& socket, std::shared_ptr<ConnectionContext> context)
    : Poco::Net::TCPServerConnection(socket)
    , m_context(std::move(context))
    , m_sender(this, &AVControlConnection::SendMessage)
    , m_logger(Poco::Logger::get("SocketServer.AVControlConnection"))
{
}

AVControlConnection::~AVControlConnection() = default;

void AVControlConnection::Interrupt()
{
    try {
        socket().shutdownReceive();
    } catch (const Poco::Exception&) {
        // Already closed by the peer.
    }
}

void AVControlConnection::run()
{
    {
        std::lock_guard<std::mutex> lock(m_context->mutex);
        m_context->connections.insert(this);
    }
    if (m_context->stopping)
        Interrupt();
    // Before any frame goes to it: the detections it is told of are the files it acts on.
    const auto peer = VELTRA::ESPort::SocketPeerToken(socket().impl()->sockfd());
    if (peer)
        ControlPeer::Instance().Connected(*peer);
    else
        m_logger.warning("The client daemon's process is not known: its own opens of files are held as anyone's");
    try {
        socket().setSendTimeout(Poco::Timespan(m_context->sendTimeoutSeconds, 0));
    } catch (const Poco::Exception&) {
    }
    if (m_context->onConnect)
        m_context->onConnect();
    m_sender.start();
    const Poco::Timespan poll(m_context->pollMilliseconds * 1000);
    while (!m_context->stopping && !m_broken) {
        try {
            if (!socket().poll(poll, Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR))
                continue;
            std::string failure;
            std::unique_ptr<Protocol::MessageFrame> frame =
                Protocol::SocketWrapper::Read(socket(), Poco::Timespan(m_context->frameDeadlineSeconds, 0), &failure);
            if (!frame) {
                // A client daemon that stops ends its connection between frames: no error.
                if (!m_context->stopping && !m_broken) {
                    if (failure != Protocol::SocketWrapper::ConnectionEnded)
                        m_logger.error("Failed to read socket.");
                    m_logger.information("The control connection ended: %s", failure);
                }
                break;
            }
            Poco::NotificationCenter::defaultCenter().postNotification(new Notification::ReceivedControlMessage(*frame));
        } catch (const Poco::Exception& e) {
            m_logger.error("Failed to poll socket. Error: %s", e.displayText());
            break;
        }
    }
    m_sender.stop();
    m_wakeUp->set();
    m_sender.wait();
    if (peer)
        ControlPeer::Instance().Disconnected(*peer);
    std::lock_guard<std::mutex> lock(m_context->mutex);
    m_context->connections.erase(this);
}

bool AVControlConnection::SendQueued()
{
    MessageQueue& queue = *m_context->queue;
    while (queue.Available()) {
        Protocol::MessageFrame frame;
        try {
            frame = queue.Next();
        } catch (const Poco::NotFoundException&) {
            continue; // emptied meanwhile
        }
        if (!Protocol::SocketWrapper::Send(socket(), frame)) {
            // First in line again, for the next client: this one is not taking frames.
            queue.EnqueueMessage(std::move(frame), true);
            m_logger.error("Failed to send a message to the client daemon; it waits for the next connection.");
            m_broken = true;
            Interrupt();
            return false;
        }
    }
    return true;
}

void AVControlConnection::SendMessage()
{
    // The call-back holds the event, not the connection: the queue may run it once more
    // after this connection has ended.
    auto callback = std::make_shared<std::function<void()>>([wakeUp = m_wakeUp] { wakeUp->set(); });
    m_context->queue->CallBack(callback);
    while (!m_sender.isStopped()) {
        if (!SendQueued())
            return;
        m_wakeUp->wait();
    }
    // Stopping: what was queued before (the shutdown message last) still goes out.
    SendQueued();
}

} // namespace SocketServer
} // namespace Veltra
