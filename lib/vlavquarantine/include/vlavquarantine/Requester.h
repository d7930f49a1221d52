#pragma once
// Who asked for a file action. The client daemon runs as root, but a request that
// reaches it from a non-root peer (a report or a file-action job of a user) may only
// touch files that this user could write himself; the daemon's own decisions and the
// management server's orders act with root's rights. The check is made on the status
// of an open descriptor, never by a second lookup of the path, so that a file swapped
// in between is not the one judged.
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace VELTRA {

class Requester {
public:
    // The daemon itself, a root peer or the management server.
    static Requester Root();
    // A local user; uid 0 is Root().
    static Requester User(uid_t uid);
    // A peer as the command socket saw it: an unreadable peer id is a user without
    // any rights, who may write nothing.
    static Requester Peer(std::optional<uid_t> uid);

    bool IsRoot() const { return m_uid && *m_uid == 0; }
    std::optional<uid_t> Uid() const { return m_uid; }

    // Whether the requester may write a file of this owner, group and mode, by the
    // ordinary permission classes (owner, then group membership from the account
    // database, then others). Root may write everything.
    bool MayWrite(uid_t owner, gid_t group, mode_t mode) const;
    bool MayWrite(const struct stat& status) const { return MayWrite(status.st_uid, status.st_gid, status.st_mode); }
    // Whether the requester may create a file in a folder of this status (write and
    // search permission on it).
    bool MayCreateIn(const struct stat& folder) const;
    // Whether the requester may pass through a folder of this status (search permission).
    bool MaySearch(const struct stat& folder) const;
    // Whether the requester may take this file out of this folder (remove or rename
    // it): write and search permission on the folder and, where the folder is sticky,
    // the file or the folder must be his.
    bool MayRemoveFrom(const struct stat& folder, const struct stat& file) const;
    // Whether the requester may delete, restore or disinfect the quarantine entry of a
    // file that `owner` owned: root, or that user himself. That he could write the file
    // is not enough: the entry of root's world-writable file, which root quarantined from
    // a folder of root's, stays root's.
    bool MayActOnEntryOf(uid_t owner) const;

private:
    // Reads a user's groups from the account database once, so that the checks need no
    // lookup and a requester can be shared between threads.
    explicit Requester(std::optional<uid_t> uid);
    // The permission class that applies: the owner bits, the group bits or the others'.
    mode_t ClassBits(uid_t owner, gid_t group, mode_t mode) const;

    std::optional<uid_t> m_uid;
    std::vector<gid_t> m_groups;
};

} // namespace VELTRA
