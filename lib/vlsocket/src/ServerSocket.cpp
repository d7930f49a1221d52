/*
 * Listens for connections on a Unix-domain path or an IP address and wraps each accepted one in a
 * Socket. Bind, Listen and Accept are called in that order, unless the constructor taking an
 * address has already done the first two. Those calls log Poco failures and turn them into -1 or
 * an empty pointer, while Accept also leaves an error number in m_lastError.
 */
#include "vlsocket/ServerSocket.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Net/NetException.h>
#include <Poco/Path.h>

#include <cerrno>

#include <sys/stat.h>

namespace VELTRA {

ServerSocket::ServerSocket()
    : m_logger(Poco::Logger::get("vlsocket.serversocket"))
{
}

// Binds and listens at once; a failure here throws instead of returning -1.
ServerSocket::ServerSocket(const std::string& address)
    : m_address(Socket::ParseAddress(address))
    , m_socket(m_address, DefaultBacklog)
    , m_logger(Poco::Logger::get("vlsocket.serversocket"))
{
}

ServerSocket::ServerSocket(Poco::Net::AddressFamily::Family)
    : m_logger(Poco::Logger::get("vlsocket.serversocket"))
{
}

ServerSocket::~ServerSocket()
{
    try {
        if (m_socket.impl()->initialized())
            m_socket.close();
    } catch (...) {
    }
}

int ServerSocket::Bind(const std::string& path, bool reuseAddress)
{
    try {
        Poco::File parent(Poco::Path(path).parent());
        if (!parent.exists())
            parent.createDirectories();
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("failed to create socket file parent path: %s", e.displayText()));
        return -1;
    }

    // Only a socket file is taken for the leftover of an earlier run. Anything else at
    // the path may be someone's data (or a link pointing at it) and is never deleted.
    struct stat st{};
    // lstat judges a link itself and not its target, so even a link to a socket is refused. When
    // nothing is there the call fails and binding goes ahead.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            m_logger.error(Poco::format("ServerSocket::Bind error with exception %s",
                                        "a file that is not a socket exists at " + path));
            return -1;
        }
        // A socket file outlives its process, and binding to an existing path fails with
        // EADDRINUSE.
        Poco::File(path).remove(false);
    }

    try {
        m_address = Poco::Net::SocketAddress(Poco::Net::AddressFamily::UNIX_LOCAL, path);
        m_socket.bind(m_address, reuseAddress);
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("ServerSocket::Bind error with exception %s", e.displayText()));
        return -1;
    }
    return 0;
}

int ServerSocket::Listen(int backlog)
{
    try {
        m_socket.listen(backlog);
        return 0;
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Failed to listen: %s", e.displayText()));
        return -1;
    }
}

// Each direction is tried even if the other failed; one failure is enough for -1.
int ServerSocket::SetTimeouts(const Poco::Timespan& timeout)
{
    m_timeout = timeout;
    int result = 0;
    try {
        m_socket.setReceiveTimeout(timeout);
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Error while setting receive timeouts: %s", e.displayText()));
        result = -1;
    }
    try {
        m_socket.setSendTimeout(timeout);
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Error while setting send timeouts: %s", e.displayText()));
        result = -1;
    }
    return result;
}

std::shared_ptr<Socket> ServerSocket::Accept()
{
    try {
        Poco::Net::StreamSocket connection = m_socket.acceptConnection();
        // The connection gets the listening address, not the peer's: Socket::PeerCredentials tells
        // a Unix-domain connection by it.
        return std::make_shared<Socket>(connection, m_address);
    } catch (const Poco::Net::InvalidSocketException& e) {
        m_logger.error(Poco::format("Error while accepting: %s", e.displayText()));
        m_lastError = EBADF; // no descriptor to accept on
    } catch (const Poco::Exception& e) {
        // Never 0 after a failure: the exception's code comes first, then errno, then EIO if both
        // are 0.
        m_lastError = e.code() != 0 ? e.code() : (errno != 0 ? errno : EIO);
        // Running out of descriptors repeats at every accept until some are free again:
        // the caller reports it (at a rate), not every attempt here.
        if (m_lastError != EMFILE && m_lastError != ENFILE)
            m_logger.error(Poco::format("Error while accepting: %s", e.displayText()));
    }
    return {};
}

void ServerSocket::AsyncAccept()
{
}

void ServerSocket::Close()
{
    try {
        if (m_socket.impl()->initialized())
            m_socket.close();
    } catch (...) {
    }
}

void ServerSocket::ForceClose()
{
    try {
        // Zero linger makes the close drop unsent data without waiting; if it cannot be set, the
        // close still follows.
        m_socket.setLinger(true, 0);
    } catch (...) {
    }
    Close();
}

std::string ServerSocket::GetPeerName()
{
    return m_socket.peerAddress().toString();
}

bool ServerSocket::Select(int milliseconds)
{
    // A waiting connection makes a listening socket readable. Widening before the multiplication
    // keeps long waits from overflowing int: 3000000 ms becomes 3000000000 microseconds.
    return m_socket.poll(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(milliseconds) * 1000),
                         Poco::Net::Socket::SELECT_READ);
}

int ServerSocket::Type() const
{
    return Socket::AddressType(m_address);
}

} // namespace VELTRA
