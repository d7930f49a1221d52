/*
 * Translates between the Base64 settings texts and the ConfigSetting value object, keeping a
 * server layer and a local layer in between. ParseHQSConfig() replaces the server layer and sets
 * the permissions; ParseConfig() fills the local layer and consults those permissions to decide
 * which values it may pass on. ParseStatus() and ParseModuleVersion() use temporary settings and
 * touch neither layer. ConfigToString() goes the other way, writing the value object into the
 * local layer and encoding it. m_mutex guards the two layers and the password last given out,
 * while the Parse methods update the value object outside it.
 */
#include "vlavclientintf/ConfigSettingParser.h"

#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/LayeredSetting.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavclientintf/SettingsLogMask.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/LogText.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>

namespace VELTRA {

namespace {
// These names are bound to positions in the key tables, so reordering a table changes which key is
// read or written without any compile error. A table that is too short makes at() throw while the
// program starts.
const std::string& kMainHQS = HQSInfoKeys.at(0);
const std::string& kVersion = HQSInfoKeys.at(4);
const std::string& kSyncInterval = HQSInfoKeys.at(5);
const std::string& kAllowSetting = PermissionSettingKeys.at(0);
const std::string& kAllowScan = PermissionSettingKeys.at(1);
const std::string& kAllowUpdate = PermissionSettingKeys.at(2);
const std::string& kAllowQuarantine = PermissionSettingKeys.at(3);
const std::string& kAllowMonitor = PermissionSettingKeys.at(4);
const std::string& kOptionPassword = PermissionSettingKeys.at(5);
const std::string& kDisableType = MonitorSettingKeys.at(0);
const std::string& kDisableMinutes = MonitorSettingKeys.at(1);
const std::string& kEnable = MonitorSettingKeys.at(2);
const std::string& kMonitorStatus = MonitorSettingKeys.at(3);
const std::string& kReactiveStamp = MonitorSettingKeys.at(4);
const std::string& kLastSyncTime = StatusKeys.at(0);
const std::string& kConnected = StatusKeys.at(1);
const std::string& kActivated = StatusKeys.at(2);
const std::string& kScanServerRunning = StatusKeys.at(3);
const std::string& kB2BClientRunning = StatusKeys.at(5);
const std::string& kModuleName = ModuleVersionKeys.at(0);
const std::string& kModuleVersion = ModuleVersionKeys.at(1);

// Module-type number of the on-access module in the module version list.
constexpr unsigned int kOnAccessModule = 6;

ConfigSetting::Status status(bool yes) { return yes ? ConfigSetting::STATUS_YES : ConfigSetting::STATUS_NO; }

// The checks every Parse operation starts with; the decoded text, or empty after
// logging the matching message.
struct Messages {
    const char* noValue;
    const char* emptyInput;
    // Must hold exactly one %s, because checkedDecode() passes it to Poco::format with one
    // argument.
    const char* decodeFailed;
};
} // namespace

ConfigSettingParser::ConfigSettingParser(std::shared_ptr<ConfigSetting> value, std::shared_ptr<ISettings> serverLayer,
                                         std::shared_ptr<ISettings> localLayer)
    : m_value(std::move(value))
    , m_serverLayer(std::move(serverLayer))
    , m_localLayer(std::move(localLayer))
    , m_logger(Poco::Logger::get("ConfigSettingParser"))
{
    // Later methods dereference both layers without a test, so neither may stay null after
    // construction.
    if (!m_localLayer)
        m_localLayer = CreateConfigSettingPointer();
    if (!m_serverLayer)
        m_serverLayer = CreateConfigSettingPointer();
}

std::shared_ptr<ISettings> ConfigSettingParser::CreateConfigSettingPointer()
{
    // The order of the three tables is part of the text format, since CombinedSetting assigns the
    // pieces by position and rejects a text with another number of pieces.
    return std::make_shared<CombinedSetting>(
        std::vector<std::vector<std::string>>{HQSInfoKeys, PermissionSettingKeys, MonitorSettingKeys});
}

std::shared_ptr<ISettings> ConfigSettingParser::ServerLayer() const
{
    // ParseHQSConfig() swaps the server pointer, so even copying it needs the lock. A caller that
    // holds the earlier layer keeps it alive but sees no later server settings.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverLayer;
}

std::shared_ptr<ISettings> ConfigSettingParser::LocalLayer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_localLayer;
}

namespace {
std::string checkedDecode(Poco::Logger& logger, bool haveValue, const std::string& text, const Messages& m)
{
    if (!haveValue) {
        logger.error(m.noValue);
        return {};
    }
    if (text.empty()) {
        logger.error(m.emptyInput);
        return {};
    }
    std::string decoded = FastBase64::Decode(text);
    // An empty result is the sign of failure, so a text that decodes to nothing is refused as
    // well. The message can only show an empty string here, never decoded content.
    if (decoded.empty())
        logger.error(Poco::format(m.decodeFailed, decoded));
    return decoded;
}
} // namespace

bool ConfigSettingParser::ParseStatus(const std::string& text)
{
    const std::string decoded = checkedDecode(
        m_logger, m_value != nullptr, text,
        {"config Setting is nullptr", "input string is empty", "decode message failed >%s<"});
    if (decoded.empty())
        return false;
    MapSetting statusValues(StatusKeys);
    statusValues.fromString(decoded); // missing values take the defaults below
    // Connection, activation and sync time are left as they were on a machine that is not a client
    // of the management server.
    if (m_value->IsHQSClient()) {
        m_value->HQSConnectStatus(status(statusValues.getBool(kConnected, false)));
        m_value->HQSActivation(status(statusValues.getBool(kActivated, false)));
        m_value->HQSLastSyncTime(statusValues.getString(kLastSyncTime, ""));
    }
    // Both services count as running when the text does not mention them, whereas a missing
    // connection or activation value above counts as no.
    m_value->IsScanServerRunning(status(statusValues.getBool(kScanServerRunning, true)));
    m_value->IsVlb2bclientdRunning(status(statusValues.getBool(kB2BClientRunning, true)));
    return true;
}

bool ConfigSettingParser::ParseConfig(const std::string& text)
{
    const std::string decoded =
        checkedDecode(m_logger, m_value != nullptr, text,
                      {"Config Setting is nullptr", "input string is empty", "can not decode message >%s<"});
    if (decoded.empty())
        return false;
    std::shared_ptr<ISettings> local, server;
    {
        // The lock covers only the parsing and the copying of the pointers. It has to end before
        // giveOptionsPassword(), which locks the same non-recursive mutex and would otherwise
        // block forever.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_localLayer->fromString(decoded)) {
            m_logger.error(Poco::format("can not parse message >%s<", LogText::Size(decoded)));
            return false;
        }
        local = m_localLayer;
        server = m_serverLayer;
    }
    // A text without a version leaves the one the module list gave (readers parse each
    // answer only when it changed, so the list may not come again after this).
    if (const std::string version = local->getString(kVersion, ""); !version.empty())
        m_value->VersionAVC(version);
    giveOptionsPassword(*server, *local);
    // The local permission counts only while the server has sent none; ParseHQSConfig() applies
    // the same precedence, so the result does not depend on which text arrives last.
    if (!server->isFilled(kAllowSetting))
        m_value->UserChangePermitted(local->getBool(kAllowSetting, true));
    // While the server forbids the user these options, the values ParseHQSConfig() set must stand,
    // so the local text may not overwrite them.
    if (m_value->UserMonitorOptionAllowed()) {
        LayeredSetting view(server, local);
        m_value->MonitorEnabled(view.getBool(kEnable, true));
        m_value->MonitorDisableType(static_cast<DisableTypeEnum>(view.getInt32(kDisableType, 0)));
    }
    const int monitorStatus = local->getInt32(kMonitorStatus, 0);
    // Numbers outside 1 to 3 become 0 before the cast, so 2 stays 2 while 7 or -1 gives 0 and no
    // undefined enum value reaches the value object.
    m_value->MonitorStatus(static_cast<ScanOnAccessStatus>(monitorStatus >= 1 && monitorStatus <= 3 ? monitorStatus : 0));
    m_value->ReactivationTimeStamp(local->getString(kReactiveStamp, ""));
    m_value->MonitorDisableMinute(local->getUInt32(kDisableMinutes, 0));
    const std::string mainHQS = local->getString(kMainHQS, "");
    if (!mainHQS.empty())
        ConvertHQSAddress(mainHQS);
    return true;
}

bool ConfigSettingParser::ParseHQSConfig(const std::string& text)
{
    const std::string decoded = checkedDecode(
        m_logger, m_value != nullptr, text,
        {"Config setting is nullptr", "ConfigSetting::ParseHQSConfig() rawString is empty", "failed to decode >%s<"});
    if (decoded.empty())
        return false;
    // Parsing into a fresh layer leaves the current server layer in force when the text is bad,
    // and keeps values of an earlier text from lingering in the new one.
    auto layer = CreateConfigSettingPointer();
    if (!layer->fromString(decoded)) {
        m_logger.error(Poco::format("failed to parse >%s<", LogText::Size(decoded)));
        return false;
    }
    std::shared_ptr<ISettings> local;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_serverLayer = layer;
        local = m_localLayer;
    }
    // This flag follows the server's text alone and decides in ConfigToString() whether the value
    // object is written back; the permission below also takes the local layer into account.
    m_value->UserChangeAllowed(layer->getBool(kAllowSetting, true));
    // The server's value when it sent one, else the local one (the daemon's own rule).
    m_value->UserChangePermitted(layer->isFilled(kAllowSetting) ? layer->getBool(kAllowSetting, true)
                                                                : local->getBool(kAllowSetting, true));
    m_value->UserScanAllowed(layer->getBool(kAllowScan, true));
    m_value->UserQuarantineAllowed(layer->getBool(kAllowQuarantine, true));
    m_value->UserUpdateAllowed(layer->getBool(kAllowUpdate, true));
    const bool monitorAllowed = layer->getBool(kAllowMonitor, true);
    // Set before the monitor values because ParseConfig() reads this flag to learn whether it may
    // supply them; when it is true they are left for the local text.
    m_value->UserMonitorOptionAllowed(monitorAllowed);
    giveOptionsPassword(*layer, *local);
    if (!monitorAllowed) {
        m_value->MonitorEnabled(layer->getBool(kEnable, true));
        m_value->MonitorDisableType(static_cast<DisableTypeEnum>(layer->getInt32(kDisableType, 0)));
    }
    m_value->HQSSyncInterval(layer->getInt32(kSyncInterval, 0));
    const std::string mainHQS = layer->getString(kMainHQS, "");
    if (!mainHQS.empty())
        ConvertHQSAddress(mainHQS);
    return true;
}

bool ConfigSettingParser::ParseModuleVersion(const std::string& text)
{
    const std::string decoded =
        checkedDecode(m_logger, m_value != nullptr, text,
                      {"config setting is nullptr", "input message is empty", "can not decode message >%s<"});
    if (decoded.empty())
        return false;
    RepeatedSetting modules(ModuleVersionKeys);
    if (!modules.fromString(decoded)) {
        m_logger.error(Poco::format("failed to parse message >%s<", LogText::Size(decoded)));
        return false;
    }
    const auto count = static_cast<unsigned int>(modules.getSettingsCount());
    for (unsigned int i = 0; i < count; ++i) {
        // A missing module number reads as 1, so an incomplete entry is not mistaken for the
        // on-access module. The flag is only ever raised here; a list without that module does not
        // lower it.
        if (modules.getRepeatedEnum(kModuleName, i, 1) == kOnAccessModule)
            m_value->SOAModuleLoaded(true);
        // The last non-empty version in the list wins: "1.2", "", "1.3" leaves "1.3".
        const std::string version = modules.getRepeatedString(kModuleVersion, i, "");
        if (!version.empty())
            m_value->VersionAVC(version);
    }
    return true;
}

void ConfigSettingParser::giveOptionsPassword(ISettings& server, ISettings& local)
{
    // A managed machine follows the management server's password (none when it sends
    // none); any other machine keeps its own, which the daemon hands to users other than
    // root as a salted hash. Either way it is the text a typed password is checked against.
    const std::string password = (m_value->IsHQSClient() ? server : local).getString(kOptionPassword, "");
    m_value->OptionsPassword(password);
    // The given text is remembered so that ConfigToString() can tell a password the user changed
    // from one merely handed out. Callers must not hold m_mutex here.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_givenOptionsPassword = password;
}

// Splits at the first colon and takes the port up to the next one: "hq1:8080:b" gives host "hq1"
// and port 8080. Without a colon the whole text is the host and the default port is used.
void ConfigSettingParser::ConvertHQSAddress(std::string address)
{
    int port = DefaultHQSPort;
    std::string host = address, portText;
    const auto colon = address.find(':');
    if (colon != std::string::npos) {
        host = address.substr(0, colon);
        const auto next = address.find(':', colon + 1);
        portText = address.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
    }
    int parsed = 0;
    // The comma is accepted as a thousands separator, so "8,080" reads as 8080. An empty or
    // unreadable port keeps DefaultHQSPort.
    if (!portText.empty() && Poco::NumberParser::tryParse(portText, parsed, ','))
        port = parsed;
    if (!m_value) {
        m_logger.error("config setting is nullptr");
        return;
    }
    m_value->HQSAddress(host);
    m_value->HQSPort(port);
}

std::string ConfigSettingParser::ConfigToString()
{
    if (!m_value) {
        m_logger.error("config setting is nullptr");
        return {};
    }
    // Held until the text is encoded, so no parse can change a layer between the comparisons, the
    // writes and the output.
    std::lock_guard<std::mutex> lock(m_mutex);
    ISettings& local = *m_localLayer;
    ISettings& server = *m_serverLayer;
    // Without this permission the local layer is encoded just as it stands, and changes in the
    // value object are not carried over.
    if (m_value->UserChangeAllowed()) {
        // Monitor values the server fixed are written only where they differ from it.
        const bool locked = m_value->IsHQSClient() && !m_value->UserMonitorOptionAllowed();
        // With the options locked and the server's value true, a value of true is not written but
        // false is. If the server sent no value, the comparison uses false, so true is written.
        if (!locked || server.getBool(kEnable, false) != m_value->MonitorEnabled())
            local.setBool(kEnable, m_value->MonitorEnabled());
        if (!locked || server.getInt32(kDisableType, 0) != m_value->MonitorDisableType())
            local.setEnum(kDisableType, m_value->MonitorDisableType());
        if (!locked || server.getUInt32(kDisableMinutes, 0) != m_value->MonitorDisableMinute()) {
            local.setUInt32(kDisableMinutes, m_value->MonitorDisableMinute());
            // The time stamp belongs to the minutes and is written with them, under the same test.
            local.setString(kReactiveStamp, m_value->ReactivationTimeStamp());
        }
        // Only a password the user set or cleared is written: the one given out unchanged
        // (the server's, or a hash the daemon reads as "keep the stored one") leaves the
        // local layer's own value as the daemon sent it.
        const std::string password = m_value->OptionsPassword();
        // The second test skips a write that would change nothing; clearing a password when the
        // local layer has none therefore leaves the key untouched.
        if (password != m_givenOptionsPassword && local.getString(kOptionPassword, "") != password)
            local.setString(kOptionPassword, password);
    }
    return FastBase64::Encode(local.toString());
}

} // namespace VELTRA
