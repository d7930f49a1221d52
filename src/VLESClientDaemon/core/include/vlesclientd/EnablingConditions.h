#pragma once
// Real-time protection runs only while every enabling condition holds. A condition is a
// named boolean below "EndpointSecurityClient.EnablingConditions" in the application's
// configuration; it exists once somebody sets it (or a configuration file holds it).
// Every change is announced with Notification::EnablingConditionChanged, delivered on
// the thread that made it.
#include <string>
#include <utility>
#include <vector>

namespace Veltra {

class EnablingConditions {
public:
    static const std::string _configurationBaseKey;

    // Writes the condition and posts the change when it did not exist or held the other
    // value; does nothing when the value is unchanged.
    static void Set(const std::string& name, bool value);
    // Removes the condition and posts the change when it existed.
    static void Remove(const std::string& name);
    // Every condition with its value, in the configuration's order.
    static std::vector<std::pair<std::string, bool>> List();
    // At least one condition exists and all are true.
    static bool AllMet();

    EnablingConditions() = delete;
};

} // namespace Veltra
