#include "vlesclientd/AVSetting/User.h"

#include "vlesclientd/EnablingConditions.h"

#include <Poco/Util/Application.h>

namespace Veltra {
namespace AVSetting {

namespace {

const std::string EnabledKey = "UserEnabled";
const std::string ExcludeKey = "ExcludePaths";

Poco::Util::LayeredConfiguration& Config()
{
    return Poco::Util::Application::instance().config();
}

} // namespace

void User::Enabled(bool enabled)
{
    Config().setBool(EnabledKey, enabled);
}

bool User::Enabled()
{
    try {
        return Config().getBool(EnabledKey, false);
    } catch (const Poco::Exception&) {
        return false; // a value that is no boolean does not switch protection on
    }
}

void User::UpdateEnabledCondition()
{
    EnablingConditions::Set(EnabledKey, Enabled());
}

void User::ExcludePaths(const std::set<std::string>& paths)
{
    Config().remove(ExcludeKey);
    unsigned number = 0;
    for (const auto& path : paths)
        Config().setString(ExcludeKey + "." + std::to_string(++number), path);
}

std::set<std::string> User::ExcludePaths()
{
    Poco::Util::AbstractConfiguration::Keys keys;
    Config().keys(ExcludeKey, keys);
    std::set<std::string> paths;
    // Raw: a folder's name may hold "${...}", which names no other setting.
    for (const auto& key : keys)
        paths.insert(Config().getRawString(ExcludeKey + "." + key, ""));
    paths.erase("");
    return paths;
}

} // namespace AVSetting
} // namespace Veltra
