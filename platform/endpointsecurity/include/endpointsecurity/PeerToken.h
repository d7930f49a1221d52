#pragma once
// Who is at the other end of a connected local socket, named as the file-event interface
// names the processes of its events (MuteProcess takes it): the process that connected,
// by its id and its start (a process that took the id over later is another).
#include "endpointsecurity/PlatformTypes.h"

#include <optional>

namespace VELTRA {
namespace ESPort {

// The token of the process that connected the Unix-domain socket `socketFd` (or accepted
// it, seen from the side that connected); nothing when it cannot be told, or when that
// process has ended.
std::optional<AuditToken> SocketPeerToken(int socketFd);

} // namespace ESPort
} // namespace VELTRA
