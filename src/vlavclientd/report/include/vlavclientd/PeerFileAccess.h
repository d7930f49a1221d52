#pragma once
// Whether an ordinary user may change a file himself. The daemon runs as root; a file
// action that a user's report asks for (disinfect, delete, quarantine, each of which
// ends with the file changed or gone from its folder) is carried out only on a file
// that user could change or remove with his own rights.
#include <string>

#include <sys/types.h>

namespace PeerFileAccess {

// True for root; otherwise the path must name a regular file (not a symbolic link) that
// `uid` may write, in a folder from which `uid` may remove it (write and search access,
// and ownership of the file or the folder where the folder is sticky).
bool MayChange(const std::string& path, uid_t uid);

} // namespace PeerFileAccess
