#include "vlavserver/EngineManager.h"

#include "vlavserver/ServerScanCache.h"

#include "scancache/CacheKey.h"
#include "vlavclientintf/VLDateTimeParser.h"
#include "vlavcommon/InfoMap.h"
#include "vlavcommon/ProfileManager.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Manifest.h>
#include <Poco/SingletonHolder.h>

#include <algorithm>

namespace VELTRA {

namespace {

// Sets the busy flag for its lifetime.
class BusyScope {
public:
    explicit BusyScope(std::atomic<bool>& flag) : m_flag(flag) { m_flag.store(true); }
    ~BusyScope() { m_flag.store(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::atomic<bool>& m_flag;
};

bool usesSection(const Poco::SharedPtr<ScanProfile>& profile, ScanProfile::EngineSection section)
{
    const auto used = profile->usedEngine();
    return used == ScanProfile::all || used == section;
}

} // namespace

EngineManager& EngineManager::instance()
{
    static Poco::SingletonHolder<EngineManager> holder;
    return *holder.get();
}

EngineManager::EngineManager()
    : m_managerLog(Poco::Logger::get("vlavserver.EngineManager")),
      m_engineLog(Poco::Logger::get("vlavserver.scanEngine.EngineManager"))
{
}

EngineManager::~EngineManager()
{
    // Engines go before the loaders that unload their libraries.
    m_engines.clear();
    m_loaders.clear();
}

void EngineManager::buildFilterList(const ProfilePtr& profile)
{
    auto list = std::make_shared<ObjectFilterList>();
    list->construct(profile, ScanProfile::EngineA);
    m_filters[profile] = list;
}

void EngineManager::loadSection(Section section, const ProfilePtr& defaultProfile)
{
    const std::string sectionName = ScanProfile::sectionToString(section);
    m_engineLog.notice(Poco::format("Loading plugin for section: %s", sectionName));
    const std::string path = defaultProfile->libraryPath(section);
    if (path.empty()) {
        m_engineLog.information(Poco::format("Section %s does not contain a library path. Skipping.", sectionName));
        return;
    }
    auto loader = std::make_unique<Loader>();
    Poco::SharedPtr<AScanEngine> engine;
    try {
        loader->loadLibrary(path);
        const auto* manifest = loader->findManifest(path);
        // Each plug-in lists exactly one engine class; anything else is not a plug-in
        // this manager can drive.
        if (!manifest || manifest->size() != 1)
            throw Poco::LibraryLoadException("the manifest does not list exactly one engine class", path);
        m_engineLog.information(Poco::format("Plugin: %s", path));
        engine = manifest->begin()->create();
    } catch (const Poco::LibraryLoadException& e) {
        m_managerLog.error(Poco::format("Could not load engine library \"%s\": %s", path, e.displayText()));
        m_engineLog.critical(Poco::format("Could not load engine library \"%s\": %s", path, e.displayText()));
        return;
    }
    m_engines[section] = engine;
    m_loaders[section] = std::move(loader);
}

bool EngineManager::initEngines(Section section)
{
    try {
        if (!ServerScanCache::get().ClearOld())
            m_managerLog.error("Clearing the scan cache failed.");
    } catch (const Poco::NotFoundException&) {
        m_managerLog.notice("The scan cache is not available. Skipping cache clearing.");
        m_engineLog.critical("Scan cache is not available!");
    }

    BusyScope busy(m_busy);
    Poco::ScopedWriteRWLock lock(m_tableLock);

    ProfileManager& profiles = ProfileManager::instance();
    ProfilePtr defaultProfile = profiles.defaultProfile();
    if (defaultProfile.isNull())
        throw Poco::NullPointerException("no default profile");

    std::vector<Section> chosen;
    if (section == ScanProfile::EngineA || section == ScanProfile::EngineB)
        chosen.push_back(section);
    else if (section == ScanProfile::all)
        chosen = defaultProfile->engines();

    for (const Section each : chosen) {
        if (m_engines.count(each) == 0)
            loadSection(each, defaultProfile);
    }
    m_engineLog.notice(Poco::format("Engines loaded: %?u", m_engines.size()));

    bool result = true;
    {
        Poco::FastMutex::ScopedLock filterLock(m_filterLock);
        for (const auto& profileName : profiles.profiles()) {
            if (ProfilePtr profile = profiles.profile(profileName))
                buildFilterList(profile);
        }
        auto found = m_filters.find(defaultProfile);
        if (found != m_filters.end() && !found->second)
            m_managerLog.warning("Unexpected null profile pointer, re-creating it.");
        buildFilterList(defaultProfile);

        for (const Section each : chosen) {
            auto engine = m_engines.find(each);
            if (engine == m_engines.end() || engine->second->isInitialized())
                continue;
            if (engine->second->initCore(each)) {
                if (std::find(m_initialized.begin(), m_initialized.end(), each) == m_initialized.end())
                    m_initialized.push_back(each);
            } else {
                result = false;
            }
        }
    }
    m_engineLog.notice(Poco::format("Engines successfully initialized: %?d", static_cast<int>(m_initialized.size())));

    if (m_engines.empty()) {
        m_managerLog.error("No scan engines could found or successfully loaded!");
        return false;
    }
    if (defaultProfile->createTimeStamp()) {
        m_preObject.add(PreObject::TimeStamp);
        m_preObject.setTimeStampFormat(defaultProfile->timeStampFormat());
    }
    if (defaultProfile->createMD5Sum())
        m_preObject.add(PreObject::MD5Sum);
    return result;
}

bool EngineManager::stopEngines(Section section)
{
    BusyScope busy(m_busy);
    Poco::ScopedWriteRWLock lock(m_tableLock);
    for (const Section each : ScanProfile::sectionToList(section)) {
        auto engine = m_engines.find(each);
        if (engine == m_engines.end())
            continue;
        m_initialized.remove(each);
        if (engine->second->isInitialized())
            engine->second->uninitCore();
        m_engines.erase(engine);
        m_loaders.erase(each);
        m_managerLog.information(Poco::format("Engine stopped: %s", ScanProfile::sectionToString(each)));
    }
    return true;
}

bool EngineManager::restartEngines(const std::string& profileFile)
{
    stopEngines(ScanProfile::all);
    ProfileManager& profiles = ProfileManager::instance();
    for (const auto& profileName : profiles.profiles())
        slot_profileChanged(profiles.profile(profileName), true);
    profiles.reset(profileFile);
    return initEngines(ScanProfile::all);
}

void EngineManager::slot_profileChanged(ProfilePtr profile, bool removed)
{
    {
        Poco::ScopedReadRWLock lock(m_tableLock);
        for (auto& [section, engine] : m_engines)
            engine->resetProfileHandles(profile);
    }
    Poco::FastMutex::ScopedLock filterLock(m_filterLock);
    auto found = m_filters.find(profile);
    if (found != m_filters.end()) {
        if (removed) {
            m_filters.erase(found);
            return;
        }
        if (!found->second)
            m_managerLog.warning("Unexpected null profile pointer, re-creating it.");
        buildFilterList(profile);
    } else if (!removed) {
        buildFilterList(profile);
    }
}

bool EngineManager::updateEngines(Section section)
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    Poco::FastMutex::ScopedLock update(m_updateMutex);
    auto engine = m_engines.find(section);
    if ((section == ScanProfile::EngineA || section == ScanProfile::EngineB) && engine != m_engines.end() &&
        engine->second->isInitialized())
        return engine->second->updateCore();
    m_managerLog.error(Poco::format("Failed to load engine with ID %?d", static_cast<int>(section)));
    return false;
}

std::size_t EngineManager::EngineWrapperCount()
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    return m_engines.size();
}

std::list<EngineManager::Section> EngineManager::initializedEngines()
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    return m_initialized;
}

bool EngineManager::ready()
{
    return !busy() && !initializedEngines().empty();
}

std::time_t EngineManager::lastSigUpdate(Section section)
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    for (const Section each : ScanProfile::sectionToList(section)) {
        auto engine = m_engines.find(each);
        if (engine == m_engines.end() || !engine->second->isInitialized())
            continue;
        InfoMap info = engine->second->coreInfo();
        const std::string value = info.count("LastUpdate") ? info.at("LastUpdate") : std::string();
        if (value.empty())
            return 0;
        const Poco::DateTime moment = VLDateTimeParser(Poco::DateTimeFormat::ISO8601_FORMAT).parse(value);
        return moment.timestamp().epochTime();
    }
    return 0;
}

void EngineManager::scanFilePreCheck(ObjectPtr& object, const ProfilePtr& profile)
{
    std::shared_ptr<ObjectFilterList> list;
    {
        Poco::FastMutex::ScopedLock filterLock(m_filterLock);
        auto found = m_filters.find(profile);
        if (found == m_filters.end()) {
            buildFilterList(profile);
            found = m_filters.find(profile);
        }
        list = found->second;
    }
    if (!list) {
        m_managerLog.error("Profile pointer was null! File check won't be executed!");
        return;
    }
    auto passed = list->hasPassed(object->filePath());
    if (!passed)
        object->setState(ObjectContainer::ScanResult::SKIP);
    else
        object->setFileLength(passed->size());
}

void EngineManager::settleUnscanned(ObjectPtr& object, const ProfilePtr& profile, int scanned)
{
    if (scanned > 0)
        return;
    // A file no engine looked at is never answered clean: SKIP when the profile asks
    // for no engine that is loaded, ERROR when the engines it asks for failed or are
    // not up.
    bool askedLoaded = false;
    for (const auto& [section, engine] : m_engines)
        askedLoaded = askedLoaded || usesSection(profile, section);
    object->setState(askedLoaded ? ObjectContainer::ScanResult::ERROR : ObjectContainer::ScanResult::SKIP);
}

void EngineManager::scanFile(ObjectPtr& object, const ProfilePtr& profile, ScanType type, CacheKey& key)
{
    if (!object || profile.isNull())
        return;
    Poco::ScopedReadRWLock lock(m_tableLock);
    m_engineLog.notice(Poco::format("Scanning file \"%s\".", object->filePath()));
    m_preObject.perform(object);
    int scanned = 0;
    std::size_t failures = 0;
    for (const Section section : m_initialized) {
        if (!usesSection(profile, section))
            continue;
        auto found = m_engines.find(section);
        if (found == m_engines.end() || !found->second->isInitialized())
            continue;
        Poco::SharedPtr<AScanEngine> engine = found->second;
        try {
            if (type == ScanFilePath)
                engine->scanFilePath(object, profile);
            else
                engine->scanFileLocalIO(object, profile, key);
            m_engineLog.notice(Poco::format("Scanned file (%s) \"%s\"", engine->name(), object->filePath()));
            ++scanned;
        } catch (...) {
            const std::string text = Poco::format("Scanning of file \"%s\" failed with an unknown exception (%s).",
                                                  object->filePath(), engine->name());
            m_managerLog.error(text);
            m_engineLog.critical(text);
            if (++failures >= m_initialized.size())
                object->setState(ObjectContainer::ScanResult::ERROR);
        }
        if (object->state() == ObjectContainer::ScanResult::INFECTED && profile->stopOnFound())
            return;
        AScanEngine::resumeSODArchiveScan();
    }
    settleUnscanned(object, profile, scanned);
}

void EngineManager::scanFileNetworkIO(ObjectPtr object, const ProfilePtr& profile, std::shared_ptr<Socket> connection,
                                      CacheKey& key)
{
    if (!object || profile.isNull())
        return;
    Poco::ScopedReadRWLock lock(m_tableLock);
    m_preObject.perform(object);
    int scanned = 0;
    for (const Section section : m_initialized) {
        if (!usesSection(profile, section))
            continue;
        try {
            auto found = m_engines.find(section);
            if (found == m_engines.end())
                throw Poco::NotFoundException("engine", ScanProfile::sectionToString(section));
            found->second->scanFileNetworkIO(object, profile, connection, key);
            ++scanned;
        } catch (...) {
            m_managerLog.error("FileIO scan failed with an unknown exception.");
            break;
        }
        if (object->state() == ObjectContainer::ScanResult::INFECTED && profile->stopOnFound())
            break;
        AScanEngine::resumeSODArchiveScan();
    }
    settleUnscanned(object, profile, scanned);
}

EngineManager::ObjectPtr EngineManager::scanBootSector(const ProfilePtr& profile)
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    auto current = std::make_shared<ObjectContainer>("#BootSector");
    current->setState(ObjectContainer::ScanResult::SKIP);
    if (!profile.isNull() && profile->isActive()) {
        std::size_t failures = 0;
        for (const Section section : m_initialized) {
            if (!usesSection(profile, section))
                continue;
            auto found = m_engines.find(section);
            if (found == m_engines.end() || !found->second->isInitialized()) {
                current->setState(ObjectContainer::ScanResult::SKIP);
                continue;
            }
            try {
                if (auto result = found->second->scanBootSector(profile))
                    current = result;
            } catch (...) {
                if (++failures >= m_initialized.size())
                    current->setState(ObjectContainer::ScanResult::ERROR);
            }
            if (current->state() == ObjectContainer::ScanResult::INFECTED && profile->stopOnFound())
                break;
        }
    }
    AScanEngine::resumeSODArchiveScan();
    return current;
}

bool EngineManager::IsAlreadyScanning(const std::string& path, std::shared_ptr<Socket> connection)
{
    Poco::FastMutex::ScopedLock lock(m_waitingLock);
    const bool underWay = m_waiting.count(path) > 0;
    m_waiting.emplace(path, std::move(connection));
    return underWay;
}

void EngineManager::SendAnswers(const std::string& path, const std::string& answer)
{
    Poco::FastMutex::ScopedLock lock(m_waitingLock);
    auto [first, last] = m_waiting.equal_range(path);
    for (auto it = first; it != last; ++it) {
        if (it->second)
            it->second->Send(answer);
    }
    m_waiting.erase(first, last);
}

std::size_t EngineManager::WaitingCount(const std::string& path)
{
    Poco::FastMutex::ScopedLock lock(m_waitingLock);
    return m_waiting.count(path);
}

std::string EngineManager::name(Section section)
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    std::string result;
    for (const Section each : ScanProfile::sectionToList(section)) {
        auto found = m_engines.find(each);
        if (found == m_engines.end())
            continue;
        if (!result.empty())
            result += "\n";
        result += found->second->name();
    }
    return result;
}

std::string EngineManager::coreInfo(Section section)
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    std::string result;
    for (const Section each : ScanProfile::sectionToList(section)) {
        auto found = m_engines.find(each);
        if (found != m_engines.end() && found->second->isInitialized())
            result += found->second->coreInfo().toString();
    }
    return result;
}

std::string EngineManager::baseInfo(Section section)
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    std::string result;
    for (const Section each : ScanProfile::sectionToList(section)) {
        auto found = m_engines.find(each);
        if (found != m_engines.end())
            result += found->second->baseInfo().toString();
    }
    return result;
}

std::string EngineManager::database(Section section)
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    std::string result;
    for (const Section each : ScanProfile::sectionToList(section)) {
        auto found = m_engines.find(each);
        if (found == m_engines.end())
            continue;
        if (!result.empty())
            result += "\n";
        result += found->second->database();
    }
    return result;
}

bool EngineManager::cleanEngineMemory(Section section)
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    bool result = true;
    for (const Section each : ScanProfile::sectionToList(section)) {
        if (!result)
            break;
        auto found = m_engines.find(each);
        if (found != m_engines.end() && found->second->isInitialized())
            result = found->second->cleanEngineMemory();
    }
    return result;
}

void EngineManager::abortArchiveScan()
{
    AScanEngine::abortSODArchiveScan();
}

std::shared_ptr<ObjectFilterList> EngineManager::filterList(const ProfilePtr& profile)
{
    Poco::FastMutex::ScopedLock filterLock(m_filterLock);
    auto found = m_filters.find(profile);
    return found == m_filters.end() ? nullptr : found->second;
}

PreObject EngineManager::preScanSteps()
{
    Poco::ScopedReadRWLock lock(m_tableLock);
    return m_preObject;
}

} // namespace VELTRA
