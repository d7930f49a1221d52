/*
 * Decides from the file's status, its folder and the folders above whether a peer could change and
 * remove a file himself. A failed status call refuses.
 */
#include "vlavclientd/PeerFileAccess.h"

#include "vlavquarantine/Requester.h"

#include <Poco/Path.h>

#include <sys/stat.h>

namespace PeerFileAccess {

bool MayChange(const std::string& path, std::optional<uid_t> peerUid)
{
    const VELTRA::Requester requester = VELTRA::Requester::Peer(peerUid);
    if (requester.IsRoot())
        return true;
    if (!peerUid || path.empty() || path.front() != '/')
        return false;
    struct stat file {};
    // lstat does not follow a link in the last part of the path, so a symbolic link is refused as
    // not regular.
    if (::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || !requester.MayWrite(file))
        return false;
    const std::string folder = Poco::Path(path).parent().toString();
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !requester.MayRemoveFrom(dir, file))
        return false;
    // The user must be able to reach the folder at all.
    for (std::string current = folder; current != "/";) {
        // For "/home/u/docs/f" this checks "/home/u/", "/home/" and "/"; "/home/u/docs/" was
        // checked above.
        const std::string next = Poco::Path(current).parent().toString();
        if (next == current)
            break;
        current = next;
        struct stat above {};
        if (::stat(current.c_str(), &above) != 0 || !requester.MaySearch(above))
            return false;
    }
    return true;
}

} // namespace PeerFileAccess
