/*
 * Finds out which process is at the other end of a socket from the credentials the socket reports,
 * and decides whether that peer may go on. The two id getters throw when there is no socket or no
 * credentials, while the authorization check answers false in the same situations. That check
 * settles the socket's kind and credentials first, lets uid 0 through, and only for other users
 * compares the peer's executable path with the caller's list.
 */
#include "vlsocket/SocketAuthenticator.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace VELTRA {

namespace {

Poco::Logger& logger()
{
    return Poco::Logger::get("vlsocket.socketauthenticator");
}

// The kernel's credentials of the peer, recorded when it connected (Unix-domain sockets
// only, see Socket::PeerCredentials).
Socket::Credentials requirePeer(const std::shared_ptr<Socket>& socket, const char* failure)
{
    if (!socket) {
        logger().error("no socket provided to authenticate");
        throw Poco::Exception("No UserID can be found");
    }
    Socket::Credentials cred;
    if (!socket->PeerCredentials(cred))
        throw Poco::Exception(failure);
    return cred;
}

} // namespace

std::string SocketAuthenticator::ProcessName(int pid)
{
    if (pid <= 0)
        return {};
    // The kernel's view of the process, not a file of the installation.
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[ProcessNameMax];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    // readlink neither terminates the buffer nor reports a cut, so a result that fills the buffer
    // exactly counts as truncated and is dropped.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

uid_t SocketAuthenticator::UserId(std::shared_ptr<Socket> socket)
{
    return requirePeer(socket, "cannot retrieve uid").uid;
}

pid_t SocketAuthenticator::ProcessId(std::shared_ptr<Socket> socket)
{
    return requirePeer(socket, "cannot retrieve pid").pid;
}

bool SocketAuthenticator::IsAuthorized(std::shared_ptr<Socket> socket, const std::list<std::string>& allowedPrograms)
{
    if (!socket) {
        logger().error("no socket provided to authenticate");
        return false;
    }
    if (socket->Type() != 1)
        return false;
    Socket::Credentials cred;
    if (!socket->PeerCredentials(cred))
        return false;
    if (cred.uid == 0)
        return true;
    const std::string executable = ProcessName(cred.pid);
    // Without this, an empty entry in the list would equal an unreadable name.
    if (executable.empty())
        return false;
    for (const auto& program : allowedPrograms) {
        if (Poco::Path(program).toString() == executable)
            return true;
    }
    return false;
}

} // namespace VELTRA
