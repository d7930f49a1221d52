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

// Both calls answer the id in effect before the call; an invalid id changes nothing, so
// it reads the current one.
uid_t fsuid(uid_t to) { return static_cast<uid_t>(::syscall(SetFsUid, to)); }
gid_t fsgid(gid_t to) { return static_cast<gid_t>(::syscall(SetFsGid, to)); }

bool setThreadGroups(const std::vector<gid_t>& groups)
{
    return ::syscall(SetGroups, groups.size(), groups.empty() ? nullptr : groups.data()) == 0;
}

// A thread's own rights: those of the process, which never changes them. Read once per
// thread, as every system call counts on a busy server.
struct OwnRights {
    bool read = false;
    uid_t fsuid = 0;
    gid_t fsgid = 0;
    std::vector<gid_t> groups;
};

const OwnRights* ownRights()
{
    thread_local OwnRights own;
    if (!own.read) {
        const long count = ::syscall(GetGroups, 0, nullptr);
        if (count < 0)
            return nullptr;
        own.groups.resize(static_cast<std::size_t>(count));
        if (count > 0 && ::syscall(GetGroups, count, own.groups.data()) != count)
            return nullptr;
        own.fsuid = fsuid(static_cast<uid_t>(-1));
        own.fsgid = fsgid(static_cast<gid_t>(-1));
        own.read = true;
    }
    return &own;
}

bool processIsRoot()
{
    static const bool root = ::geteuid() == 0;
    return root;
}

} // namespace

PeerFileRights::PeerFileRights(const PeerIdentity& peer) : m_uid(peer.uid), m_gid(peer.gid)
{
    if (!peer.known)
        return;
    if (peer.uid == 0 || !processIsRoot()) {
        m_held = true;
        return;
    }
    const OwnRights* own = ownRights();
    if (!own)
        return;
    m_changed = true;
    // Groups and group first: the user id is the last thing given away.
    if (!setThreadGroups(peer.groups))
        return;
    const gid_t groupBefore = fsgid(peer.gid);
    const uid_t userBefore = fsuid(peer.uid);
    // The thread had its own rights back from its last peer (release() makes sure).
    if (groupBefore != own->fsgid || userBefore != own->fsuid)
        std::abort();
    m_held = true;
}

PeerFileRights::~PeerFileRights()
{
    release();
}

bool PeerFileRights::release()
{
    if (!m_changed)
        return m_held;
    m_changed = false;
    const OwnRights* own = ownRights();
    // The user id first: it brings back the rights the other two calls need. What the
    // calls answer is what was in effect until now: the peer's, or the change failed.
    const uid_t user = fsuid(own->fsuid);
    const gid_t group = fsgid(own->fsgid);
    if (!setThreadGroups(own->groups) || fsuid(static_cast<uid_t>(-1)) != own->fsuid)
        std::abort(); // a worker must never serve the next peer with this one's rights
    m_held = m_held && user == m_uid && group == m_gid;
    return m_held;
}

} // namespace VELTRA
