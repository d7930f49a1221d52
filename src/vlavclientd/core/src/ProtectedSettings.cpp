#include "vlavclientd/ProtectedSettings.h"

#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/SettingsText.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>

#include <optional>

using namespace VELTRA;

namespace {

// The permissions shown withdrawn: those that guard a protected value.
const std::vector<std::size_t>& GuardingPermissions()
{
    static const std::vector<std::size_t> positions{0, 2, 4}; // AllowUserSetting, AllowUserUpdate, AllowUserMonitor
    return positions;
}

bool IsBookkeeping(const std::string& key)
{
    return key == MapSetting::TimestampKey || key == MapSetting::RemoveListKey;
}

// How a monitor value is read by those who act on it, so that a text that spells the
// same value otherwise changes nothing.
enum class Kind { Flag, Number, Text };
struct MonitorValue {
    std::size_t position; // in MonitorSettingKeys
    Kind kind;
    const char* fallback;
};
// "DisableType", "DisableMinutes", "Enable", "ReactiveTimeStamp" (not "Status", which the
// on-access module records).
constexpr MonitorValue MonitorValues[] = {
    {0, Kind::Number, "0"}, {1, Kind::Number, "0"}, {2, Kind::Flag, "TRUE"}, {4, Kind::Text, ""}};

bool SameValue(ISettings& a, ISettings& b, const std::string& key, Kind kind, const std::string& fallback)
{
    switch (kind) {
    case Kind::Flag: {
        const bool byDefault = fallback == "TRUE";
        return a.getBool(key, byDefault) == b.getBool(key, byDefault);
    }
    case Kind::Number: {
        const long long byDefault = std::stoll(fallback);
        return a.getInt64(key, byDefault) == b.getInt64(key, byDefault);
    }
    case Kind::Text:
        break;
    }
    return a.getString(key, fallback) == b.getString(key, fallback);
}

// The stored client configuration with the text applied, as the configuration's parser
// applies it; empty when the text cannot be read.
//
// The parser drops a table whose time stamp is older than the stored table's. The copy
// therefore keeps each stored table's own stamp: stamped at the moment of copying, it
// would drop a table the sender stamped a second earlier, which the stored configuration
// takes (an administrator's cleared password was then seen as no change and kept).
std::shared_ptr<ISettings> Applied(ISettings& stored, const std::string& text)
{
    auto copyStamp = std::make_shared<std::optional<long long>>();
    auto merged = std::make_shared<CombinedSetting>(
        std::vector<std::vector<std::string>>{HQSInfoKeys, PermissionSettingKeys, MonitorSettingKeys},
        [copyStamp]() { return copyStamp->value_or(SystemSettingsClock()); });
    const std::size_t tables = merged->getSettingsCount();
    if (stored.getSettingsCount() == tables) {
        for (std::size_t position = 0; position < tables; ++position) {
            const auto table = stored.getSettingByPos(static_cast<int>(position));
            if (!table)
                continue;
            Poco::Int64 stamp = 0;
            if (Poco::NumberParser::tryParse64(table->getString(MapSetting::TimestampKey, ""), stamp))
                *copyStamp = stamp;
            else
                copyStamp->reset();
            merged->getSettingByPos(static_cast<int>(position))->fromString(table->toString());
        }
    } else {
        // Not made of the three tables: taken as one text, stamped now.
        copyStamp->reset();
        merged->fromString(stored.toString());
    }
    copyStamp->reset();
    if (!merged->fromString(text))
        return nullptr;
    return merged;
}

const std::string& OptionPassword() { return PermissionSettingKeys.at(5); }

// The client configuration's tables in their order (HQS information, permissions,
// monitor), as its text form joins them.
constexpr std::size_t PermissionsTable = 1;

std::vector<std::string> Tables(const std::string& text)
{
    const std::string delimiter = combinedSettingsDelimiter;
    std::vector<std::string> tables;
    std::size_t start = 0;
    for (std::size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, start)) {
        tables.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    tables.push_back(text.substr(start));
    return tables;
}

// A table text's change stamp; 0 (a stamp that weighs nothing) when it has none.
long long StampOf(const std::string& table)
{
    try {
        Poco::JSON::Parser parser;
        const auto object = parser.parse(table).extract<Poco::JSON::Object::Ptr>();
        Poco::Int64 stamp = 0;
        if (object && object->has(MapSetting::TimestampKey) &&
            Poco::NumberParser::tryParse64(object->getValue<std::string>(MapSetting::TimestampKey), stamp, ','))
            return stamp;
    } catch (const Poco::Exception&) {
        // Not a table: the view's own reading refuses it.
    }
    return 0;
}

} // namespace

std::optional<std::string> ProtectedSettings::LockedView(const std::string& text, bool serverLayer)
{
    // Each table of the view keeps the stamp it has in the stored configuration: taking
    // the text in, and withdrawing the permissions, would stamp it with the clock, so the
    // user's answer would change every second with nothing changed (and his front end
    // would take each answer for a new configuration).
    auto stamp = std::make_shared<long long>(0);
    CombinedSetting view(std::vector<std::vector<std::string>>{HQSInfoKeys, PermissionSettingKeys, MonitorSettingKeys},
                         [stamp] { return *stamp; });
    const std::vector<std::string> tables = Tables(text);
    if (tables.size() != view.getSettingsCount())
        return std::nullopt;
    bool taken = false;
    for (std::size_t position = 0; position < tables.size(); ++position) {
        *stamp = StampOf(tables[position]);
        taken = view.getSettingByPos(static_cast<int>(position))->fromString(tables[position]) || taken;
    }
    if (!taken)
        return std::nullopt;
    *stamp = StampOf(tables[PermissionsTable]);
    for (std::size_t position : GuardingPermissions()) {
        const std::string& key = PermissionSettingKeys.at(position);
        if (!serverLayer || view.isFilled(key))
            view.setBool(key, false);
    }
    return view.toString();
}

std::optional<std::string> ProtectedSettings::OptionPasswordChange(ISettings& stored, const std::string& text)
{
    auto merged = Applied(stored, text);
    if (!merged)
        return std::nullopt;
    const std::string password = merged->getString(OptionPassword(), "");
    if (password == stored.getString(OptionPassword(), ""))
        return std::nullopt;
    return password;
}

std::vector<std::string> ProtectedSettings::ConfigChanges(ISettings& stored, const std::string& text)
{
    auto merged = Applied(stored, text);
    if (!merged)
        return {};
    std::vector<std::string> changed;
    for (std::size_t position = 0; position < PermissionSettingKeys.size(); ++position) {
        const std::string& key = PermissionSettingKeys.at(position);
        if (key == OptionPassword()) {
            if (merged->getString(key, "") != stored.getString(key, ""))
                changed.push_back(key);
        } else if (merged->getBool(key, true) && !stored.getBool(key, true)) {
            changed.push_back(key);
        }
    }
    for (const auto& value : MonitorValues) {
        const std::string& key = MonitorSettingKeys.at(value.position);
        if (!SameValue(*merged, stored, key, value.kind, value.fallback))
            changed.push_back(key);
    }
    return changed;
}

std::vector<std::string> ProtectedSettings::ReplacementChanges(ISettings& stored, const std::string& text)
{
    auto replacement = stored.makeISetting();
    if (!replacement || !replacement->fromString(text))
        return {};
    std::vector<std::string> changed;
    for (const auto& key : stored.getFieldNames()) {
        if (!IsBookkeeping(key) && replacement->getString(key, "") != stored.getString(key, ""))
            changed.push_back(key);
    }
    return changed;
}
