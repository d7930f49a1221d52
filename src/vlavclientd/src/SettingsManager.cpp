/*
 * Keeps the daemon's settings groups in one map by id and mirrors some of them in base64 files.
 * Init fills the map with defaults, lets the offline files replace them and then starts a writer
 * thread, which saves those groups at every interval or as soon as writeEvent is set. ParseMessage
 * turns received text into a new object and passes it through SaveModuleSetting, which stores it
 * and may wake the writer. The map is guarded by groupLock, the GUI queues by a lock of their own.
 * Stop needs a finished Init and ends with a last write.
 */
#include "vlavclientd/SettingsManager.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/ClientSettingsGroups.h"
#include "vlavclientintf/FileSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/ProfileManager.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <fstream>

using namespace VELTRA;
namespace Groups = VELTRA::ClientSettingsGroups;

namespace {

// A path that cannot be examined counts as missing, so Init goes on instead of failing.
bool FileExists(const std::string& path)
{
    try {
        return Poco::File(path).exists();
    } catch (...) {
        return false;
    }
}

// How ParseMessage treats a group: which object receives the text, and the line logged
// when the text is refused. `showText` is false for texts that carry passwords.
struct ParseRule {
    unsigned int id;
    std::shared_ptr<ISettings> (*make)();
    const char* failure;
    bool showText;
};

// The rule table holds plain function pointers without parameters, hence this wrapper. The
// profile's name is left to the parsed text.
std::shared_ptr<ISettings> MakeSoaProfile() { return Groups::NewScanProfile(""); }

// An id without a row is not parsed; ParseMessage then only hands back the stored group. Each
// failure text needs exactly one %s, since it is used as a format string with one argument.
const ParseRule kParseRules[] = {
    {GroupId::CSOA, &MakeSoaProfile, "failed to parse SOA config %s", true},
    {GroupId::SSOA, &MakeSoaProfile, "failed to parse hqs SOA config error %s", true},
    {GroupId::CSOD, &MakeSoaProfile, "failed to parse SOD config error %s", true},
    {GroupId::CSCF, &Groups::NewClientConfiguration, "failed to parse stable config %s", false},
    {GroupId::SSCF, &Groups::NewClientConfiguration, "failed to parse hqs Stable config %s", false},
    {GroupId::CSUP, &Groups::NewUpdateSettings, "failed to parse signature update config %s", false},
    {GroupId::SSUP, &Groups::NewUpdateSettings, "failed to parse hqs signature update config %s", false},
    {GroupId::CSUS, &Groups::NewUpdateStatusList, "failed to parse signature update status %s", true},
    {GroupId::SSUS, &Groups::NewUpdateStatusList, "failed to parse hqs signature update status %s", true},
};

} // namespace

SettingsManagerRunnable::SettingsManagerRunnable(SettingsManager& manager, long intervalMilliseconds)
    : m_manager(manager), m_intervalMilliseconds(intervalMilliseconds)
{
}

void SettingsManagerRunnable::run()
{
    // Every pass writes, whether it was woken or timed out, so a change made directly on a group
    // object without a trigger still reaches the disk at a later pass.
    for (;;) {
        m_manager.WaitForWrite(m_intervalMilliseconds);
        // A stop that came during a write is followed by one more write, so whatever
        // changed before Stop is on disk when the thread ends.
        const bool last = !m_run;
        m_manager.WriteToDisk();
        if (last)
            break;
    }
}

// Line breaks are dropped, so base64 wrapped over lines comes back whole: "QUJD\nREVG" gives
// "QUJDREVG". A file that cannot be opened gives the same empty string as an empty one.
std::string load_string_from_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string result, line;
    while (std::getline(in, line))
        result += line;
    return result;
}

// The offline list drives loading, writing and OfflinePath alike. An id added here also needs a
// case in NewOfflineObject, or its file would be written but never loaded.
SettingsManager::SettingsManager(long writeIntervalMilliseconds)
    : m_hqsPath(Veltra::SystemPath("/etc/veltra/hqs.cfg")),
      m_avclientPath(Veltra::SystemPath("/etc/veltra/avclient.properties")),
      m_vlavIniPath(Veltra::SystemPath("/etc/veltra/vlav.ini")),
      m_systemInfoPath(Veltra::SystemPath("/etc/veltra/systeminfo.txt")),
      m_offlineFiles{{GroupId::CSCF, Veltra::SystemPath("/etc/veltra/offline-stable.cfg")},
                     {GroupId::CPUP, Veltra::SystemPath("/etc/veltra/offline-pgmupdate.cfg")},
                     {GroupId::CSUP, Veltra::SystemPath("/etc/veltra/offline-update.cfg")},
                     {GroupId::CSOA, Veltra::SystemPath("/etc/veltra/offline-soa.cfg")},
                     {GroupId::CSOD, Veltra::SystemPath("/etc/veltra/offline-sod.cfg")},
                     {GroupId::CSUS, Veltra::SystemPath("/etc/veltra/offline-machine.cfg")},
                     {GroupId::CPUS, Veltra::SystemPath("/etc/veltra/pgm-update-status.cfg")}},
      m_writeIntervalMilliseconds(writeIntervalMilliseconds),
      m_logger(Poco::Logger::get("AVClient.settingsmanager"))
{
}

// The writer thread works on this object, so it must be joined before the members go.
SettingsManager::~SettingsManager()
{
    if (writer && writerThread.isRunning())
        Stop();
}

// Only the pointer is replaced. Whoever still holds the former object keeps it alive but sees
// nothing of the new one.
void SettingsManager::store(unsigned int id, std::shared_ptr<ISettings> setting)
{
    Poco::FastMutex::ScopedLock lock(groupLock);
    groups[id] = std::move(setting);
}

void SettingsManager::Init()
{
    if (FileExists(m_avclientPath))
        store(GroupId::CAVC, std::make_shared<FileSetting>(m_avclientPath, false));
    if (FileExists(m_hqsPath))
        store(GroupId::CB2B, std::make_shared<FileSetting>(m_hqsPath, false));
    if (FileExists(m_vlavIniPath)) {
        store(GroupId::CSSR, std::make_shared<FileSetting>(m_vlavIniPath, true));
        ProfileManager::instance().reset(m_vlavIniPath);
    } else {
        // In this branch no CSSR group is stored, so Setting returns null for it; only the profile
        // manager gets the fallback file.
        try {
            const std::string fallback = Veltra::SystemPath("/var/log/veltra/vlav.ini");
            Poco::File(Poco::Path(fallback).parent()).createDirectories();
            Poco::File(fallback).createFile();
            ProfileManager::instance().reset(fallback);
        } catch (...) {
            // Without a scan-server configuration the profiles keep their defaults.
        }
    }
    if (FileExists(m_systemInfoPath))
        store(GroupId::CNET, std::make_shared<FileSetting>(m_systemInfoPath, true));

    // Defaults must be in place before LoadFromDisk, which replaces a group only when its file
    // yields a usable object.
    store(GroupId::CSUS, Groups::NewUpdateStatusList());
    store(GroupId::CPUS, Groups::NewUpdateStatus());
    store(GroupId::CSOA, Groups::NewScanProfile("SOA"));
    store(GroupId::CSOD, Groups::NewScanProfile("SOD"));
    store(GroupId::CSMB, Groups::NewScanProfile("SMB"));
    store(GroupId::CSUP, Groups::NewUpdateSettings());
    store(GroupId::CPUP, Groups::NewUpdateSettings());
    store(GroupId::CSCF, Groups::NewClientConfiguration());

    // These values are not merged with a loaded file: if offline-soa.cfg parses, its object takes
    // the whole place of this one, including the 300 under key 13.
    if (auto soa = Setting(GroupId::CSOA)) {
        soa->setString(ScanProfileSettingKeys.at(0), "SOA");
        soa->setUInt32(ScanProfileSettingKeys.at(14), 0);
        soa->setUInt32(ScanProfileSettingKeys.at(13), 300);
    }
    if (auto config = Setting(GroupId::CSCF)) {
        config->setBool(PermissionSettingKeys.at(0), true);
        config->setBool(PermissionSettingKeys.at(2), true);
    }
    store(GroupId::CSTA, Groups::NewClientStatus());

    LoadFromDisk();

    // These groups have no offline file, so what ParseMessage stored in them does not outlast a
    // restart.
    store(GroupId::SSOA, Groups::NewScanProfile("SOA"));
    store(GroupId::SSCF, Groups::NewClientConfiguration());
    store(GroupId::SSUP, Groups::NewUpdateSettings());
    store(GroupId::SSUS, Groups::NewUpdateStatusList());

    // Started last, because a pass before LoadFromDisk could overwrite the saved files with the
    // defaults.
    writer = std::make_unique<SettingsManagerRunnable>(*this, m_writeIntervalMilliseconds);
    writerThread.setName("SettingsWriter");
    writerThread.start(*writer);
}

void SettingsManager::Stop()
{
    if (!writer)
        return;
    // Cancel comes before the event. In the other order the thread could wake, find itself still
    // running, write and then wait another full interval while join blocks.
    writer->cancel();
    writeEvent.set();
    if (writerThread.isRunning())
        writerThread.join();
}

void SettingsManager::WaitForWrite(long milliseconds) { writeEvent.tryWait(milliseconds); }

ReportQueue_t* SettingsManager::ReportQueue() { return &reportQueue; }

// The queue is created at the first request for a uid. The map owns it through a unique_ptr, so
// its address stays the same as the map grows. The lock covers the lookup, not the use of the
// queue.
ReportQueue_t* SettingsManager::GuiReportQueue(int uid)
{
    std::lock_guard<std::mutex> lock(m_guiQueueLock);
    auto& queue = guiReportQueues[uid];
    if (!queue)
        queue = std::make_unique<ReportQueue_t>();
    return queue.get();
}

ReportQueue_t* SettingsManager::GUIJobReportQueue(int uid)
{
    std::lock_guard<std::mutex> lock(m_guiQueueLock);
    auto& queue = guiJobReportQueues[uid];
    if (!queue)
        queue = std::make_unique<ReportQueue_t>();
    return queue.get();
}

// The kind must match what Init and ParseMessage store for the id, because the file holds that
// kind's toString text. Null makes LoadFromDisk pass over the file.
std::shared_ptr<ISettings> SettingsManager::NewOfflineObject(unsigned int id)
{
    switch (id) {
    case GroupId::CSCF:
        return Groups::NewClientConfiguration();
    case GroupId::CPUP:
    case GroupId::CSUP:
        return Groups::NewUpdateSettings();
    case GroupId::CSOA:
    case GroupId::CSOD:
        return std::make_shared<MapSetting>(ScanProfileSettingKeys);
    case GroupId::CSUS:
        return std::make_shared<RepeatedSetting>(UpdateStatusSettingKeys);
    case GroupId::CPUS:
        return std::make_shared<MapSetting>(UpdateStatusSettingKeys);
    default:
        return {};
    }
}

// A file that is missing, empty or decodes to nothing leaves the default in place without an error
// line. Parsing goes into a fresh object, so a refused text cannot leave a stored group half
// changed.
bool SettingsManager::LoadFromDisk()
{
    for (const auto& file : m_offlineFiles) {
        const std::string content = load_string_from_file(file.path);
        if (content.empty())
            continue;
        const bool stable = file.id == GroupId::CSCF;
        if (stable)
            m_logger.information(Poco::format("load stable configureation from %s", file.path));
        const std::string text = FastBase64::Decode(content);
        if (text.empty())
            continue;
        auto object = NewOfflineObject(file.id);
        if (object && object->fromString(text))
            store(file.id, object);
        else if (stable)
            m_logger.error(Poco::format("failed to load stable configuration from %s", file.path));
    }
    return true;
}

void SettingsManager::WriteToDisk()
{
    for (const auto& file : m_offlineFiles) {
        auto group = Setting(file.id);
        if (!group)
            continue;
        // The try block sits inside the loop so that one file that cannot be written does not keep
        // the later ones from being saved.
        try {
            // Skipped silently on failure; the next pass tries again.
            WriteFileAtomically(file.path, FastBase64::Encode(group->toString()));
        } catch (...) {
        }
    }
}

std::string SettingsManager::OfflinePath(unsigned int id) const
{
    for (const auto& file : m_offlineFiles)
        if (file.id == id)
            return file.path;
    return {};
}

// Returns before anything is written; true means the writer was signalled, not that the data is on
// disk. Several triggers before it wakes lead to one pass.
bool SettingsManager::TriggerDiskWrite()
{
    writeEvent.set();
    return true;
}

// Returns the stored object itself, not a copy, so changes made through it are seen by other
// holders and by the writer. An unknown id gives null.
std::shared_ptr<ISettings> SettingsManager::Setting(unsigned int id)
{
    std::shared_ptr<ISettings> found;
    {
        Poco::FastMutex::ScopedLock lock(groupLock);
        auto it = groups.find(id);
        if (it == groups.end() || !it->second)
            return {};
        found = it->second;
    }
    // The file is read with groupLock released, so slow disk access does not hold up other groups.
    if (id == GroupId::CAVC) {
        // Readers of the daemon configuration always see the file as it is now.
        if (auto file = std::dynamic_pointer_cast<FileSetting>(found))
            file->load();
    }
    // Looked up again because the group may have been replaced while the lock was free.
    Poco::FastMutex::ScopedLock lock(groupLock);
    auto it = groups.find(id);
    return it == groups.end() ? std::shared_ptr<ISettings>() : it->second;
}

void SettingsManager::SaveModuleSetting(unsigned int id, std::shared_ptr<ISettings> setting)
{
    store(id, std::move(setting));
    // The ids listed here are saved at once; CPUS, which also has an offline file, waits for the
    // next pass.
    switch (id) {
    case GroupId::CSOA:
    case GroupId::CSOD:
    case GroupId::CSCF:
    case GroupId::CPUP:
    case GroupId::CSUP:
    case GroupId::CSUS:
        TriggerDiskWrite();
        break;
    default:
        break;
    }
}

std::string SettingsManager::toString(unsigned int id)
{
    auto group = Setting(id);
    if (!group)
        return {};
    return FastBase64::Encode(group->toString());
}

// Null means that the text was empty or refused, and the stored group is then unchanged. An id
// without a rule returns its current group with the text ignored, so a non-null result alone does
// not prove that the text was taken.
std::shared_ptr<ISettings> SettingsManager::ParseMessage(unsigned int id, const std::string& text)
{
    if (text.empty())
        return {};
    for (const auto& rule : kParseRules) {
        if (rule.id != id)
            continue;
        // The text replaces the group's layer as a whole: a fresh object takes it.
        const std::string decoded = FastBase64::Decode(text);
        auto object = rule.make();
        if (!decoded.empty() && object->fromString(decoded)) {
            SaveModuleSetting(id, object);
            return Setting(id);
        }
        // The text is logged as received, still in base64. For a group with showText false the %s
        // becomes empty: a refused CSUP text logs just "failed to parse signature update config ".
        m_logger.error(Poco::format(std::string(rule.failure), rule.showText ? text : std::string()));
        return {};
    }
    // The %?d form accepts any integer type; plain %d expects an int, and id is unsigned.
    m_logger.error(Poco::format("Unknown module ID: %?d", id));
    return Setting(id);
}
