/*
 * Moves a scan profile between Base64 text, key-value layers and the typed value object.
 * ParseConfig decodes text into a new layer and passes it to SettingsPointer, which installs it
 * and then refreshes the value object from the layers that apply to the profile. ConfigToString
 * goes the other way, from the value object to text. The profile name and the rights in the
 * configuration decide whether the server layer, the local layer or both count.
 */
#include "vlavclientintf/ScanProfileSettingParser.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/LayeredSetting.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/LogText.h"
#include "vlavcommon/StringSetConvert.h"
#include "vlutil/SystemPath.h"

#include <Poco/Format.h>

namespace VELTRA {

// The set is built on the first call, so the quarantine path is worked out once and stays the same
// for the life of the process.
const std::set<std::string>& ScanProfileSetting::_defaultExcludePathList()
{
    // The quarantine folder belongs to this installation; the others are the system's.
    static const std::set<std::string> paths{"/dev", Veltra::SystemPath("/private/var/veltra/qpath/"), "/proc",
                                             "/sys", "hiberfile.sys", "pagefile.sys"};
    return paths;
}

namespace {
// These references are bound during static initialisation, so ScanProfileSettingKeys must hold its
// entries by then.
const std::string& kProfileID = ScanProfileSettingKeys.at(0);
const std::string& kEngines = ScanProfileSettingKeys.at(1);
const std::string& kFileTypes = ScanProfileSettingKeys.at(2);
const std::string& kFileAction = ScanProfileSettingKeys.at(3);
const std::string& kArchiveAction = ScanProfileSettingKeys.at(4);
const std::string& kHeuristic = ScanProfileSettingKeys.at(7);
const std::string& kCheckArchives = ScanProfileSettingKeys.at(8);
const std::string& kCheckSystemArea = ScanProfileSettingKeys.at(9);
const std::string& kMaxArchiveSize = ScanProfileSettingKeys.at(13);
const std::string& kMaxFileSize = ScanProfileSettingKeys.at(14);
const std::string& kExcludePaths = ScanProfileSettingKeys.at(15);
const std::string& kScanTimeMachinePaths = ScanProfileSettingKeys.at(16);
const std::string& kScanNetworkShares = ScanProfileSettingKeys.at(17);

const char kOnAccess[] = "SOA";
const char kOnDemand[] = "SOD";
} // namespace

ScanProfileSettingParser::ScanProfileSettingParser(std::shared_ptr<ConfigSetting> config,
                                                   std::shared_ptr<ScanProfileSetting> value,
                                                   std::shared_ptr<ISettings> serverLayer,
                                                   std::shared_ptr<ISettings> localLayer)
    : m_config(std::move(config))
    , m_value(std::move(value))
    , m_localLayer(std::move(localLayer))
    , m_serverLayer(std::move(serverLayer))
    , m_logger(Poco::Logger::get("ScanProfileSettingParser"))
{
    const std::string name = m_value ? m_value->ProfileName() : std::string();
    // A layer that was not passed in is replaced by one holding at most the profile ID, so reads
    // from it fall back to the defaults given in SettingsPointer.
    if (!m_localLayer)
        m_localLayer = CreateScanProfileSettingPointer(name);
    if (name == kOnDemand)
        m_serverLayer.reset(); // the on-demand profile has no management-server layer
    else if (!m_serverLayer)
        m_serverLayer = CreateScanProfileSettingPointer(name);
}

std::shared_ptr<ISettings> ScanProfileSettingParser::CreateScanProfileSettingPointer(const std::string& name)
{
    auto layer = std::make_shared<MapSetting>(ScanProfileSettingKeys);
    // ParseConfig passes an empty name, which leaves the profile ID to be set by the decoded text.
    if (!name.empty())
        layer->setString(kProfileID, name);
    return layer;
}

bool ScanProfileSettingParser::ParseConfig(ProfileType type, const std::string& text)
{
    if (text.empty()) {
        m_logger.error("ScanProfileSetting::ParseConfig() result is empty");
        return false;
    }
    const std::string decoded = FastBase64::Decode(text);
    if (decoded.empty()) {
        m_logger.error("ScanProfileSetting::ParseConfig() decode result is empty");
        return false;
    }
    // The new layer is filled apart from the installed ones, so text that fails to decode or parse
    // leaves the present layers and values as they were.
    auto layer = CreateScanProfileSettingPointer("");
    if (!layer->fromString(decoded)) {
        m_logger.error(Poco::format("ScanProfileSetting::ParseConfig() fromString error %s", LogText::Size(decoded)));
        return false;
    }
    // The text came from a peer and may be large: it is logged by its size only.
    m_logger.information(Poco::format("ScanProfileSetting::ParseConfig() newScanprofile = %s", LogText::Size(decoded)));
    SettingsPointer(type, layer);
    return true;
}

// The layer is installed before the source is chosen, because the choice below reads the members
// just replaced. ProfileTypeBoth replaces neither layer but still refreshes the value object.
void ScanProfileSettingParser::SettingsPointer(ProfileType type, std::shared_ptr<ISettings> layer)
{
    if (!m_value)
        return;
    if (type == ProfileTypeHQS)
        m_serverLayer = std::move(layer);
    else if (type == ProfileTypeLocal)
        m_localLayer = std::move(layer);

    std::shared_ptr<ISettings> source;
    if (m_value->ProfileName() == kOnAccess) {
        // For the on-access profile the local layer counts just when the configuration grants both
        // rights. Without a configuration object the server layer alone decides.
        if (m_config && m_config->UserMonitorOptionAllowed() && m_config->UserChangeAllowed())
            source = std::make_shared<LayeredSetting>(m_serverLayer, m_localLayer);
        else
            source = m_serverLayer;
    } else if (m_value->ProfileName() == kOnDemand) {
        source = m_localLayer;
    }
    // A profile name other than the two above finds no source, and the value object keeps its
    // contents.
    if (!source)
        return;

    ScanProfileSetting& v = *m_value;
    // A key missing from the source resets its value to the default given here instead of keeping
    // the earlier one, so a sparse layer switches archives and heuristics on and the other
    // switches off.
    v.MaxArchiveSize(source->getUInt64(kMaxArchiveSize, 0));
    v.MaxFileSize(source->getUInt64(kMaxFileSize, 0));
    // Actions are stored only when they are not negative as signed 32-bit numbers.
    const auto fileAction = static_cast<std::int32_t>(source->getUInt32(kFileAction, 0));
    // For example, 4294967295 becomes -1 and the earlier action stays, while a missing key reads
    // as 0 and is stored.
    if (fileAction >= 0)
        v.FileAction(static_cast<VirusHandlingEnum>(fileAction));
    const auto archiveAction = static_cast<std::int32_t>(source->getUInt32(kArchiveAction, 0));
    if (archiveAction >= 0)
        v.ArchiveAction(static_cast<VirusHandlingEnum>(archiveAction));
    v.FileTypes(static_cast<FileTypeEnum>(source->getEnum(kFileTypes, 2)));
    v.UseEngines(static_cast<EngineUsageEnum>(source->getEnum(kEngines, 3)));
    v.CheckSystemAreaEnabled(source->getBool(kCheckSystemArea, false));
    v.CheckArchivesEnabled(source->getBool(kCheckArchives, true));
    v.HeuristicEnabled(source->getBool(kHeuristic, true));
    v.ScanNetworkDrives(source->getBool(kScanNetworkShares, false));
    v.ScanTimeMachinePaths(source->getBool(kScanTimeMachinePaths, false));
    // The comma must match the one ConfigToString joins the paths with.
    v.ExcludePathList(StringSetConvert::StringToSet(source->getString(kExcludePaths, ""), ","));
}

std::shared_ptr<ISettings> ScanProfileSettingParser::SettingsPointer(ProfileType type)
{
    switch (type) {
    case ProfileTypeLocal:
        return m_localLayer;
    case ProfileTypeHQS:
        return m_serverLayer;
    case ProfileTypeBoth:
        // The combined view is built anew on this call from the layers installed at that moment. A
        // view fetched earlier does not follow when SettingsPointer installs another layer.
        return std::make_shared<LayeredSetting>(m_serverLayer, m_localLayer);
    }
    return {};
}

std::string ScanProfileSettingParser::ConfigToString(const std::string& name)
{
    if (!m_config || !m_value)
        return {};
    auto layer = CreateScanProfileSettingPointer(name);
    // When the server decides, the text carries no option values, just the profile ID if a name
    // was given. For "SOA" that needs a server layer, an HQS client and no monitor right; for
    // "SOD" the options are written in any case.
    const bool serverDecides =
        name != kOnDemand && m_serverLayer && m_config->IsHQSClient() && !m_config->UserMonitorOptionAllowed();
    if (!serverDecides) {
        // The keys written here are the ones SettingsPointer reads back, so a new option has to be
        // added in both places.
        const ScanProfileSetting& v = *m_value;
        layer->setBool(kHeuristic, v.HeuristicEnabled());
        layer->setUInt64(kMaxArchiveSize, v.MaxArchiveSize());
        layer->setUInt64(kMaxFileSize, v.MaxFileSize());
        layer->setEnum(kFileAction, v.FileAction());
        layer->setEnum(kArchiveAction, v.ArchiveAction());
        layer->setEnum(kFileTypes, v.FileTypes());
        layer->setBool(kCheckSystemArea, v.CheckSystemAreaEnabled());
        layer->setBool(kCheckArchives, v.CheckArchivesEnabled());
        layer->setEnum(kEngines, v.UseEngines());
        layer->setBool(kScanTimeMachinePaths, v.ScanTimeMachinePaths());
        layer->setBool(kScanNetworkShares, v.ScanNetworkDrives());
        layer->setString(kExcludePaths, StringSetConvert::SetToString(v.ExcludePathList(), ","));
    }
    m_logger.information(Poco::format("ScanProfileSetting::ConfigToString() %s", layer->debugString()));
    return FastBase64::Encode(layer->toString());
}

} // namespace VELTRA
