/*
 * Keeps the settings groups in one map from id to shared object, guarded by m_lock. Init() fills
 * the map and gives some groups their starting values; afterwards Setting() hands out the stored
 * objects and SaveModuleSetting() replaces them. Replies of the client daemon go through
 * ParseMessage(), which parses the text, stores the result under its id and returns it by a fresh
 * lookup. The lock covers the map and the re-reading of files, not what callers later do with a
 * group.
 */
#include "vlb2bclientd/SettingsManager.h"

#include "vlb2bclientd/B2BIds.h"

#include "b2bconnect/HqsConfigFile.h"
#include "b2bconnect/HqsFileSetting.h"
#include "vlavclientintf/FileSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavclientintf/UpdateStatusSettingParser.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/ProfileManager.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

using namespace VELTRA;

namespace B2B {

namespace {

// Poco throws when the file's state cannot be determined, for instance for lack of rights. That
// counts as missing, so an optional file cannot make Init() fail.
bool FileExists(const std::string& path)
{
    try {
        return Poco::File(path).exists();
    } catch (...) {
        return false;
    }
}

} // namespace

// Only fixes the paths and creates the objects the parsers will work on. The map stays empty until
// Init(), so Setting() returns an empty pointer before that.
SettingsManager::SettingsManager()
    : m_hqsPath(HqsConfigFile::Path()),
      m_b2bPath(Veltra::SystemPath("/etc/veltra/b2bclient.ini")),
      m_avclientPath(Veltra::SystemPath("/etc/veltra/avclient.properties")),
      m_vlavIniPath(Veltra::SystemPath("/etc/veltra/vlav.ini")),
      m_systemInfoPath(Veltra::SystemPath("/var/log/veltra/systeminfo.txt")),
      m_configSetting(std::make_shared<ConfigSetting>()),
      m_updateSetting(std::make_shared<UpdateSetting>()),
      m_updateStatusSetting(std::make_shared<UpdateStatusSetting>()),
      m_logger(Poco::Logger::get("SettingsManager"))
{
}

// Replaces the pointer, not the contents: whoever still holds the earlier group keeps it alive but
// does not see the new one. Must not be called with m_lock held, as the mutex is not recursive.
void SettingsManager::store(unsigned int id, std::shared_ptr<ISettings> setting)
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    m_groups[id] = std::move(setting);
}

void SettingsManager::Init()
{
    // The agent's files.
    HqsConfigFile::CreateIfMissing(m_hqsPath);
    store(GroupId::CHQS, std::make_shared<HqsFileSetting>(m_hqsPath));
    // Presence is tested only here. A file that is missing now has no group later either, even if
    // it appears, so callers must expect an empty pointer for these ids.
    if (FileExists(m_avclientPath))
        store(GroupId::CAVC, std::make_shared<FileSetting>(m_avclientPath, true));
    if (FileExists(m_b2bPath))
        store(GroupId::CB2B, std::make_shared<FileSetting>(m_b2bPath, true));
    if (FileExists(m_vlavIniPath)) {
        store(GroupId::CSSR, std::make_shared<FileSetting>(m_vlavIniPath, true));
        ProfileManager::instance().reset(m_vlavIniPath);
    } else {
        // The profile manager gets a file of its own to work with, but no CSSR group is stored.
        // createFile() leaves an existing file as it is, so profiles from an earlier run are kept.
        try {
            const std::string fallback = Veltra::SystemPath("/var/log/veltra/vlav.ini");
            Poco::File(fallback).createFile();
            ProfileManager::instance().reset(fallback);
        } catch (...) {
            // Without a scan profile file the profiles keep their previous state.
        }
    }
    if (FileExists(m_systemInfoPath))
        store(GroupId::CNET, std::make_shared<FileSetting>(m_systemInfoPath, true));

    // What the management server sends.
    auto soa = std::make_shared<MapSetting>(ScanProfileSettingKeys);
    store(GroupId::SSOA, soa);
    store(GroupId::SSMB, std::make_shared<MapSetting>(ScanProfileSettingKeys));
    store(GroupId::SSUS, std::make_shared<RepeatedSetting>(UpdateStatusSettingKeys));
    store(GroupId::MMVS, std::make_shared<RepeatedSetting>(ModuleVersionKeys));
    // The same object serves as the SSUP group and as the server layer of the update parser below,
    // which is why it is kept in a variable; serverConfig is used likewise.
    auto serverUpdate = UpdateSettingParser::CreateUpdateSettingPtr();
    store(GroupId::SSUP, serverUpdate);
    store(GroupId::SPUP, std::make_shared<MapSetting>(UpdateSettingKeys));
    auto serverConfig = ConfigSettingParser::CreateConfigSettingPointer();
    store(GroupId::SSCF, serverConfig);
    auto status = std::make_shared<MapSetting>(StatusKeys);
    store(GroupId::CSTA, status);

    // Starting values until others are stored. The keys are addressed by their position in the key
    // table, so reordering a table would silently put values under other keys: position 13
    // receives 300, position 14 receives 0.
    soa->setString(ScanProfileSettingKeys.at(0), "SOA");                // ProfileID
    soa->setEnum(ScanProfileSettingKeys.at(3), 0);                      // FileAction
    soa->setEnum(ScanProfileSettingKeys.at(4), 0);                      // ArchiveAction
    soa->setEnum(ScanProfileSettingKeys.at(2), 0);                      // FileTypes
    soa->setBool(ScanProfileSettingKeys.at(8), false);                  // CheckArchives
    soa->setBool(ScanProfileSettingKeys.at(9), false);                  // CheckSystemArea
    soa->setBool(ScanProfileSettingKeys.at(7), true);                   // Heuristic
    soa->setString(ScanProfileSettingKeys.at(15), "");                  // ExcludePaths
    soa->setUInt64(ScanProfileSettingKeys.at(14), 0);                   // MaxFileSize
    soa->setUInt64(ScanProfileSettingKeys.at(13), 300);                 // MaxArchiveSize
    serverConfig->setBool(PermissionSettingKeys.at(0), true);          // AllowUserSetting
    serverConfig->setBool(PermissionSettingKeys.at(2), true);          // AllowUserUpdate
    status->setBool(StatusKeys.at(1), false);                           // HQSConnected
    status->setBool(StatusKeys.at(2), false);                           // Activated

    // Each parser keeps a client layer of its own.
    m_configParser = std::make_unique<ConfigSettingParser>(m_configSetting, serverConfig, nullptr);
    m_updateParser = std::make_unique<UpdateSettingParser>(m_configSetting, m_updateSetting, serverUpdate, nullptr);

    // What the client daemon reports.
    store(GroupId::CSUS, UpdateStatusSettingParser::CreateUpdateStatusSettingPtr());
    store(GroupId::CSUP, UpdateSettingParser::CreateUpdateSettingPtr());
    // A single set of values, although the keys are those of the repeated CSUS and SSUS groups:
    // the agent has one program status, not one per engine.
    store(GroupId::CPUS, std::make_shared<MapSetting>(UpdateStatusSettingKeys));
    store(GroupId::CMVS, std::make_shared<RepeatedSetting>(ModuleVersionKeys));
    store(GroupId::CSCF, ConfigSettingParser::CreateConfigSettingPointer());
}

void SettingsManager::Stop() {}

ReportQueue_t* SettingsManager::ReportQueue() { return &m_reportQueue; }
ReportQueue_t* SettingsManager::GuiReportQueue(int) { return &m_reportQueue; }
ReportQueue_t* SettingsManager::GUIJobReportQueue(int) { return &m_reportQueue; }

bool SettingsManager::LoadFromDisk() { return true; }
bool SettingsManager::TriggerDiskWrite() { return true; }

// The two re-read files are loaded into the existing object under the lock, so lookups do not
// re-read at the same time, and pointers handed out earlier see the new contents too. A group that
// was replaced by another type of setting fails the cast and is returned without reading.
std::shared_ptr<ISettings> SettingsManager::Setting(unsigned int id)
{
    Poco::FastMutex::ScopedLock lock(m_lock);
    const auto group = m_groups.find(id);
    if (group == m_groups.end())
        return {};
    // A failed re-read keeps the previous contents.
    if (id == GroupId::CHQS) {
        if (auto file = std::dynamic_pointer_cast<HqsFileSetting>(group->second))
            file->reload();
    } else if (id == GroupId::CB2B) {
        if (auto file = std::dynamic_pointer_cast<FileSetting>(group->second))
            file->load();
    }
    return group->second;
}

void SettingsManager::SaveModuleSetting(unsigned int id, std::shared_ptr<ISettings> setting)
{
    store(id, std::move(setting));
}

// The group's text in Base64, or an empty string for an unknown id. Setting() has released the
// lock before the encoding starts.
std::string SettingsManager::toString(unsigned int id)
{
    const auto setting = Setting(id);
    return setting ? FastBase64::Encode(setting->toString()) : std::string();
}

// A reply that cannot be parsed leaves the stored group in place and returns an empty pointer, so
// the caller can tell a new state from a kept one.
std::shared_ptr<ISettings> SettingsManager::ParseMessage(unsigned int id, const std::string& text)
{
    if (text.empty())
        return {};
    if (id == GroupId::CSUS) {
        // This parser lives for one reply only, but works on the shared m_updateStatusSetting. The
        // parsers for the other two ids are members and last from one reply to the next.
        UpdateStatusSettingParser parser(m_updateStatusSetting, nullptr, nullptr);
        if (!parser.ParseSigUpdateStatus(text)) {
            m_logger.error(Poco::format("sigupdate update status parse error: %s", text));
            return {};
        }
        SaveModuleSetting(GroupId::CSUS, parser.SigUpdateStatus());
        return Setting(GroupId::CSUS);
    }
    if (id == GroupId::CSUP) {
        // The text carries the update account's and the proxy's passwords: never logged.
        if (!m_updateParser->ParseSigUpdateSetting(text)) {
            m_logger.error("signature update configuration parser error");
            return {};
        }
        // Stores the parser's client layer, which is separate from the server's values in SSUP.
        SaveModuleSetting(GroupId::CSUP, m_updateParser->LocalLayer());
        return Setting(GroupId::CSUP);
    }
    if (id == GroupId::CSCF) {
        // The text can carry the options password: never logged.
        if (!m_configParser->ParseConfig(text)) {
            m_logger.error("Stable Configuration parser error");
            return {};
        }
        SaveModuleSetting(GroupId::CSCF, m_configParser->LocalLayer());
        return Setting(GroupId::CSCF);
    }
    // A text meant for another group may hold a secret: only its size is logged.
    m_logger.error(Poco::format("can not parse the given message. type not included. %s",
                                Poco::format("(%?u bytes)", text.size())));
    return {};
}

} // namespace B2B
