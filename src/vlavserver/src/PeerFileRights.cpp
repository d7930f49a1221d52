#include "vlavserver/PeerFileRights.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace VELTRA {

namespace {

// The system calls that take 32-bit ids (the older ones of some 32-bit systems take 16).
#ifdef SYS_setfsuid32
constexpr long SetFsUid = SYS_setfsuid32;
constexpr long SetFsGid = SYS_setfsgid32;
constexpr long SetGroups = SYS_setgroups32;
constexpr long GetGroups = SYS_getgroups32;
#else
constexpr long SetFsUid = SYS_setfsuid;
constexpr long SetFsGid = SYS_setfsgid;
constexpr long SetGroups = SYS_setgroups;
constexpr long GetGroups = SYS_getgroups;
#endif

// Both calls answer the id before the call; an invalid id changes nothing, so it reads
// the current one.
uid_t fsuid(uid_t to) { return static_cast<uid_t>(::syscall(SetFsUid, to)); }
gid_t fsgid(gid_t to) { return static_cast<gid_t>(::syscall(SetFsGid, to)); }
uid_t currentFsuid() { return fsuid(static_cast<uid_t>(-1)); }
gid_t currentFsgid() { return fsgid(static_cast<gid_t>(-1)); }

bool threadGroups(std::vector<gid_t>& groups)
{
    const long count = ::syscall(GetGroups, 0, nullptr);
    if (count < 0)
        return false;
    groups.resize(static_cast<std::size_t>(count));
    return count == 0 || ::syscall(GetGroups, count, groups.data()) == count;
}

bool setThreadGroups(const std::vector<gid_t>& groups)
{
    return ::syscall(SetGroups, groups.size(), groups.empty() ? nullptr : groups.data()) == 0;
}

} // namespace

PeerFileRights::PeerFileRights(const PeerIdentity& peer)
{
    if (!peer.known)
        return;
    if (peer.uid == 0 || ::geteuid() != 0) {
        m_held = true;
        return;
    }
    if (!threadGroups(m_groups))
        return;
    m_fsuid = currentFsuid();
    m_fsgid = currentFsgid();
    m_changed = true;
    // Groups and group first: the user id is the last thing given away.
    if (!setThreadGroups(peer.groups))
        return;
    fsgid(peer.gid);
    fsuid(peer.uid);
    m_held = currentFsgid() == peer.gid && currentFsuid() == peer.uid;
}

PeerFileRights::~PeerFileRights()
{
    if (m_changed)
        restore();
}

void PeerFileRights::restore()
{
    // The user id first: it brings back the rights the other two calls need.
    fsuid(m_fsuid);
    fsgid(m_fsgid);
    const bool groupsBack = setThreadGroups(m_groups);
    if (currentFsuid() != m_fsuid || currentFsgid() != m_fsgid || !groupsBack)
        std::abort(); // a worker must never serve the next peer with this one's rights
}

} // namespace VELTRA
