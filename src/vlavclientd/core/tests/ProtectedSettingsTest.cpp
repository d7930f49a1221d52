// What a client configuration text changes of the stored protected values: it must be
// weighed as the stored configuration takes it, time stamps included, or a change slips
// past the check (or a wanted one is lost) when the text was made a second earlier.
#include "vlavclientd/ProtectedSettings.h"

#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/SettingsText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace VELTRA;

namespace {

const std::string& PasswordKey() { return PermissionSettingKeys.at(5); }
const std::string& EnableKey() { return MonitorSettingKeys.at(2); }

constexpr long long StoredAt = 1000;

// The daemon's stored configuration, each table last changed at StoredAt.
std::shared_ptr<CombinedSetting> Stored()
{
    auto stored = std::make_shared<CombinedSetting>(
        std::vector<std::vector<std::string>>{HQSInfoKeys, PermissionSettingKeys, MonitorSettingKeys},
        [] { return StoredAt; });
    stored->setString(PasswordKey(), "Sesam");
    stored->setBool(EnableKey(), false);
    return stored;
}

// A configuration text whose permission and monitor tables were made at `madeAt`; 0 is
// a stamp that weighs nothing, as in a table written by hand.
std::string Text(long long madeAt, const std::function<void(MapSetting&, MapSetting&)>& change)
{
    const SettingsClock clock = [madeAt] { return madeAt; };
    MapSetting permissions(PermissionSettingKeys, clock), monitor(MonitorSettingKeys, clock);
    change(permissions, monitor);
    return std::string("{}") + combinedSettingsDelimiter + permissions.toString() + combinedSettingsDelimiter +
           monitor.toString();
}

TEST(ProtectedSettings, ThePasswordATextLeavesIsWeighedByTheStoredTablesStampNotTheMomentOfTheCheck)
{
    const auto clear = [](MapSetting& permissions, MapSetting&) { permissions.setString(PasswordKey(), ""); };
    const auto renew = [](MapSetting& permissions, MapSetting&) { permissions.setString(PasswordKey(), "Neu"); };
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> change;
    };
    const Case cases[] = {
        {"cleared a second after the stored change", Text(StoredAt + 1, clear), std::string()},
        {"cleared in the same second", Text(StoredAt, clear), std::string()},
        {"renewed a second after", Text(StoredAt + 1, renew), std::string("Neu")},
        {"cleared with a stamp that weighs nothing", Text(0, clear), std::string()},
        // The stored configuration drops a table older than its own: nothing changes.
        {"cleared before the stored change", Text(StoredAt - 1, clear), std::nullopt},
        {"a text that does not name it", Text(StoredAt + 1, [](MapSetting&, MapSetting&) {}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stored = Stored();
        EXPECT_EQ(ProtectedSettings::OptionPasswordChange(*stored, c.text), c.change);
        EXPECT_EQ(stored->getString(PasswordKey(), ""), "Sesam");
    }
}

TEST(ProtectedSettings, AMonitorChangeMadeASecondAfterTheStoredOneIsFound)
{
    const auto enable = [](MapSetting&, MapSetting& monitor) { monitor.setBool(EnableKey(), true); };
    const auto has = [](const std::vector<std::string>& keys, const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    auto stored = Stored();
    EXPECT_TRUE(has(ProtectedSettings::ConfigChanges(*stored, Text(StoredAt + 1, enable)), EnableKey()));
    EXPECT_FALSE(has(ProtectedSettings::ConfigChanges(*stored, Text(StoredAt - 1, enable)), EnableKey()));
}

// The view a user who may not change the machine's protection is given keeps the stamp
// of each stored table, whatever the clock reads: the same stored configuration gives
// him the same text every time he asks.
TEST(ProtectedSettings, TheLockedViewKeepsTheStoredTablesStamps)
{
    const std::string stamp = std::string("\"") + MapSetting::TimestampKey + "\":\"" + std::to_string(StoredAt) + "\"";
    struct Case {
        const char* name;
        bool serverLayer;
        std::string expected;
    };
    const std::string empty = "{}";
    const Case cases[] = {
        {"the local layer: the permissions withdrawn",
         false,
         empty + combinedSettingsDelimiter +
             R"({"AllowUserMonitor":"FALSE","AllowUserSetting":"FALSE","AllowUserUpdate":"FALSE",)" + stamp +
             R"(,"OptionPassword":"Sesam"})" + combinedSettingsDelimiter + R"({"Enable":"FALSE",)" + stamp + "}"},
        {"the server's layer: only those it sets", true,
         empty + combinedSettingsDelimiter + "{" + stamp + R"(,"OptionPassword":"Sesam"})" + combinedSettingsDelimiter +
             R"({"Enable":"FALSE",)" + stamp + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProtectedSettings::LockedView(Stored()->toString(), c.serverLayer), c.expected);
    }
    // A table the stored configuration never stamped gets a stamp that weighs nothing.
    const std::string unstamped = empty + combinedSettingsDelimiter + "{}" + combinedSettingsDelimiter + "{}";
    const auto view = ProtectedSettings::LockedView(unstamped, false);
    ASSERT_TRUE(view);
    EXPECT_NE(view->find(std::string("\"") + MapSetting::TimestampKey + "\":\"0\""), std::string::npos) << *view;
    EXPECT_FALSE(ProtectedSettings::LockedView("not a configuration", false));
}

} // namespace
