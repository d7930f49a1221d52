#pragma once
// The file-system rights of a peer, lent to the calling thread for as long as the object
// lives: the scan server opens the file of a local user's request with that user's rights
// (his user, his group and his supplementary groups), so that a scan on his behalf reads
// no file he could not read himself, and a file he may not read answers as a missing one.
//
// Only the calling thread changes, through the kernel's per-thread calls (setfsuid,
// setfsgid, setgroups as system calls): the C library's setgroups would change every
// thread of the process. The thread's own rights come back when the object ends; a thread
// that cannot get them back ends the process rather than serve on with a user's rights.
//
// Root and this very process keep their rights. A server that does not run as root cannot
// lend rights and opens as itself (it can read no more than its own files anyway).
#include "vlavserver/PeerIdentity.h"

#include <sys/types.h>

namespace VELTRA {

class PeerFileRights {
public:
    explicit PeerFileRights(const PeerIdentity& peer);
    // Gives the thread its own rights back (as release() does).
    ~PeerFileRights();
    PeerFileRights(const PeerFileRights&) = delete;
    PeerFileRights& operator=(const PeerFileRights&) = delete;

    // False when the peer's rights could not be taken (or the peer is unknown): the caller
    // then opens nothing.
    bool held() const { return m_held; }
    // Gives the thread its own rights back; true when the peer's rights were in effect
    // until then. What was opened with false here was not opened with the peer's rights:
    // the caller must not use it.
    bool release();

private:
    const uid_t m_uid;
    const gid_t m_gid;
    bool m_held = false;
    bool m_changed = false;
};

} // namespace VELTRA
