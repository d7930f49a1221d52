#pragma once
// Whether a peer may change a file himself. The daemon runs as root; a file action that
// an ordinary user's report asks for (disinfect, delete, quarantine, each of which ends
// with the file changed or gone from its folder) is carried out only on a file that user
// could change and remove with his own rights. The file actions check the file again on
// its open descriptor; this check adds the folder's rights, before anything is touched.
#include <optional>
#include <string>

#include <sys/types.h>

namespace PeerFileAccess {

// True for root; false for a peer whose user id is unknown. Otherwise the path must name
// a regular file (not a symbolic link) that the user may write, in a folder he may write
// and search (and, where the folder is sticky, own the file or the folder), below
// folders he may search.
bool MayChange(const std::string& path, std::optional<uid_t> peerUid);

} // namespace PeerFileAccess
