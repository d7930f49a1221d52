#pragma once
// Identifies the process behind a connected Unix-domain socket: its user id, its process
// id and its executable, with a check of the executable against allowed programs.
// Stateless; callable from any thread.
#include "vlsocket/Socket.h"

#include <list>
#include <memory>
#include <string>

#include <sys/types.h>

namespace VELTRA {

class SocketAuthenticator {
public:
    // Full path of the process's executable; empty when the process does not exist or
    // the path does not fit ProcessNameMax bytes.
    static std::string ProcessName(int pid);

    // Effective user id of the peer of a connected Unix-domain socket (as of its
    // connect). Throws Poco::Exception: "No UserID can be found" for an empty pointer,
    // "cannot retrieve uid" when the peer cannot be identified (also for a socket that
    // is not Unix-domain).
    static uid_t UserId(std::shared_ptr<Socket> socket);

    // Process id of the peer, with the same failures as UserId ("cannot retrieve pid").
    static pid_t ProcessId(std::shared_ptr<Socket> socket);

    // True when the peer runs as root or runs one of `allowedPrograms` (exact path).
    static bool IsAuthorized(std::shared_ptr<Socket> socket, const std::list<std::string>& allowedPrograms);

    static constexpr std::size_t ProcessNameMax = 1024;
};

} // namespace VELTRA
