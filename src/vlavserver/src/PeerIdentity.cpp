#include "vlavserver/PeerIdentity.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace VELTRA {

bool PeerIdentity::mayWrite(const struct stat& file) const
{
    if (!known)
        return false;
    if (uid == 0)
        return true;
    // As the kernel decides: the owner by the owner's bits alone, a member of the file's
    // group by the group's bits, anyone else by the others' bits.
    if (uid == file.st_uid)
        return (file.st_mode & S_IWUSR) != 0;
    if (gid == file.st_gid || std::find(groups.begin(), groups.end(), file.st_gid) != groups.end())
        return (file.st_mode & S_IWGRP) != 0;
    return (file.st_mode & S_IWOTH) != 0;
}

PeerIdentity PeerIdentity::Of(const std::shared_ptr<Socket>& connection)
{
    if (!connection)
        return {};
    if (connection->Type() == 0)
        return OfProcess();
    if (connection->Type() != 1)
        return {};
    // Read once per connection (the queue asked for them already).
    Socket::Credentials cred;
    if (!connection->PeerCredentials(cred))
        return {};
    PeerIdentity peer = User(cred.uid, cred.gid);
    // Root's groups decide nothing (root may read and change every file): not read.
    if (cred.uid == 0)
        return peer;
    const int fd = connection->FileDescriptor();
    std::vector<gid_t> groups(16);
    for (int attempt = 0; attempt < 2; ++attempt) {
        socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
            groups.resize(size / sizeof(gid_t));
            peer.groups = groups;
            return peer;
        }
        if (errno != ERANGE)
            break;
        groups.resize(size / sizeof(gid_t) + 1);
    }
    // Without its supplementary groups the peer counts as a member of its own group only:
    // it may change fewer files, never more.
    return peer;
}

PeerIdentity PeerIdentity::OfProcess()
{
    PeerIdentity peer = User(::geteuid(), ::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        peer.groups.resize(static_cast<std::size_t>(count));
        if (::getgroups(count, peer.groups.data()) < 0)
            peer.groups.clear();
    }
    return peer;
}

PeerIdentity PeerIdentity::Root()
{
    return User(0, 0);
}

PeerIdentity PeerIdentity::User(uid_t uid, gid_t gid, std::vector<gid_t> groups)
{
    PeerIdentity peer;
    peer.known = true;
    peer.uid = uid;
    peer.gid = gid;
    peer.groups = std::move(groups);
    return peer;
}

} // namespace VELTRA
