#include "vlavclientd/PeerFileAccess.h"

#include <Poco/Path.h>

#include <algorithm>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PeerFileAccess {

namespace {

struct Identity {
    uid_t uid;
    std::vector<gid_t> groups;
};

Identity IdentityOf(uid_t uid)
{
    Identity identity{uid, {}};
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return identity;
    int count = 32;
    std::vector<gid_t> groups(count);
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            count = 0;
    }
    groups.resize(count);
    if (std::find(groups.begin(), groups.end(), found->pw_gid) == groups.end())
        groups.push_back(found->pw_gid);
    identity.groups = std::move(groups);
    return identity;
}

// The permission bits that apply to `who`, checked for `wanted` (a mask of the owner
// bits, for example S_IWUSR | S_IXUSR).
bool Allows(const struct stat& st, const Identity& who, mode_t wanted)
{
    mode_t granted = 0;
    if (st.st_uid == who.uid)
        granted = st.st_mode & S_IRWXU;
    else if (std::find(who.groups.begin(), who.groups.end(), st.st_gid) != who.groups.end())
        granted = (st.st_mode & S_IRWXG) << 3;
    else
        granted = (st.st_mode & S_IRWXO) << 6;
    return (granted & wanted) == wanted;
}

} // namespace

bool MayChange(const std::string& path, uid_t uid)
{
    if (uid == 0)
        return true;
    if (path.empty() || path.front() != '/')
        return false;
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    const std::string folder = Poco::Path(path).parent().toString();
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return false;
    const Identity who = IdentityOf(uid);
    if (!Allows(file, who, S_IWUSR) || !Allows(dir, who, S_IWUSR | S_IXUSR))
        return false;
    if ((dir.st_mode & S_ISVTX) && file.st_uid != uid && dir.st_uid != uid)
        return false;
    // The user must be able to reach the folder at all.
    for (std::string current = folder; current != "/";) {
        const std::string next = Poco::Path(current).parent().toString();
        if (next == current)
            break;
        current = next;
        struct stat st {};
        if (::stat(current.c_str(), &st) != 0 || !Allows(st, who, S_IXUSR))
            return false;
    }
    return true;
}

} // namespace PeerFileAccess
