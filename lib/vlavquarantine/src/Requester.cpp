/*
 * Answers what a given user could do with a file or folder, from the owner, group and mode bits
 * alone, for a process whose own rights reach further. The constructor collects the user's groups
 * once, and the checks then pick the one permission class that applies. Root passes every check,
 * and a requester without a user id passes none.
 */
#include "vlavquarantine/Requester.h"

#include <algorithm>
#include <cerrno>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace VELTRA {

Requester::Requester(std::optional<uid_t> uid) : m_uid(uid)
{
    if (!m_uid || *m_uid == 0)
        return;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // ERANGE means the record did not fit, so the buffer doubles until it does or has reached 1
    // MiB.
    while (::getpwuid_r(*m_uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found)
        return; // a user unknown to the account database belongs to no group
    int count = 32;
    m_groups.resize(static_cast<size_t>(count));
    // On failure count holds the number of groups needed, which sizes the next attempt.
    while (::getgrouplist(found->pw_name, found->pw_gid, m_groups.data(), &count) < 0) {
        m_groups.resize(static_cast<size_t>(count) + 1);
        count = static_cast<int>(m_groups.size());
    }
    // Cuts the unused slots: they are zero and would otherwise count as membership of group 0.
    m_groups.resize(static_cast<size_t>(count));
}

Requester Requester::Root() { return Requester(uid_t(0)); }

Requester Requester::User(uid_t uid) { return Requester(uid); }

Requester Requester::Peer(std::optional<uid_t> uid) { return Requester(uid); }

bool Requester::MayWrite(uid_t owner, gid_t group, mode_t mode) const
{
    if (IsRoot())
        return true;
    if (!m_uid)
        return false;
    // The bits of the class are shifted to the owner position.
    return (ClassBits(owner, group, mode) & S_IWUSR) != 0;
}

bool Requester::MayCreateIn(const struct stat& folder) const
{
    if (IsRoot())
        return true;
    if (!m_uid || !S_ISDIR(folder.st_mode))
        return false;
    // Creating a name takes write and search permission on the folder together.
    const mode_t bits = ClassBits(folder.st_uid, folder.st_gid, folder.st_mode);
    return (bits & S_IWUSR) != 0 && (bits & S_IXUSR) != 0;
}

bool Requester::MaySearch(const struct stat& folder) const
{
    if (IsRoot())
        return true;
    if (!m_uid || !S_ISDIR(folder.st_mode))
        return false;
    return (ClassBits(folder.st_uid, folder.st_gid, folder.st_mode) & S_IXUSR) != 0;
}

bool Requester::MayRemoveFrom(const struct stat& folder, const struct stat& file) const
{
    if (IsRoot())
        return true;
    if (!MayCreateIn(folder))
        return false;
    // In a sticky folder, write permission is not enough: the user must own the file or the
    // folder.
    return (folder.st_mode & S_ISVTX) == 0 || file.st_uid == *m_uid || folder.st_uid == *m_uid;
}

bool Requester::MayActOnEntryOf(uid_t owner) const { return IsRoot() || (m_uid && *m_uid == owner); }

mode_t Requester::ClassBits(uid_t owner, gid_t group, mode_t mode) const
{
    // The first matching class decides alone, so an owner with mode 0077 gets nothing. For a group
    // member, 0640 yields 0040, shifted to 0400. Callers make sure m_uid is set.
    if (owner == *m_uid)
        return mode & S_IRWXU;
    if (std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end())
        return (mode & S_IRWXG) << 3;
    return (mode & S_IRWXO) << 6;
}

} // namespace VELTRA
