/*
 * Turns stored settings into the daemon's signature-update options, and asks the scan server which
 * signature versions its engines use. Options are read once at construction, where the machine's
 * kind and the user's permission decide which settings layer counts. For the versions, the engines
 * named in the default scan profile are first mapped to update kinds; the scan server is then
 * queried for each over its socket, and the answers go into the shared update status and into maps
 * held by the object. A missing setting, profile or scan server is logged or gives an empty
 * result.
 */
#include "vlavclientd/SignatureUpdateDataBase.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/LayeredSetting.h"
#include "vlavcommon/ProfileManager.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlavcommon/QORLanguageCode.h"
#include "vlavcommon/SystemInfoCollect.h"
#include "vlavcommon/UnixPipeCommands.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>

using namespace VELTRA;
namespace Kind = Veltra::ZizaDedud::Business::Server::Service::Protobuf::Agent::UpdateType;

namespace {

// These names are bound to positions in the shared key table, so reordering that table silently
// changes which setting each one reads and writes.
const std::string& NameKey = UpdateStatusSettingKeys.at(0);
const std::string& EngineIdKey = UpdateStatusSettingKeys.at(1);
const std::string& VersionKey = UpdateStatusSettingKeys.at(2);
const std::string& StatusValueKey = UpdateStatusSettingKeys.at(3);
const std::string& SignatureTimeKey = UpdateStatusSettingKeys.at(7);
const std::string& UpdateServerVersionKey = UpdateStatusSettingKeys.at(8);

// The status of a user-requested update that is starting.
constexpr int UpdateStarting = 99;

// An absent key and a key with an empty value both give an empty string; callers can't tell them
// apart.
std::string FirstValue(const std::multimap<std::string, std::string>& reply, const std::string& key)
{
    const auto it = reply.find(key);
    return it == reply.end() ? std::string() : it->second;
}

// A path that can't be examined counts as absent, so callers need no exception handling of their
// own.
bool FileExists(const std::string& path)
{
    try {
        return Poco::File(path).exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace

// The result of parseConf is not looked at: the object is built even without settings, and the
// options then keep their initial values.
SignatureUpdateDataBase::SignatureUpdateDataBase(std::shared_ptr<ISettingsManager> settings,
                                                 const SigUpdateOptions& options)
    : m_settings(std::move(settings)), m_options(options), m_logger(Poco::Logger::get("AVClient.SignatureUpdateDataBase"))
{
    parseConf();
}

// Returns false when there are no settings at all or no update settings for this machine. In the
// second case the permission and the machine's kind are already set, while the options read
// further down are untouched. Missing engine versions are only logged and still give true.
bool SignatureUpdateDataBase::parseConf()
{
    if (!m_settings)
        return false;
    // Must come before the layers are chosen, because the permission decides whether local
    // settings count. Without this group the user may update; with the group but without the key,
    // he may not.
    if (auto config = m_settings->Setting(GroupId::SSCF)) {
        m_userMayUpdate = config->getBool(PermissionSettingKeys.at(2), false);
    } else {
        m_logger.information("User can do update and change the setting");
        m_userMayUpdate = true;
    }
    m_managedMachine = Veltra::ProgramInfo::IsBusinessClient();
    m_logger.information(m_managedMachine ? "HQS_CLIENT detected" : "RETAIL_CLIENT detected");

    std::shared_ptr<ISettings> update;
    auto local = m_settings->Setting(GroupId::CSUP);
    // Server settings are looked up on a managed machine only. When they exist, a user with
    // permission gets both layers combined and one without gets the server's alone. When they
    // don't, the local settings apply whatever the permission says.
    auto server = m_managedMachine ? m_settings->Setting(GroupId::SSUP) : nullptr;
    if (server)
        update = m_userMayUpdate ? std::make_shared<LayeredSetting>(server, local) : server;
    else
        update = local;
    if (!update) {
        m_logger.error("signature update setting is not available.");
        return false;
    }

    if (m_managedMachine) {
        // A stored number outside the known sources falls back to the management server, so the
        // cast below yields only values within the enum's range.
        const unsigned int source = update->getEnum(UpdateSettingKeys.at(0), UPDATE_SOURCE_MANAGEMENT_SERVER);
        m_updateSource = source >= UPDATE_SOURCE_MANAGEMENT_SERVER && source <= UPDATE_SOURCE_BOTH
                             ? static_cast<UpdateSourceEnum>(source)
                             : UPDATE_SOURCE_MANAGEMENT_SERVER;
    } else {
        m_updateSource = UPDATE_SOURCE_UPDATE_SERVERS;
    }
    m_updateMode = static_cast<int>(update->getEnum(UpdateSettingKeys.at(1), UPDATE_MODE_HOURLY));
    m_updateBySync = update->getBool(UpdateSettingKeys.at(3), false);
    // In manual mode a time left over from a scheduled mode is dropped.
    m_updateTime = m_updateMode == UPDATE_MODE_MANUAL ? std::string() : update->getString(UpdateSettingKeys.at(2), "");

    m_proxyActivated = update->getBool(ProxySettingKeys.at(4), false);
    // The proxy's address, port, user and password are one unit, taken from the layer that
    // names the address: a password of the management server's proxy never goes to an
    // address set locally.
    ISettings* proxy = update.get();
    // True only when both layers exist and are combined; otherwise there is a single source and
    // nothing to choose. Example: the local layer has port 3128 but no address, the server layer
    // an address and port 8080. The server layer is taken for all four values, so the port is
    // 8080.
    if (update != local && update != server && local && server)
        proxy = local->getString(ProxySettingKeys.at(0), "").empty() ? server.get() : local.get();
    m_proxyAddress = proxy->getString(ProxySettingKeys.at(0), "");
    m_proxyUserName = proxy->getString(ProxySettingKeys.at(2), "");
    m_proxyPassword = proxy->getString(ProxySettingKeys.at(3), "");
    m_proxyPort = proxy->getUInt32(ProxySettingKeys.at(1), 0);

    m_userName = update->getString(AccountSettingKeys.at(0), "");
    m_password = update->getString(AccountSettingKeys.at(1), "");
    m_language = update->getString(AccountSettingKeys.at(7), "");
    m_region = update->getString(AccountSettingKeys.at(2), "");

    if (auto versions = m_settings->Setting(GroupId::SSUS)) {
        const std::size_t count = versions->getSettingsCount();
        for (std::size_t i = 0; i < count; ++i) {
            // An id of 0 stands for an element without an engine kind and is skipped. If a kind
            // occurs twice, the later element wins.
            const int id = versions->getRepeatedInt32(EngineIdKey, static_cast<unsigned int>(i), 0);
            if (id != 0)
                m_hqsVersions[id] = versions->getRepeatedString(VersionKey, static_cast<unsigned int>(i), "");
        }
    } else {
        m_logger.error("engine version information is not available in HQS setting.");
    }
    return true;
}

// A configured language is passed on as it is; only the system's ISO code needs converting.
std::string SignatureUpdateDataBase::languageOrDefault() const
{
    return m_language.empty() ? QORLanguageCode::ISO2QORLangCode(SystemInfoCollect::ISOLangCode()) : m_language;
}

// Runs the `file` command on the scan server's program at each call and searches its output: "ELF
// 32-bit LSB executable" gives true. Output without "32-bit", including none at all, counts as
// 64-bit. A missing program is logged, but the command still runs.
bool SignatureUpdateDataBase::SignatureIs32bit()
{
    const std::string server = Veltra::ProgramInfo::VlavserverPath().toString();
    if (!FileExists(server))
        m_logger.error(Poco::format("vlavserver does not exists: %s", server));
    const std::string type = UnixPipeCommands::Execute({{"file", server}}, true);
    return type.find("32-bit") != std::string::npos;
}

// Maps each update kind to the profile section that uses it, the name under which the scan server
// is later asked. Two sections of the same kind leave only the later one. Without a profile the
// list is empty.
EngineList SignatureUpdateDataBase::AvailableEngine()
{
    EngineList engines;
    Poco::SharedPtr<ScanProfile> profile;
    try {
        if (m_options.defaultProfile) {
            profile = m_options.defaultProfile();
        } else {
            ProfileManager::instance().reset();
            profile = ProfileManager::instance().defaultProfile();
        }
    } catch (const Poco::Exception&) {
        profile = nullptr;
    }
    if (!profile) {
        m_logger.error("defaultProfilePtr is not available");
        return engines;
    }
    for (const ScanProfile::EngineSection section : profile->engines()) {
        const std::string library = profile->libraryPath(section);
        const std::string name = ScanProfile::sectionToString(section);
        // Sections are recognised by a part of the library's path, so folder and file suffix don't
        // matter; a library matching none of the names is left out.
        if (library.find("libvlbdengine") != std::string::npos) {
            if (SignatureIs32bit()) {
                m_logger.information("Engine type added to be updated: Bitdefender 32 bit");
                engines[Kind::BitDefender] = name;
            } else {
                m_logger.information("Engine type added to be updated: Bitdefender 64 bit");
                engines[Kind::BitDefender64Bit] = name;
            }
        } else if (library.find("libvlavengine") != std::string::npos) {
            // The own engine has one update kind whatever the scan server's width; the
            // plug-in of this build runs in a 64-bit scan server as well.
            m_logger.information(SignatureIs32bit() ? "Engine type added to be updated: Veltra Engine 32bit"
                                                    : "Engine type added to be updated: Veltra Engine 64bit");
            engines[Kind::Veltra] = name;
        } else if (library.find("libvlremoteengine") != std::string::npos) {
            engines[Kind::VELTRARemoteEngine] = name;
        }
    }
    return engines;
}

// An empty reply and one containing an "ERROR" key are both failures; callers then skip that
// engine and go on with the next.
bool SignatureUpdateDataBase::CheckResponseFromScanServer(std::multimap<std::string, std::string>& reply)
{
    if (!reply.empty() && reply.find("ERROR") == reply.end())
        return true;
    m_logger.error("no response from scanserver");
    return false;
}

std::string SignatureUpdateDataBase::ParseKeyValueFromResponse(std::multimap<std::string, std::string>& reply,
                                                               std::string& key)
{
    return FirstValue(reply, key);
}

// Asks the scan server directly and leaves the recorded status alone. An engine that gave no
// usable answer is absent from the result, whereas one whose reply lacks "Version" is present with
// an empty string.
std::map<UpdateType, std::string> SignatureUpdateDataBase::EngineVersions()
{
    std::map<UpdateType, std::string> versions;
    const EngineList engines = AvailableEngine();
    AVClientSocket scanServer(m_options.scanServerSocket, m_options.connectFailurePause);
    m_options.peers.Check(scanServer);
    if (engines.empty() || scanServer.pid() == 0)
        return versions;
    for (const auto& [type, section] : engines) {
        if (section.empty())
            continue;
        auto base = scanServer.baseInfo(section);
        if (CheckResponseFromScanServer(base))
            versions[type] = FirstValue(base, "Version");
    }
    return versions;
}

// Refreshes the recorded status in steps: engine kinds first, then, unless an update is starting,
// the versions from the scan server. An engine's position in the list is its element's index in
// the status, so both loops must walk the same list in the same order.
void SignatureUpdateDataBase::RetrieveSignatureVersion()
{
    auto status = m_settings ? m_settings->Setting(GroupId::CSUS) : nullptr;
    if (!status) {
        m_logger.error("signature update status is not available");
        return;
    }
    const EngineList engines = AvailableEngine();
    // Taken before the loop below writes to the status, so it counts the elements recorded
    // earlier, not those added now.
    const std::size_t count = status->getSettingsCount();
    unsigned int index = 0;
    for (const auto& [type, section] : engines) {
        status->setRepeatedInt32(EngineIdKey, index, type);
        m_logger.information(Poco::format("index %?i Engine name %s", index, Kind::UpdateType_Name(type)));
        ++index;
    }
    // Only the first element is examined for the starting mark. Returning here keeps the recorded
    // versions until a later refresh finds the mark gone.
    if (count != 0 && status->getRepeatedInt32(StatusValueKey, 0, 0) == UpdateStarting) {
        m_logger.information("Signature is updating, GUI need to block the update button");
        return;
    }

    AVClientSocket scanServer(m_options.scanServerSocket, m_options.connectFailurePause);
    m_options.peers.Check(scanServer);
    // A question the daemon's stop ended unanswered tells nothing of the scan server: the
    // recorded versions stay.
    if (scanServer.pid() == 0) {
        if (!m_options.peers.Stopped())
            m_logger.error("scan server is not available.");
        return;
    }
    const std::string running = scanServer.runningEngines();
    // The stop may also come during this question, and its empty answer would look like a server
    // without engines. Checking before anything is cleared keeps the recorded versions.
    if (m_options.peers.Stopped())
        return;
    m_localVersions.clear();
    if (running.empty()) {
        m_logger.error("no running Engines in scan server");
        for (unsigned int j = 0; j < count; ++j) {
            status->setRepeatedInt32(StatusValueKey, j, 0);
            status->setRepeatedString(VersionKey, j, "");
        }
        return;
    }
    index = 0;
    for (const auto& [type, section] : engines) {
        // Advances before any `continue`, so a skipped engine still uses up its index. With three
        // engines and the second silent, the third still writes to element 2, where its kind was
        // stored above.
        const unsigned int i = index++;
        if (section.empty())
            continue;
        auto base = scanServer.baseInfo(section);
        if (!CheckResponseFromScanServer(base))
            continue;
        // Nothing from this reply is recorded; it only has to succeed. Both questions come before
        // the first write, so an engine failing either keeps its earlier element unchanged.
        auto core = scanServer.coreInfo(section);
        if (!CheckResponseFromScanServer(core))
            continue;
        status->setRepeatedInt32(EngineIdKey, i, type);
        const std::string version = FirstValue(base, "Version");
        m_logger.information(Poco::format("engine version %s", version));
        if (version.find("ZOVU") != std::string::npos)
            status->setRepeatedString(NameKey, i, "ZOVU");
        status->setRepeatedString(VersionKey, i, version);
        const auto recorded = static_cast<UpdateType>(status->getRepeatedInt32(EngineIdKey, i, 0));
        m_localVersions[recorded] = version;
        const std::string upVersion = FirstValue(base, "UpVersion");
        status->setRepeatedString(UpdateServerVersionKey, i, upVersion);
        m_updateServerVersions[recorded] = upVersion;
        try {
            int zone = 0;
            // The scan server gives UTC without a zone: "2026-12-16 06:00:00" is stored as
            // "2026-12-16T06:00:00Z". A text that fails to parse is caught for this engine alone:
            // its version is already recorded, its earlier time stays, and the loop goes on.
            const Poco::DateTime time = Poco::DateTimeParser::parse("%Y-%m-%d %H:%M:%S", FirstValue(base, "UTCTime"), zone);
            const std::string text = Poco::DateTimeFormatter::format(time, "%Y-%m-%dT%H:%M:%S%z", Poco::DateTimeFormatter::UTC);
            if (!text.empty())
                status->setRepeatedString(SignatureTimeKey, i, text);
        } catch (const Poco::Exception& e) {
            m_logger.error(Poco::format("Failed to parse timestamp due to %s", e.displayText()));
        }
    }
}
