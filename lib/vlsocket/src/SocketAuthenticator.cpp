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

// The kernel's credentials of the peer, recorded when it connected. Only a Unix-domain
// socket has them; for any other socket the kernel would hand back placeholder ids
// (the overflow user, pid 0), which must not pass for an identity.
bool peerCredentials(int fd, ucred& cred)
{
    if (fd < 0)
        return false;
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 || local.ss_family != AF_UNIX)
        return false;
    socklen_t length = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred && cred.pid > 0;
}

ucred requirePeer(const std::shared_ptr<Socket>& socket, const char* failure)
{
    if (!socket) {
        logger().error("no socket provided to authenticate");
        throw Poco::Exception("No UserID can be found");
    }
    ucred cred{};
    if (!peerCredentials(socket->FileDescriptor(), cred))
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
    ucred cred{};
    if (!peerCredentials(socket->FileDescriptor(), cred))
        return false;
    if (cred.uid == 0)
        return true;
    const std::string executable = ProcessName(cred.pid);
    if (executable.empty())
        return false;
    for (const auto& program : allowedPrograms) {
        if (Poco::Path(program).toString() == executable)
            return true;
    }
    return false;
}

} // namespace VELTRA
