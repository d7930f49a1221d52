/*
 * Builds the three local socket paths under /var/run/veltra, passing each through
 * Veltra::SystemPath before it is returned.
 */
#include "vlavclientintf/SocketPaths.h"

#include "vlutil/SystemPath.h"

namespace VELTRA {

std::string ScanserverSocketPath() { return Veltra::SystemPath("/var/run/veltra/avsock"); }

std::string AVClientSocketPath() { return Veltra::SystemPath("/var/run/veltra/avclient"); }

std::string MSSocketPath() { return Veltra::SystemPath("/var/run/veltra/mssock"); }

} // namespace VELTRA
