#pragma once
// The control socket the client daemon connects to. One connection is served at a time
// (up to 64 more wait); the socket is made readable and writable by root alone, and a
// connecting process that is not root is turned away before it is queued.
#include "vlesclientd/SocketServer/AVControlConnection.h"

#include <Poco/Logger.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/ThreadPool.h>

#include <memory>
#include <string>

namespace Veltra {
namespace SocketServer {

class AVControlSocketServer {
public:
    static constexpr int Backlog = 64;

    // `onConnect` runs in the connection's thread when a client starts being served.
    explicit AVControlSocketServer(std::shared_ptr<MessageQueue> queue, long pollMilliseconds = 1000,
                                   std::function<void()> onConnect = {});
    virtual ~AVControlSocketServer();
    AVControlSocketServer(const AVControlSocketServer&) = delete;
    AVControlSocketServer& operator=(const AVControlSocketServer&) = delete;

    // (Re)binds the socket and serves it; failures are logged.
    void Start(const std::string& path);
    // Ends the connection being served (after its queued frames) and the server.
    void Stop();
    bool Running() const { return m_server != nullptr; }

private:
    Poco::Logger& m_logger;
    std::shared_ptr<ConnectionContext> m_context;
    Poco::Net::ServerSocket m_socket;
    Poco::ThreadPool m_pool;
    std::unique_ptr<Poco::Net::TCPServer> m_server;
};

} // namespace SocketServer
} // namespace Veltra
