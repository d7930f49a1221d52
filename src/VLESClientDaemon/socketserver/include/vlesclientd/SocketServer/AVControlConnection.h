#pragma once
// One connection of the client daemon: the connection's thread reads frames and posts
// each as Notification::ReceivedControlMessage; a sender on a thread of its own writes
// the socket server's queued frames. A frame whose send fails goes back to the head of
// the queue and the connection ends, so the frame goes to the next client first. While
// it is served, its process is the ControlPeer, whose opens are never held.
#include "vlesclientd/SocketServer/MessageQueue.h"

#include <Poco/Activity.h>
#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/TCPServerConnection.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace Veltra {
namespace SocketServer {

// What the server shares with its connections.
struct ConnectionContext {
    std::shared_ptr<MessageQueue> queue;
    long pollMilliseconds = 1000;   // how often a reader looks for the server's stop
    long sendTimeoutSeconds = 10;   // a client that takes nothing ends its connection
    long frameDeadlineSeconds = 10; // a frame begun must be complete by then
    // Called when a connection starts being served, before its sender runs.
    std::function<void()> onConnect;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::set<class AVControlConnection*> connections;
};

class AVControlConnection : public Poco::Net::TCPServerConnection {
public:
    AVControlConnection(const Poco::Net::StreamSocket& socket, std::shared_ptr<ConnectionContext> context);
    ~AVControlConnection() override;

    void run() override;
    void SendMessage();
    // Ends the reading at once (the server stops); the sender still sends what is queued.
    void Interrupt();

private:
    // Writes queued frames until none is left or a send fails; false after a failure.
    bool SendQueued();

    std::shared_ptr<ConnectionContext> m_context;
    Poco::Activity<AVControlConnection> m_sender;
    // Auto-reset. Shared with the queue's call-back: a detection queued as the connection
    // ends may still call it after the connection is gone.
    const std::shared_ptr<Poco::Event> m_wakeUp = std::make_shared<Poco::Event>();
    Poco::Logger& m_logger;
    std::atomic<bool> m_broken{false};
};

} // namespace SocketServer
} // namespace Veltra
