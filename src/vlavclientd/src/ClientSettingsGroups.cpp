/*
 * Builds a fresh settings object for each kind of group by pairing a container type with the key
 * tables that name its entries, so callers need to know neither the container nor the tables.
 */
#include "vlavclientd/ClientSettingsGroups.h"

#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"

namespace VELTRA::ClientSettingsGroups {

std::shared_ptr<ISettings> NewClientConfiguration()
{
    return std::make_shared<CombinedSetting>(
        std::vector<std::vector<std::string>>{HQSInfoKeys, PermissionSettingKeys, MonitorSettingKeys});
}

std::shared_ptr<ISettings> NewScanProfile(const std::string& name)
{
    auto profile = std::make_shared<MapSetting>(ScanProfileSettingKeys);
    // An empty name leaves key 0 untouched, so a profile about to be filled from text starts
    // without a name of its own.
    if (!name.empty())
        profile->setString(ScanProfileSettingKeys.at(0), name);
    return profile;
}

std::shared_ptr<ISettings> NewUpdateSettings()
{
    return std::make_shared<CombinedSetting>(
        std::vector<std::vector<std::string>>{UpdateSettingKeys, AccountSettingKeys, ProxySettingKeys});
}

std::shared_ptr<ISettings> NewUpdateStatusList() { return std::make_shared<RepeatedSetting>(UpdateStatusSettingKeys); }

std::shared_ptr<ISettings> NewUpdateStatus() { return std::make_shared<MapSetting>(UpdateStatusSettingKeys); }

std::shared_ptr<ISettings> NewClientStatus() { return std::make_shared<MapSetting>(StatusKeys); }

} // namespace VELTRA::ClientSettingsGroups
