#pragma once
// The three Unix-domain socket paths shared by the programs. Each is built
// through Veltra::SystemPath on every call, so a program (or test) running
// under a temporary VELTRA_ROOT finds its sockets below that root.
#include <string>

namespace VELTRA {

// The scan server's local socket: "/var/run/veltra/avsock".
std::string ScanserverSocketPath();
// The client daemon's command socket: "/var/run/veltra/avclient".
std::string AVClientSocketPath();
// A third path that no program binds or connects to: "/var/run/veltra/mssock".
std::string MSSocketPath();

} // namespace VELTRA
