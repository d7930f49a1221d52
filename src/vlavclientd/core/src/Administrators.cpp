/*
 * Decides whether a local user counts as an administrator: root does, and so does a member of one
 * of the configured groups. MayChangeProtection takes the group names from Groups, which reads the
 * settings and has ParseGroups split the list, and hands them to IsMember. That compares numeric
 * ids from the system's user and group databases. Nothing is kept between calls, and a user or
 * group that cannot be looked up gives no membership.
 */
#include "vlavclientd/Administrators.h"

#include "vlavclientd/ClientIds.h"

#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Room for one entry of the user or group database; grown on ERANGE.
constexpr std::size_t UserEntryBuffer = 16 * 1024;
// Six doublings from 16 KiB reach this; an entry that still does not fit counts as not found.
constexpr std::size_t MaxUserEntryBuffer = 1024 * 1024;
// The most groups a user is looked up in (getgrouplist grows the list up to this).
constexpr int MaxGroupsOfUser = 65536;

bool GidOfGroup(const std::string& name, gid_t& gid)
{
    std::vector<char> buffer(UserEntryBuffer);
    for (;;) {
        group entry{};
        group* found = nullptr;
        const int rc = ::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < MaxUserEntryBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found)
            return false;
        gid = entry.gr_gid;
        return true;
    }
}

// The user's groups by the group database; empty when the user has no entry.
std::vector<gid_t> GroupsOfUser(uid_t uid)
{
    // Must outlive the lookup loop: entry.pw_name points into this buffer and is read by
    // getgrouplist below.
    std::vector<char> buffer(UserEntryBuffer);
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        const int rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < MaxUserEntryBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found)
            return {};
        break;
    }
    std::vector<gid_t> groups(64);
    for (;;) {
        int count = static_cast<int>(groups.size());
        // With too few slots the call fails and puts the number needed into count: a user in 100
        // groups fails with 64, then succeeds with 100.
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            return groups;
        }
        // A count that did not grow would repeat the same call forever, so the primary group alone
        // is returned; supplementary groups then do not count.
        if (count <= static_cast<int>(groups.size()) || count > MaxGroupsOfUser)
            return {entry.pw_gid};
        groups.resize(static_cast<std::size_t>(count));
    }
}

} // namespace

std::vector<std::string> Administrators::ParseGroups(const std::string& list)
{
    std::vector<std::string> names;
    Poco::StringTokenizer tokens(list, ",", Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    for (const auto& token : tokens)
        names.push_back(token);
    return names;
}

std::vector<std::string> Administrators::Groups(ISettingsManager* settings)
{
    auto config = settings ? settings->Setting(VELTRA::GroupId::CAVC) : nullptr;
    return ParseGroups(config ? config->getString(GroupsKey, DefaultGroups) : std::string(DefaultGroups));
}

bool Administrators::IsMember(uid_t uid, const std::vector<std::string>& groups)
{
    if (groups.empty())
        return false;
    const std::vector<gid_t> own = GroupsOfUser(uid);
    for (const auto& name : groups) {
        gid_t gid = 0;
        if (GidOfGroup(name, gid) && std::find(own.begin(), own.end(), gid) != own.end())
            return true;
    }
    return false;
}

bool Administrators::MayChangeProtection(ISettingsManager* settings, uid_t uid)
{
    return uid == 0 || IsMember(uid, Groups(settings));
}
