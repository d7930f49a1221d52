#pragma once
// The two settings the client daemon gives the daemon, kept in the application's
// in-memory configuration layer (forgotten at the daemon's end, sent again after the next
// connection): the user's on/off choice "UserEnabled" and the exclusion paths
// "ExcludePaths.1", "ExcludePaths.2", ... in ascending order. A key that a configuration
// file holds keeps the file's value.
#include <set>
#include <string>

namespace Veltra {
namespace AVSetting {

class User {
public:
    static void Enabled(bool enabled);
    static bool Enabled();
    // Sets the enabling condition "UserEnabled" from Enabled().
    static void UpdateEnabledCondition();
    // Replaces every stored path; an empty set removes them all.
    static void ExcludePaths(const std::set<std::string>& paths);
    static std::set<std::string> ExcludePaths();

    User() = delete;
};

} // namespace AVSetting
} // namespace Veltra
