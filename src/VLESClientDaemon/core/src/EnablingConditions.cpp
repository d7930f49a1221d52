/*
 * Keeps the conditions as plain configuration entries, with no copy of its own, so a Poco
 * application must exist before a call. Set and Remove compare with the stored state first and
 * post only after writing; List and AllMet read the entries afresh each time.
 */
#include "vlesclientd/EnablingConditions.h"

#include "vlesclientd/Notification/EnablingConditionChanged.h"

#include <Poco/NotificationCenter.h>
#include <Poco/Util/Application.h>

namespace Veltra {

const std::string EnablingConditions::_configurationBaseKey = "EndpointSecurityClient.EnablingConditions";

namespace {

Poco::Util::LayeredConfiguration& Config()
{
    return Poco::Util::Application::instance().config();
}

std::string KeyOf(const std::string& name)
{
    return EnablingConditions::_configurationBaseKey + "." + name;
}

// A value that is not a boolean counts as false.
bool Read(const std::string& key)
{
    try {
        return Config().getBool(key, false);
    } catch (const Poco::Exception&) {
        return false;
    }
}

void Announce()
{
    Poco::NotificationCenter::defaultCenter().postNotification(new Notification::EnablingConditionChanged);
}

} // namespace

void EnablingConditions::Set(const std::string& name, bool value)
{
    const std::string key = KeyOf(name);
    // The has() check matters for false: a missing condition also reads as false, and without the
    // check Set(name, false) would never create it.
    if (Config().has(key) && Read(key) == value)
        return;
    Config().setBool(key, value);
    // Posted after the write, because observers run within this call and ask AllMet again.
    Announce();
}

void EnablingConditions::Remove(const std::string& name)
{
    const std::string key = KeyOf(name);
    if (!Config().has(key))
        return;
    Config().remove(key);
    Announce();
}

std::vector<std::pair<std::string, bool>> EnablingConditions::List()
{
    Poco::Util::AbstractConfiguration::Keys keys;
    Config().keys(_configurationBaseKey, keys);
    std::vector<std::pair<std::string, bool>> conditions;
    for (const auto& name : keys)
        conditions.emplace_back(name, Read(KeyOf(name)));
    return conditions;
}

bool EnablingConditions::AllMet()
{
    Poco::Util::AbstractConfiguration::Keys keys;
    Config().keys(_configurationBaseKey, keys);
    // Without this, the loop would find nothing false and an empty list would count as met.
    if (keys.empty())
        return false;
    for (const auto& name : keys)
        if (!Read(KeyOf(name)))
            return false;
    return true;
}

} // namespace Veltra
