#pragma once
// Who sent a request: the local user behind a Unix-domain connection (the kernel's
// credentials of the connecting process: user, group and supplementary groups), a remote
// client, or this process itself (the in-process one-shot scan). It decides which words a
// peer may use and which files an engine may change on its behalf.
#include "vlsocket/Socket.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <vector>

namespace VELTRA {

struct PeerIdentity {
    bool known = false;  // a local peer (or this process) whose credentials were read
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    std::vector<gid_t> groups;

    bool isRoot() const { return known && uid == 0; }
    // Whether the peer may write the file `file` describes, by its owner, group and mode
    // (for root always; for an unknown or remote peer never).
    bool mayWrite(const struct stat& file) const;

    // The peer of a connection: a local one's credentials, nothing for a remote one or
    // one that cannot be identified; an in-process connection (no socket kind) is this
    // process.
    static PeerIdentity Of(const std::shared_ptr<Socket>& connection);
    static PeerIdentity OfProcess();
    static PeerIdentity Root();
    static PeerIdentity User(uid_t uid, gid_t gid, std::vector<gid_t> groups = {});
};

} // namespace VELTRA
