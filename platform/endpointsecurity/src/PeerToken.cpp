#include "endpointsecurity/PeerToken.h"

#if defined(__linux__)
#include "ProcFacts.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77 // Linux 6.5
#endif
#endif

namespace VELTRA {
namespace ESPort {

#if defined(__linux__)

std::optional<AuditToken> SocketPeerToken(int socketFd)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
        return std::nullopt;
    // The socket names the process that connected by its id, which another process may
    // have taken over once it ended. Its process descriptor (where the kernel hands one
    // out) stays with that process: while it has not ended, the id read below is its own.
    int process = -1;
    socklen_t processSize = sizeof process;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERPIDFD, &process, &processSize) != 0)
        process = -1;
    const ProcessInfo facts = ReadProcessFacts(peer.pid);
    bool ended = AuditTokenToPidVersion(facts.auditToken) == 0;
    if (process >= 0) {
        struct pollfd exited {process, POLLIN, 0};
        ended = ended || ::poll(&exited, 1, 0) != 0;
        ::close(process);
    }
    if (ended)
        return std::nullopt;
    return facts.auditToken;
}

#else

std::optional<AuditToken> SocketPeerToken(int)
{
    return std::nullopt;
}

#endif

} // namespace ESPort
} // namespace VELTRA
