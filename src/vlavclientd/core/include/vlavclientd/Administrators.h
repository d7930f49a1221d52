#pragma once
// Who among the local users may change the whole machine's protection besides root: the
// members of the groups that "AdminGroups" of the daemon's configuration file names
// (comma separated; default "sudo,wheel,admin"). Membership is the group database's
// (the user's primary group and the groups that list him), read anew at every question,
// so that a change of either takes effect without a restart. Group names that do not
// exist on the machine are skipped.
#include "vlavclientd/ISettingsManager.h"

#include <string>
#include <vector>

#include <sys/types.h>

class Administrators {
public:
    static constexpr char GroupsKey[] = "AdminGroups";
    static constexpr char DefaultGroups[] = "sudo,wheel,admin";

    // The group names the daemon's configuration (CAVC) gives, else the default ones.
    static std::vector<std::string> Groups(ISettingsManager* settings);
    // The names of a comma-separated list, trimmed; empty names dropped.
    static std::vector<std::string> ParseGroups(const std::string& list);
    // True when `uid` belongs to one of the named groups. Root is no exception here.
    static bool IsMember(uid_t uid, const std::vector<std::string>& groups);
    // Root, or a member of the configured groups.
    static bool MayChangeProtection(ISettingsManager* settings, uid_t uid);
};
