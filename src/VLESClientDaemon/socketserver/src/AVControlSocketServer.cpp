/*
 * Accepts client connections on a Unix domain socket, one at a time, and hands each to an
 * AVControlConnection. Start() binds the path, restricts its mode, listens, and then passes the
 * socket to a TCPServer whose filter admits root only. The factory gives every connection the same
 * ConnectionContext, so the queue, the stop flag and the set of live connections are common to the
 * server and its connections. Stop() relies on that context to wake a connection and wait for its
 * end.
 */
#include "vlesclientd/SocketServer/AVControlSocketServer.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/TCPServerConnectionFactory.h>
#include <Poco/Net/TCPServerParams.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>

namespace Veltra {
namespace SocketServer {

namespace {

class ConnectionFactory : public Poco::Net::TCPServerConnectionFactory {
public:
    explicit ConnectionFactory(std::shared_ptr<ConnectionContext> context) : m_context(std::move(context)) {}
    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override
    {
        // The TCPServer's dispatcher owns the returned object and deletes it once run() has
        // returned.
        return new AVControlConnection(socket, m_context);
    }

private:
    std::shared_ptr<ConnectionContext> m_context;
};

// Only root may steer on-access protection and read its detections: a process of another
// user is turned away in the accept thread, before it takes the one connection slot.
class RootPeersOnly : public Poco::Net::TCPServerConnectionFilter {
public:
    explicit RootPeersOnly(Poco::Logger& logger) : m_logger(logger) {}
    bool accept(const Poco::Net::StreamSocket& socket) override
    {
        struct ucred peer {};
        socklen_t size = sizeof peer;
        // The kernel recorded these credentials when the peer connected, so the peer cannot choose
        // them. When they cannot be read, the peer is refused.
        if (::getsockopt(socket.impl()->sockfd(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
            m_logger.error("Refused a control connection: its peer is unknown (%s)", std::string(std::strerror(errno)));
            return false;
        }
        if (peer.uid == 0)
            return true;
        m_logger.warning("Refused a control connection of process %d (user %u): only root may connect",
                         static_cast<int>(peer.pid), static_cast<unsigned>(peer.uid));
        return false;
    }

private:
    Poco::Logger& m_logger;
};

} // namespace

// The pool has exactly one thread, which is what makes a second client wait until the first one's
// run() returns.
AVControlSocketServer::AVControlSocketServer(std::shared_ptr<MessageQueue> queue, long pollMilliseconds,
                                             std::function<void()> onConnect)
    : m_logger(Poco::Logger::get("SocketServer.AVControlSocketServer"))
    , m_context(std::make_shared<ConnectionContext>())
    , m_pool(1, 1, 60)
{
    m_context->queue = std::move(queue);
    m_context->pollMilliseconds = pollMilliseconds;
    m_context->onConnect = std::move(onConnect);
}

AVControlSocketServer::~AVControlSocketServer()
{
    Stop();
}

void AVControlSocketServer::Start(const std::string& path)
{
    Stop();
    // Cleared only after Stop() has ended an earlier server, and before a new one starts: run()
    // leaves its loop at once while the flag is set.
    m_context->stopping = false;
    try {
        m_socket = Poco::Net::ServerSocket();
        m_socket.bind(Poco::Net::SocketAddress(Poco::Net::SocketAddress::UNIX_LOCAL, path), true, true);
        // Root alone, whatever the file-creation mask; the peer check covers the moment
        // between binding and this.
        if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0)
            throw Poco::FileAccessDeniedException("cannot restrict the socket's mode", std::strerror(errno));
        m_socket.listen(Backlog);
    } catch (const Poco::Exception& e) {
        m_logger.error("Could not bind socket to address %s. Error: %s", path, e.displayText());
        return;
    }
    try {
        auto server = std::make_unique<Poco::Net::TCPServer>(new ConnectionFactory(m_context), m_pool, m_socket,
                                                             new Poco::Net::TCPServerParams);
        // Poco demands that the filter be set before start().
        server->setConnectionFilter(new RootPeersOnly(m_logger));
        m_server = std::move(server);
        m_server->start();
        m_logger.information("start TcpServer with address %s", path);
    } catch (const Poco::Exception& e) {
        m_logger.error("Could not start the TcpServer. Error: %s", e.displayText());
    } catch (const std::exception& e) {
        m_logger.error("Could not start the TcpServer. Error: %s", std::string(e.what()));
    }
}

void AVControlSocketServer::Stop()
{
    if (!m_server)
        return;
    // The flag is set before the set is walked. run() enters itself in the set first and reads the
    // flag afterwards, so a connection starting just now is either found here or interrupts
    // itself.
    m_context->stopping = true;
    {
        // Held during the walk because run() removes its connection under the same mutex, so no
        // pointer here can go stale.
        std::lock_guard<std::mutex> lock(m_context->mutex);
        // Only the receiving side is shut, so frames still queued can go out.
        for (AVControlConnection* connection : m_context->connections)
            connection->Interrupt();
    }
    m_server->stop();
    m_socket.close();
    // Waits for the connection being served, including its sender's last pass over the queue.
    m_pool.joinAll();
    m_server.reset();
}

} // namespace SocketServer
} // namespace Veltra
