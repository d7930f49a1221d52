/*
 * Holds the daemon's settings as groups in a map by id, guarded by groupLock, and keeps some of
 * them on disk. Init stores defaults, lays the saved files over them, builds the parsers on the
 * result and then starts the writer thread. A text that arrives later goes through ParseMessage,
 * which parses it, stores the resulting layer and, for most saved groups, wakes the writer. The
 * writer saves the groups of m_offlineFiles as Base64 text, at intervals and when woken, and once
 * more on Stop.
 */
#include "vlavclientd/SettingsManager.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientintf/UpdateStatusSettingParser.h"
#include "vlavclientintf/FileSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavclientintf/RepeatedSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/LogText.h"
#include "vlavcommon/ProfileManager.h"
#include "vlutil/SystemPath.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

using namespace VELTRA;

namespace {

// A path that cannot be examined, for instance for lack of permission, counts as absent.
bool FileExists(const std::string& path)
{
    try {
        return Poco::File(path).exists();
    } catch (...) {
        return false;
    }
}

} // namespace

SettingsManagerRunnable::SettingsManagerRunnable(SettingsManager& manager, long intervalMilliseconds,
                                                 long retryMilliseconds)
    : m_manager(manager), m_intervalMilliseconds(intervalMilliseconds), m_retryMilliseconds(retryMilliseconds)
{
}

// Writes after each wait, whether it ended by time or by writeEvent. A pass that left a file
// unwritten makes the next wait use the retry interval; a complete pass returns to the normal one.
void SettingsManagerRunnable::run()
{
    bool written = true;
    for (;;) {
        m_manager.WaitForWrite(written ? m_intervalMilliseconds : m_retryMilliseconds);
        // A stop that came during a write is followed by one more write, so whatever
        // changed before Stop is on disk when the thread ends.
        const bool last = !m_run;
        written = m_manager.WriteToDisk();
        if (last)
            break;
    }
}

// Joins the lines without their line feeds, so Base64 text broken into lines decodes as one piece:
// "QUJD\nREVG\n" becomes "QUJDREVG". A file that cannot be opened gives the same empty string as
// an empty file.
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

SettingsManager::SettingsManager(long writeIntervalMilliseconds, long retryIntervalMilliseconds)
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
      m_retryIntervalMilliseconds(retryIntervalMilliseconds),
      configSetting(std::make_shared<ConfigSetting>()),
      soaProfileSetting(std::make_shared<ScanProfileSetting>("SOA")),
      sodProfileSetting(std::make_shared<ScanProfileSetting>("SOD")),
      updateSetting(std::make_shared<UpdateSetting>()),
      localStatusSetting(std::make_shared<UpdateStatusSetting>()),
      hqsStatusSetting(std::make_shared<UpdateStatusSetting>()),
      m_logger(Poco::Logger::get("AVClient.settingsmanager"))
{
}

SettingsManager::~SettingsManager()
{
    // The writer works through a reference to this manager, so its thread must end before the
    // members go.
    if (writer && writerThread.isRunning())
        Stop();
}

// Replaces the pointer, not the object behind it: whoever fetched the group earlier keeps the old
// object until he asks again.
void SettingsManager::store(unsigned int id, std::shared_ptr<ISettings> setting)
{
    Poco::FastMutex::ScopedLock lock(groupLock);
    groups[id] = std::move(setting);
}

// The order matters: defaults first, then the saved files, then the parsers, which take the groups
// as they are at that moment, and the writer last.
void SettingsManager::Init()
{
    // A configuration file that does not exist leaves its group out, and Setting then returns null
    // for that id.
    if (FileExists(m_avclientPath))
        store(GroupId::CAVC, std::make_shared<FileSetting>(m_avclientPath, false));
    if (FileExists(m_hqsPath))
        store(GroupId::CB2B, std::make_shared<FileSetting>(m_hqsPath, false));
    if (FileExists(m_vlavIniPath)) {
        store(GroupId::CSSR, std::make_shared<FileSetting>(m_vlavIniPath, true));
        ProfileManager::instance().reset(m_vlavIniPath);
    } else {
        // Only the profile manager gets the fallback file; no CSSR group is stored in this case.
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

    // These defaults stay in force for each group whose saved file is missing or refused.
    store(GroupId::CSUS, UpdateStatusSettingParser::CreateUpdateStatusSettingPtr());
    store(GroupId::CPUS, std::make_shared<MapSetting>(UpdateStatusSettingKeys));
    store(GroupId::CSOA, ScanProfileSettingParser::CreateScanProfileSettingPointer("SOA"));
    store(GroupId::CSOD, ScanProfileSettingParser::CreateScanProfileSettingPointer("SOD"));
    store(GroupId::CSMB, ScanProfileSettingParser::CreateScanProfileSettingPointer("SMB"));
    store(GroupId::CSUP, UpdateSettingParser::CreateUpdateSettingPtr());
    store(GroupId::CPUP, UpdateSettingParser::CreateUpdateSettingPtr());
    store(GroupId::CSCF, ConfigSettingParser::CreateConfigSettingPointer());

    // Set before LoadFromDisk, which replaces the whole object: a saved profile takes the place of
    // these values too.
    if (auto soa = Setting(GroupId::CSOA)) {
        soa->setString(ScanProfileSettingKeys.at(0), "SOA");
        soa->setUInt32(ScanProfileSettingKeys.at(14), 0);
        soa->setUInt32(ScanProfileSettingKeys.at(13), 300);
    }
    if (auto config = Setting(GroupId::CSCF)) {
        config->setBool(PermissionSettingKeys.at(0), true);
        config->setBool(PermissionSettingKeys.at(2), true);
    }
    // Has no entry in m_offlineFiles, so it starts anew with each run of the daemon.
    store(GroupId::CSTA, std::make_shared<MapSetting>(StatusKeys));

    // Must come before the parsers are made, as they are given the stored pointers and would
    // otherwise work on the defaults that loading has just replaced.
    LoadFromDisk();

    // The management server's layers start empty in the parsers; each parser makes its
    // own the first time a management-server text arrives.
    configParser = std::make_unique<ConfigSettingParser>(configSetting, stored(GroupId::SSCF), stored(GroupId::CSCF));
    soaParser = std::make_unique<ScanProfileSettingParser>(configSetting, soaProfileSetting, stored(GroupId::SSOA),
                                                           stored(GroupId::CSOA));
    updateParser = std::make_unique<UpdateSettingParser>(configSetting, updateSetting, stored(GroupId::SSUP),
                                                         stored(GroupId::CSUP));

    // Stored only now, so that stored() gave the parsers above null for these ids. Until a
    // management-server text arrives, readers of these groups get these objects instead of null.
    store(GroupId::SSOA, ScanProfileSettingParser::CreateScanProfileSettingPointer("SOA"));
    store(GroupId::SSCF, ConfigSettingParser::CreateConfigSettingPointer());
    store(GroupId::SSUP, UpdateSettingParser::CreateUpdateSettingPtr());
    store(GroupId::SSUS, UpdateStatusSettingParser::CreateUpdateStatusSettingPtr());

    writer = std::make_unique<SettingsManagerRunnable>(*this, m_writeIntervalMilliseconds,
                                                       m_retryIntervalMilliseconds);
    writerThread.setName("SettingsWriter");
    // Started last: a write before LoadFromDisk had run would replace the saved settings with the
    // defaults.
    writerThread.start(*writer);
}

// Returns after the writer's last pass. Does nothing if Init has not made a writer.
void SettingsManager::Stop()
{
    if (!writer)
        return;
    // Cancel comes before the event. The other way round, the thread could wake, find itself still
    // running and wait a whole interval more while this call is joining it.
    writer->cancel();
    writeEvent.set();
    if (writerThread.isRunning())
        writerThread.join();
}

// The result is dropped because the writer writes in either case, on a timeout as on a wake-up.
void SettingsManager::WaitForWrite(long milliseconds) { writeEvent.tryWait(milliseconds); }

ReportQueue_t* SettingsManager::ReportQueue() { return &reportQueue; }

// The queue is made on the first request for a user and stays owned by the manager; callers must
// not delete it. m_guiQueueLock covers the lookup, not what callers do with the queue.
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

// Gives LoadFromDisk a fresh object to read into, so a text that fails halfway does not touch the
// group already stored. An id without a case gives null, and its file is skipped.
std::shared_ptr<ISettings> SettingsManager::NewOfflineObject(unsigned int id)
{
    switch (id) {
    case GroupId::CSCF:
        return ConfigSettingParser::CreateConfigSettingPointer();
    case GroupId::CPUP:
    case GroupId::CSUP:
        return UpdateSettingParser::CreateUpdateSettingPtr();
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

bool SettingsManager::LoadFromDisk()
{
    for (const auto& file : m_offlineFiles) {
        const std::string content = load_string_from_file(file.path);
        // Missing, empty and undecodable files are passed over, leaving the group as Init made it.
        // Only the CSCF file is mentioned in the log.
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

// Saves every group of the table in each pass, changed or not. One failure does not stop the rest,
// but makes the result false, which brings the retry interval into use.
bool SettingsManager::WriteToDisk()
{
    bool all = true;
    for (const auto& file : m_offlineFiles) {
        auto group = Setting(file.id);
        // A group that does not exist is no failure.
        if (!group)
            continue;
        bool written = false;
        int error = 0;
        try {
            written = WriteFileAtomically(file.path, FastBase64::Encode(group->toString()));
            // Taken at once, before another call can change errno, and used only if the write
            // failed. After an exception it stays 0 and the log says "unknown error".
            error = errno;
        } catch (...) {
        }
        // The file keeps its previous content (it is replaced whole or not at all); the
        // group keeps the change in memory until a later pass writes it.
        const auto failed = std::find(m_unwritten.begin(), m_unwritten.end(), file.id);
        if (!written) {
            all = false;
            if (failed == m_unwritten.end()) {
                m_unwritten.push_back(file.id);
                m_logger.error(Poco::format("cannot write %s (%s): the settings are kept in memory and written "
                                            "again in %ld ms",
                                            file.path, std::string(error ? std::strerror(error) : "unknown error"),
                                            m_retryIntervalMilliseconds));
            }
        } else if (failed != m_unwritten.end()) {
            m_unwritten.erase(failed);
            m_logger.information(Poco::format("%s written again", file.path));
        }
    }
    return all;
}

// Empty for a group that is not kept on disk.
std::string SettingsManager::OfflinePath(unsigned int id) const
{
    for (const auto& file : m_offlineFiles)
        if (file.id == id)
            return file.path;
    return {};
}

// Only wakes the writer; the write itself happens later on its thread, so true does not mean that
// the file is up to date.
bool SettingsManager::TriggerDiskWrite()
{
    writeEvent.set();
    return true;
}

// Returns the current group, or null if there is none. The object is shared with the map, not a
// copy.
std::shared_ptr<ISettings> SettingsManager::Setting(unsigned int id)
{
    std::shared_ptr<ISettings> found;
    {
        // The lock is released before the file is read below, so a slow disk does not hold up
        // users of other groups.
        Poco::FastMutex::ScopedLock lock(groupLock);
        auto it = groups.find(id);
        if (it == groups.end() || !it->second)
            return {};
        found = it->second;
    }
    if (id == GroupId::CAVC) {
        // Readers of the daemon configuration always see the file as it is now.
        if (auto file = std::dynamic_pointer_cast<FileSetting>(found))
            file->load();
    }
    // Looked up again because another thread may have replaced the group while the lock was free.
    Poco::FastMutex::ScopedLock lock(groupLock);
    auto it = groups.find(id);
    return it == groups.end() ? std::shared_ptr<ISettings>() : it->second;
}

void SettingsManager::SaveModuleSetting(unsigned int id, std::shared_ptr<ISettings> setting)
{
    // Stored before the writer is woken, so the pass that follows already sees the new group.
    store(id, std::move(setting));
    // CPUS is saved too but does not wake the writer; it goes out with the next pass. The
    // management server's groups are not in m_offlineFiles and stay in memory.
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

// The same Base64 form as in the saved files; empty if the group does not exist.
std::string SettingsManager::toString(unsigned int id)
{
    auto group = Setting(id);
    if (!group)
        return {};
    return FastBase64::Encode(group->toString());
}

// Unlike Setting, this does not reload the daemon configuration from its file. Init and parse use
// it to hand the present layers to the parsers.
std::shared_ptr<ISettings> SettingsManager::stored(unsigned int id)
{
    Poco::FastMutex::ScopedLock lock(groupLock);
    auto it = groups.find(id);
    return it == groups.end() ? std::shared_ptr<ISettings>() : it->second;
}

// Turns a text into the layer to store for this id, without storing it. Null with known set means
// the text was refused; known is cleared only for an id that has no case here.
std::shared_ptr<ISettings> SettingsManager::parse(unsigned int id, const std::string& text, bool& known)
{
    // Texts come from peers, may be large and may carry passwords: failure lines give
    // the size of a refused text, or leave it out where the text carries passwords.
    const std::string none;
    known = true;
    // The parsers and the value objects they fill are shared by all callers, so one text is parsed
    // at a time.
    std::lock_guard<std::mutex> lock(m_parseLock);
    switch (id) {
    case GroupId::CSOA:
        // Before Init there is no parser, and the text is refused like one that does not parse.
        if (soaParser && soaParser->ParseConfig(ScanProfileSettingParser::ProfileTypeLocal, text))
            return soaParser->SettingsPointer(ScanProfileSettingParser::ProfileTypeLocal);
        m_logger.error(Poco::format("failed to parse SOA config %s", LogText::Size(text)));
        return {};
    case GroupId::SSOA:
        if (soaParser && soaParser->ParseConfig(ScanProfileSettingParser::ProfileTypeHQS, text))
            return soaParser->SettingsPointer(ScanProfileSettingParser::ProfileTypeHQS);
        m_logger.error(Poco::format("failed to parse hqs SOA config error %s", LogText::Size(text)));
        return {};
    case GroupId::CSOD: {
        // No parser is kept for this profile: each text gets its own, given the layer stored at
        // the moment and no management-server layer. The value object is the shared one.
        ScanProfileSettingParser parser(configSetting, sodProfileSetting, nullptr, stored(GroupId::CSOD));
        if (parser.ParseConfig(ScanProfileSettingParser::ProfileTypeLocal, text))
            return parser.SettingsPointer(ScanProfileSettingParser::ProfileTypeLocal);
        m_logger.error(Poco::format("failed to parse SOD config error %s", LogText::Size(text)));
        return {};
    }
    case GroupId::CSCF:
        if (configParser && configParser->ParseConfig(text))
            return configParser->LocalLayer();
        m_logger.error(Poco::format("failed to parse stable config %s", none));
        return {};
    case GroupId::SSCF:
        if (configParser && configParser->ParseHQSConfig(text))
            return configParser->ServerLayer();
        m_logger.error(Poco::format("failed to parse hqs Stable config %s", none));
        return {};
    case GroupId::CSUP:
        if (updateParser && updateParser->ParseSigUpdateSetting(text))
            return updateParser->LocalLayer();
        m_logger.error(Poco::format("failed to parse signature update config %s", none));
        return {};
    case GroupId::SSUP:
        if (updateParser && updateParser->ParseHQSSigUpdateSetting(text))
            return updateParser->ServerLayer();
        m_logger.error(Poco::format("failed to parse hqs signature update config %s", none));
        return {};
    case GroupId::CPUP: {
        // The program-update settings have the signature update's form but only a local
        // layer and no reader of a value object: the program-update module reads the
        // stored group itself.
        UpdateSettingParser parser(nullptr, std::make_shared<UpdateSetting>(), nullptr, stored(GroupId::CPUP));
        if (parser.ParseSigUpdateSetting(text))
            return parser.LocalLayer();
        m_logger.error(Poco::format("failed to parse program update config %s", none));
        return {};
    }
    case GroupId::CSUS:
    case GroupId::SSUS: {
        const bool local = id == GroupId::CSUS;
        // Local and management-server status go to separate value objects, so neither overwrites
        // the other. The stored group is not handed to this parser, unlike those for CSOD and
        // CPUP.
        UpdateStatusSettingParser parser(local ? localStatusSetting : hqsStatusSetting, nullptr, nullptr);
        if (parser.ParseSigUpdateStatus(text))
            return parser.SigUpdateStatus();
        m_logger.error(Poco::format(local ? "failed to parse signature update status %s"
                                          : "failed to parse hqs signature update status %s",
                                    LogText::Size(text)));
        return {};
    }
    default:
        known = false;
        return {};
    }
}

// The entry point for a settings text. An accepted text is stored and the group now in force
// returned; an empty or refused one gives null and stores nothing. A CSCF text, for example,
// passes through configParser, replaces the CSCF group and wakes the writer.
std::shared_ptr<ISettings> SettingsManager::ParseMessage(unsigned int id, const std::string& text)
{
    if (text.empty())
        return {};
    bool known = false;
    auto layer = parse(id, text, known);
    if (!known) {
        m_logger.error(Poco::format("Unknown module ID: %?d", id));
        // An id without a parser still gets its present group, which may be null; the text is
        // dropped.
        return Setting(id);
    }
    if (!layer)
        return {};
    SaveModuleSetting(id, layer);
    return Setting(id);
}
