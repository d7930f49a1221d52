/*
 * Loads scan engines from plug-in libraries, starts and stops them, and runs local, remote and
 * boot-sector scans through them while other threads may change the set. An engine lives in a Slot
 * in a table: slots() picks slots under the table's read lock and counts the caller in, and a
 * Holding counts it out when the scan or query ends. A stop takes slots out under the write lock,
 * then waits for their count to reach zero before it shuts the engines down. Starts, stops and
 * restarts take turns on m_lifecycle. Requests for a file already being scanned are parked in
 * m_waiting until SendAnswers() replies to them together.
 */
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
    // The flag is a plain bool, not a count, so two scopes must not overlap: the end of the inner
    // one would store false while the outer one's work goes on. restartEngines() therefore closes
    // its scope before initEngines() opens its own.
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

// One loaded engine with the plug-in that made it. Scans and queries hold the slot while
// they use the engine; a stop takes it out of the table and drains it before the engine
// is shut down. The engine goes before the class loader that unloads its library.
class EngineManager::Slot {
public:
    Slot(Section section, std::unique_ptr<Loader> loader, Poco::SharedPtr<AScanEngine> engine)
        : section(section), m_loader(std::move(loader)), m_engine(std::move(engine))
    {
    }
    ~Slot()
    {
        m_engine = nullptr;
        m_loader.reset();
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    AScanEngine& engine() { return *m_engine; }

    // Called by slots() with the table's read lock held. As a stop removes slots under the write
    // lock, a user is either counted before the removal, and drained, or does not find the slot at
    // all.
    void enter(const std::shared_ptr<Socket>& remote)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_users;
        if (remote)
            m_remotes.push_back(remote);
    }
    void leave(const std::shared_ptr<Socket>& remote)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_users;
        if (remote) {
            // One entry is erased per call, matching the one that enter() added, so a connection
            // entered twice stays known until its second leave.
            auto found = std::find(m_remotes.begin(), m_remotes.end(), remote);
            if (found != m_remotes.end())
                m_remotes.erase(found);
        }
        // The caller's Holding still owns a reference to the slot here, so the mutex outlives this
        // call even if the woken stop drops its own reference at once.
        if (m_users == 0)
            m_idle.notify_all();
    }
    // Waits until no scan or query holds the engine. A remote scan whose client has been
    // silent for its read time-out, and every one still running at `deadline`, has its
    // connection cut: its scan then ends at once. One whose client answers goes on to its
    // end. Local scans end by themselves (their files are regular files, opened without
    // blocking). The connections cut are returned, each with whether its client was silent.
    struct Cut {
        std::shared_ptr<Socket> connection;
        bool silent;
    };
    // Expects the slot to be out of the table already, so that m_users can only fall. Example with
    // a deadline 10 s away and an interval of 1 s: clients are checked for silence at about 0, 1,
    // 2 s and so on, and at 10 s the remaining remote scans are cut.
    std::vector<Cut> drain(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds checkInterval)
    {
        std::vector<Cut> cut;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_users != 0) {
            const auto now = std::chrono::steady_clock::now();
            const bool late = now >= deadline;
            for (const auto& remote : m_remotes) {
                // A cut connection stays in m_remotes until its scan leaves; without this test
                // each round would cut and report it again.
                if (std::any_of(cut.begin(), cut.end(), [&](const Cut& c) { return c.connection == remote; }))
                    continue;
                const bool silent = remote->PeerSilent();
                if (silent || late) {
                    remote->Cancel();
                    remote->Shutdown();
                    cut.push_back({remote, silent});
                }
            }
            if (late) {
                // Everything that can be cut has been cut by now, so this wait has no time limit:
                // the engine must not be shut down under a local scan that is still using it.
                m_idle.wait(lock, [this] { return m_users == 0; });
                break;
            }
            // Wakes early when the last user leaves, and never sleeps past the deadline, so the
            // final round is not delayed by a long check interval.
            m_idle.wait_until(lock, std::min(deadline, now + checkInterval), [this] { return m_users == 0; });
        }
        return cut;
    }

    const Section section;

private:
    std::unique_ptr<Loader> m_loader;
    Poco::SharedPtr<AScanEngine> m_engine;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_users = 0;
    std::vector<std::shared_ptr<Socket>> m_remotes;
};

// Holds the slots a scan or a query uses, from the moment they were taken out of the table
// (under its read lock) to the end of the use.
class EngineManager::Holding {
public:
    // The slots must already have been entered with this same `remote`, as slots() does. Given
    // another one, the destructor's leave() would not find the connection, and it would stay in
    // the slot's list after the scan.
    Holding(std::vector<SlotPtr> slots, std::shared_ptr<Socket> remote = {})
        : m_slots(std::move(slots)), m_remote(std::move(remote))
    {
    }
    ~Holding()
    {
        for (const auto& slot : m_slots)
            slot->leave(m_remote);
    }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

    const std::vector<SlotPtr>& slots() const { return m_slots; }

private:
    std::vector<SlotPtr> m_slots;
    std::shared_ptr<Socket> m_remote;
};

EngineManager& EngineManager::instance()
{
    static Poco::SingletonHolder<EngineManager> holder;
    return *holder.get();
}

// Loads nothing: until initEngines() has run, the table is empty and a file scan is settled as
// SKIP. `stopLimit` bounds how long a stop lets remote scans go on, `silenceCheckInterval` how
// often it looks for silent clients meanwhile.
EngineManager::EngineManager(std::chrono::milliseconds stopLimit, std::chrono::milliseconds silenceCheckInterval)
    : m_managerLog(Poco::Logger::get("vlavserver.EngineManager")),
      m_engineLog(Poco::Logger::get("vlavserver.scanEngine.EngineManager")),
      m_stopLimit(stopLimit),
      m_silenceCheckInterval(silenceCheckInterval)
{
}

EngineManager::~EngineManager()
{
    // Engines go before the loaders that unload their libraries (each slot sees to that).
    m_initialized.clear();
    // Nothing is drained or uninitialised here; that is the work of stopEngines().
    m_engines.clear();
}

// Returns the slots of `section` with the caller already counted in, so the result has to go
// straight into a Holding, which counts it out. With `initializedOnly` the engines come in the
// order they were initialised, otherwise in the order of sectionToList(). A section without a
// loaded engine is left out, so the result may be empty.
std::vector<EngineManager::SlotPtr> EngineManager::slots(Section section, bool initializedOnly,
                                                         const std::shared_ptr<Socket>& remote)
{
    std::vector<SlotPtr> result;
    Poco::ScopedReadRWLock lock(m_tableLock);
    auto take = [&](Section each) {
        auto found = m_engines.find(each);
        if (found == m_engines.end())
            return;
        found->second->enter(remote);
        result.push_back(found->second);
    };
    if (initializedOnly) {
        for (const Section each : m_initialized) {
            if (section == ScanProfile::all || section == each)
                take(each);
        }
    } else {
        for (const Section each : ScanProfile::sectionToList(section))
            take(each);
    }
    return result;
}

std::set<EngineManager::Section> EngineManager::loadedSections()
{
    std::set<Section> result;
    Poco::ScopedReadRWLock lock(m_tableLock);
    for (const auto& entry : m_engines)
        result.insert(entry.first);
    return result;
}

// To be called under the table's write lock after m_initialized has changed. The separate counter
// can be read without taking the table lock, which initLocked() may hold for as long as the
// engines take to start.
void EngineManager::publishInitialized()
{
    m_initializedCount.store(m_initialized.size());
}

// The caller holds m_filterLock. A new list replaces the old one instead of changing it, so a scan
// that fetched the old list through preCheckList() can finish with it undisturbed. The list is
// constructed for EngineA whatever engine the profile uses.
void EngineManager::buildFilterList(const ProfilePtr& profile)
{
    auto list = std::make_shared<ObjectFilterList>();
    list->construct(profile, ScanProfile::EngineA);
    m_filters[profile] = list;
}

// Puts an engine into the table without initialising it; initLocked() does that next, and holds
// the write lock over both. A section without a library path, or whose library fails to load, is
// logged and left out, so one bad plug-in does not keep the others from loading.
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
        // Safe to dereference only because the size was checked above. The object's code lives in
        // the library, which is why the loader moves into the same Slot.
        engine = manifest->begin()->create();
    } catch (const Poco::LibraryLoadException& e) {
        m_managerLog.error(Poco::format("Could not load engine library \"%s\": %s", path, e.displayText()));
        m_engineLog.critical(Poco::format("Could not load engine library \"%s\": %s", path, e.displayText()));
        return;
    }
    m_engines[section] = std::make_shared<Slot>(section, std::move(loader), engine);
}

bool EngineManager::initEngines(Section section)
{
    // A missing cache is tolerated, and the engines are started without it. Only NotFoundException
    // is caught: anything else thrown here leaves before an engine is touched.
    try {
        if (!ServerScanCache::get().ClearOld())
            m_managerLog.error("Clearing the scan cache failed.");
    } catch (const Poco::NotFoundException&) {
        m_managerLog.notice("The scan cache is not available. Skipping cache clearing.");
        m_engineLog.critical("Scan cache is not available!");
    }
    std::lock_guard<std::recursive_mutex> lifecycle(m_lifecycle);
    BusyScope busy(m_busy);
    return initLocked(section);
}

// The caller holds m_lifecycle. The write lock is kept until the end, so new scans and queries
// wait in slots() meanwhile. The result is false when an initCore() fails or the table ends up
// empty. A section that could not be loaded does not by itself make it false: with EngineA up and
// no library for EngineB, the result is true.
bool EngineManager::initLocked(Section section)
{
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

    // A section already in the table keeps its engine, so a repeated call loads only what is
    // missing.
    for (const Section each : chosen) {
        if (m_engines.count(each) == 0)
            loadSection(each, defaultProfile);
    }
    m_engineLog.notice(Poco::format("Engines loaded: %?u", m_engines.size()));

    bool result = true;
    {
        // Held over the initCore() calls too, so a pre-check that needs a filter list waits until
        // the chosen engines have been tried. The lock order is m_lifecycle, table lock, filter
        // lock; taking the table lock while holding the filter lock could deadlock.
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
            auto slot = m_engines.find(each);
            if (slot == m_engines.end() || slot->second->engine().isInitialized())
                continue;
            if (slot->second->engine().initCore(each)) {
                // The list decides which engines scans get and in what order, so a section must
                // stand in it once only; a second entry would make each file be scanned twice by
                // the same engine.
                if (std::find(m_initialized.begin(), m_initialized.end(), each) == m_initialized.end())
                    m_initialized.push_back(each);
            } else {
                result = false;
            }
        }
    }
    publishInitialized();
    m_engineLog.notice(Poco::format("Engines successfully initialized: %?d", static_cast<int>(m_initialized.size())));

    if (m_engines.empty()) {
        m_managerLog.error("No scan engines could found or successfully loaded!");
        return false;
    }
    // preScanSteps() hands out a copy under this lock, so a scan works with the steps as they were
    // when it began.
    std::lock_guard<std::mutex> steps(m_preObjectLock);
    if (defaultProfile->createTimeStamp()) {
        m_preObject.add(PreObject::TimeStamp);
        m_preObject.setTimeStampFormat(defaultProfile->timeStampFormat());
    }
    if (defaultProfile->createMD5Sum())
        m_preObject.add(PreObject::MD5Sum);
    return result;
}

// Returns true also when the section had no engine loaded, as the wanted state is then already
// reached.
bool EngineManager::stopEngines(Section section)
{
    std::lock_guard<std::recursive_mutex> lifecycle(m_lifecycle);
    BusyScope busy(m_busy);
    stopLocked(section);
    return true;
}

// The caller holds m_lifecycle. Example with a limit of 10 s: if the first engine drains in 7 s,
// the second has 3 s left; if the first uses up all 10 s, remote scans still running on the second
// are cut in its first round.
void EngineManager::stopLocked(Section section)
{
    // One bound for the whole stop, however many engines it drains.
    const auto deadline = std::chrono::steady_clock::now() + m_stopLimit;
    std::vector<SlotPtr> stopped;
    {
        Poco::ScopedWriteRWLock lock(m_tableLock);
        for (const Section each : ScanProfile::sectionToList(section)) {
            auto slot = m_engines.find(each);
            if (slot == m_engines.end())
                continue;
            // Both entries go under one write lock, which keeps the rule that a section in
            // m_initialized has a slot in the table.
            m_initialized.remove(each);
            stopped.push_back(slot->second);
            m_engines.erase(slot);
        }
        publishInitialized();
    }
    // Out of the table, no scan takes these engines any more; those that hold one end
    // first. No lock is held meanwhile: scans with the other engines go on.
    for (auto& slot : stopped) {
        for (const auto& cut : slot->drain(deadline, m_silenceCheckInterval)) {
            const std::string client = cut.connection->GetId();
            m_managerLog.warning(Poco::format(
                "Remote scan of client \"%s\" cut off to stop engine %s: %s", client.empty() ? std::string("local") : client,
                ScanProfile::sectionToString(slot->section),
                std::string(cut.silent ? "the client has been silent for its read time-out"
                                       : "still running when the stop's time was up")));
        }
        // By now no scan or query is inside the engine, so uninitCore() cannot pull anything from
        // under one.
        if (slot->engine().isInitialized())
            slot->engine().uninitCore();
        m_managerLog.information(Poco::format("Engine stopped: %s", ScanProfile::sectionToString(slot->section)));
        slot.reset(); // the engine, then its plug-in
    }
}

// Stops every engine, drops the old profiles' filter lists, reads the profiles anew and starts the
// engines again. m_lifecycle is held throughout, so no other start or stop gets in between;
// initEngines() locks it a second time, which is why it has to be recursive.
bool EngineManager::restartEngines(const std::string& profileFile)
{
    std::lock_guard<std::recursive_mutex> lifecycle(m_lifecycle);
    {
        BusyScope busy(m_busy);
        stopLocked(ScanProfile::all);
    }
    ProfileManager& profiles = ProfileManager::instance();
    // Has to come before the reset, while the manager still lists the old profiles. The table is
    // empty at this point, so the call reaches no engine and only erases the filter lists.
    for (const auto& profileName : profiles.profiles())
        slot_profileChanged(profiles.profile(profileName), true);
    profiles.reset(profileFile);
    return initEngines(ScanProfile::all);
}

// Engines drop what they keep for the profile first, initialised or not, then its filter list
// follows. A removed profile loses its list, if it had one; a changed or new one gets a fresh
// list. The Holding ends before the filter lock is taken, so a stop need not wait for the rebuild.
void EngineManager::slot_profileChanged(ProfilePtr profile, bool removed)
{
    {
        Holding held(slots(ScanProfile::all, false));
        for (const auto& slot : held.slots())
            slot->engine().resetProfileHandles(profile);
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

// Takes one engine at a time: `all`, or an engine that is not initialised, is logged as an error
// and gives false.
bool EngineManager::updateEngines(Section section)
{
    if (section == ScanProfile::EngineA || section == ScanProfile::EngineB) {
        Holding held(slots(section, true));
        if (!held.slots().empty()) {
            // Updates run one after another, even those of different engines. The slot is held
            // while waiting here, so a stop of that engine waits for the update as well.
            Poco::FastMutex::ScopedLock update(m_updateMutex);
            return held.slots().front()->engine().updateCore();
        }
    }
    m_managerLog.error(Poco::format("Failed to load engine with ID %?d", static_cast<int>(section)));
    return false;
}

// Counts loaded engines, including those whose initCore() failed; initializedEngines() leaves
// these out.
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

// The first initialised engine of the section decides alone: if it reports no "LastUpdate", the
// result is 0 and no further engine is asked. The result is in seconds since 1970, so a parsed
// moment of 1970-01-02 00:00:00 gives 86400; 0 also stands for no initialised engine.
std::time_t EngineManager::lastSigUpdate(Section section)
{
    Holding held(slots(section, false));
    for (const auto& slot : held.slots()) {
        if (!slot->engine().isInitialized())
            continue;
        InfoMap info = slot->engine().coreInfo();
        const std::string value = info.count("LastUpdate") ? info.at("LastUpdate") : std::string();
        if (value.empty())
            return 0;
        const Poco::DateTime moment = VLDateTimeParser(Poco::DateTimeFormat::ISO8601_FORMAT).parse(value);
        return moment.timestamp().epochTime();
    }
    return 0;
}

// Builds the list on a profile's first use. The returned shared pointer is used without the lock,
// and stays valid even if the profile is changed or removed during the check.
std::shared_ptr<ObjectFilterList> EngineManager::preCheckList(const ProfilePtr& profile)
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
    if (!list)
        m_managerLog.error("Profile pointer was null! File check won't be executed!");
    return list;
}

// Checks by path: a file that does not pass becomes SKIP, one that passes gets its length set.
// Without a list the object is left as it is.
void EngineManager::scanFilePreCheck(ObjectPtr& object, const ProfilePtr& profile)
{
    auto list = preCheckList(profile);
    if (!list)
        return;
    auto passed = list->hasPassed(object->filePath());
    if (!passed)
        object->setState(ObjectContainer::ScanResult::SKIP);
    else
        object->setFileLength(passed->size());
}

// Checks the name alone, so it sets no file length.
void EngineManager::scanFileNamePreCheck(ObjectPtr& object, const ProfilePtr& profile)
{
    auto list = preCheckList(profile);
    if (list && !list->namePassed(object))
        object->setState(ObjectContainer::ScanResult::SKIP);
}

// Works from the status the caller already holds, for instance that of an opened file. Unlike
// scanFilePreCheck() it also sets the length when there is no list.
void EngineManager::scanFileStatusPreCheck(ObjectPtr& object, const ProfilePtr& profile, const struct stat& status)
{
    auto list = preCheckList(profile);
    if (list && !list->filePassed(object, status)) {
        object->setState(ObjectContainer::ScanResult::SKIP);
        return;
    }
    object->setFileLength(static_cast<uint64_t>(status.st_size));
}

// Looks at the loaded sections, not the held slots, because an engine that is loaded but not
// initialised is never held and must still count as asked for. Example with only EngineA loaded: a
// profile using EngineB gives SKIP, one using EngineA gives ERROR if that engine did not scan. If
// at least one engine scanned, its state stands.
void EngineManager::settleUnscanned(ObjectPtr& object, const ProfilePtr& profile, int scanned)
{
    if (scanned > 0)
        return;
    const std::set<Section> loaded = loadedSections();
    // A file no engine looked at is never answered clean: SKIP when the profile asks
    // for no engine that is loaded, ERROR when the engines it asks for failed or are
    // not up.
    bool askedLoaded = false;
    for (const Section section : loaded)
        askedLoaded = askedLoaded || usesSection(profile, section);
    object->setState(askedLoaded ? ObjectContainer::ScanResult::ERROR : ObjectContainer::ScanResult::SKIP);
}

void EngineManager::scanFile(ObjectPtr& object, const ProfilePtr& profile, ScanType type, CacheKey& key)
{
    if (!object || profile.isNull())
        return;
    // A scan starts: only an abort from now on reaches it.
    AScanEngine::resumeSODArchiveScan();
    // Only the engines the profile uses are held: a stop of another waits for nothing.
    Holding held(slots(profile->usedEngine(), true));
    if (m_engineLog.notice())
        m_engineLog.notice(Poco::format("Scanning file \"%s\".", object->filePath()));
    // Done once per scan and before the first engine runs, on the descriptor the cache key
    // carries.
    preScanSteps().perform(object, key.fileDescriptor);
    int scanned = 0;
    std::size_t failures = 0;
    for (const auto& slot : held.slots()) {
        if (!usesSection(profile, slot->section))
            continue;
        AScanEngine& engine = slot->engine();
        if (!engine.isInitialized())
            continue;
        try {
            if (type == ScanFilePath)
                engine.scanFilePath(object, profile);
            else
                engine.scanFileLocalIO(object, profile, key);
            if (m_engineLog.notice())
                m_engineLog.notice(Poco::format("Scanned file (%s) \"%s\"", engine.name(), object->filePath()));
            ++scanned;
        } catch (...) {
            const std::string text = Poco::format("Scanning of file \"%s\" failed with an unknown exception (%s).",
                                                  object->filePath(), engine.name());
            m_managerLog.error(text);
            m_engineLog.critical(text);
            // An exception alone does not spoil the answer: with two engines held, one failure
            // leaves the state to the other, and only a second sets ERROR.
            if (++failures >= held.slots().size())
                object->setState(ObjectContainer::ScanResult::ERROR);
        }
        // Stands after the catch block, so an engine that reported INFECTED and then threw still
        // ends the scan here.
        if (object->state() == ObjectContainer::ScanResult::INFECTED && profile->stopOnFound())
            return;
    }
    settleUnscanned(object, profile, scanned);
}

void EngineManager::scanFileNetworkIO(ObjectPtr object, const ProfilePtr& profile, std::shared_ptr<Socket> connection,
                                      CacheKey& key)
{
    if (!object || profile.isNull())
        return;
    AScanEngine::resumeSODArchiveScan();
    // The engines held know the remote scan's connection, so that a stop can cut it off.
    Holding held(slots(profile->usedEngine(), true, connection), connection);
    // The object is a remote client's file: nothing local is read for it (its path means
    // nothing here), so only the time stamp applies.
    preScanSteps().performRemote(object);
    int scanned = 0;
    for (const auto& slot : held.slots()) {
        if (!usesSection(profile, slot->section))
            continue;
        try {
            slot->engine().scanFileNetworkIO(object, profile, connection, key);
            ++scanned;
        } catch (...) {
            m_managerLog.error("FileIO scan failed with an unknown exception.");
            // The engines talk to the client over one connection, so after a failure no further
            // engine is tried on it. If an earlier engine finished, its state stands; otherwise
            // settleUnscanned() decides.
            break;
        }
        if (object->state() == ObjectContainer::ScanResult::INFECTED && profile->stopOnFound())
            break;
    }
    settleUnscanned(object, profile, scanned);
}

namespace {

// CURED counts as well, so a later result without a finding cannot hide that something was found
// and repaired.
bool isDetection(ObjectContainer::ScanResult::State state)
{
    return state == ObjectContainer::ScanResult::INFECTED || state == ObjectContainer::ScanResult::SUSPICIOUS ||
           state == ObjectContainer::ScanResult::CURED;
}

// Each engine answers the boot sector with its own result object. A later engine's
// answer must never hide an earlier engine's detection: detections are gathered into
// one object, and a result without a detection never replaces one with.
EngineManager::ObjectPtr mergeBootSectorResults(const EngineManager::ObjectPtr& current,
                                                const EngineManager::ObjectPtr& next)
{
    // Examples: SKIP followed by ERROR gives the ERROR object, INFECTED followed by a result
    // without a finding stays INFECTED.
    if (!isDetection(current->state()))
        return next;
    if (!isDetection(next->state()))
        return current;
    // Both hold a detection: the next engine's findings are appended to the current object, each
    // with that engine's overall state.
    for (std::size_t i = 0; i < next->count(); ++i) {
        const auto& finding = next->at(i);
        current->addScanResult(next->state(), finding.name(), finding.engine(), finding.virus(), finding.packLevel());
    }
    for (const auto& [key, result] : next->engineResults())
        current->setEngineResult(result.ScanState(), key, result.EngineName());
    return current;
}

} // namespace

// The result starts as SKIP and stays so for a null or inactive profile, for which no engine is
// asked. An engine that returns no object leaves the result so far unchanged.
EngineManager::ObjectPtr EngineManager::scanBootSector(const ProfilePtr& profile)
{
    AScanEngine::resumeSODArchiveScan();
    Holding held(slots(profile.isNull() ? ScanProfile::all : profile->usedEngine(), true));
    auto current = std::make_shared<ObjectContainer>("#BootSector");
    current->setState(ObjectContainer::ScanResult::SKIP);
    if (!profile.isNull() && profile->isActive()) {
        std::size_t failures = 0;
        for (const auto& slot : held.slots()) {
            if (!usesSection(profile, slot->section))
                continue;
            if (!slot->engine().isInitialized()) {
                if (!isDetection(current->state()))
                    current->setState(ObjectContainer::ScanResult::SKIP);
                continue;
            }
            try {
                if (auto result = slot->engine().scanBootSector(profile))
                    current = mergeBootSectorResults(current, result);
            } catch (...) {
                // ERROR is set only when every held engine has thrown, and never over a detection.
                if (++failures >= held.slots().size() && !isDetection(current->state()))
                    current->setState(ObjectContainer::ScanResult::ERROR);
            }
            if (current->state() == ObjectContainer::ScanResult::INFECTED && profile->stopOnFound())
                break;
        }
    }
    return current;
}

// Registers the connection in either case and tells whether another request for the file came
// first. Test and entry share one lock, so of three simultaneous requests exactly one gets false.
// That one has to scan and then call SendAnswers(); until then later requests for the file are
// also told to wait.
bool EngineManager::IsAlreadyScanning(const SharedScanKey& file, std::shared_ptr<Socket> connection)
{
    Poco::FastMutex::ScopedLock lock(m_waitingLock);
    const bool underWay = m_waiting.count(file) > 0;
    m_waiting.emplace(file, std::move(connection));
    return underWay;
}

void EngineManager::SendAnswers(const SharedScanKey& file, const std::string& answer)
{
    std::vector<std::shared_ptr<Socket>> waiting;
    {
        Poco::FastMutex::ScopedLock lock(m_waitingLock);
        auto [first, last] = m_waiting.equal_range(file);
        for (auto it = first; it != last; ++it)
            waiting.push_back(it->second);
        // Erased under the same lock as the copy, so no connection is answered twice or dropped
        // unanswered. A request arriving after this finds no entry and starts its own scan.
        m_waiting.erase(first, last);
    }
    // Sent without the lock: a slow client must not hold the other on-access requests.
    for (const auto& connection : waiting) {
        if (connection)
            connection->Send(answer);
    }
}

// Includes the request that does the scan, not just those waiting for it.
std::size_t EngineManager::WaitingCount(const SharedScanKey& file)
{
    Poco::FastMutex::ScopedLock lock(m_waitingLock);
    return m_waiting.count(file);
}

std::string EngineManager::name(Section section)
{
    Holding held(slots(section, false));
    std::string result;
    for (const auto& slot : held.slots()) {
        if (!result.empty())
            result += "\n";
        result += slot->engine().name();
    }
    return result;
}

// Engines that are not initialised are left out, whereas baseInfo() asks every loaded one.
std::string EngineManager::coreInfo(Section section)
{
    Holding held(slots(section, false));
    std::string result;
    for (const auto& slot : held.slots()) {
        if (slot->engine().isInitialized())
            result += slot->engine().coreInfo().toString();
    }
    return result;
}

std::string EngineManager::baseInfo(Section section)
{
    Holding held(slots(section, false));
    std::string result;
    for (const auto& slot : held.slots())
        result += slot->engine().baseInfo().toString();
    return result;
}

std::string EngineManager::database(Section section)
{
    Holding held(slots(section, false));
    std::string result;
    for (const auto& slot : held.slots()) {
        // The line break goes between entries only: two engines give two lines without a trailing
        // break.
        if (!result.empty())
            result += "\n";
        result += slot->engine().database();
    }
    return result;
}

// Stops at the first engine that fails and returns false. Engines that are not initialised are
// passed over, so with none up the result is true.
bool EngineManager::cleanEngineMemory(Section section)
{
    Holding held(slots(section, false));
    bool result = true;
    for (const auto& slot : held.slots()) {
        if (!result)
            break;
        if (slot->engine().isInitialized())
            result = slot->engine().cleanEngineMemory();
    }
    return result;
}

// Needs neither a lock nor a slot, so it does not wait for the scans it is to abort. The next scan
// to start lifts the abort again.
void EngineManager::abortArchiveScan()
{
    AScanEngine::abortSODArchiveScan();
}

// Unlike preCheckList() it builds nothing: a profile without a list yet gives nullptr.
std::shared_ptr<ObjectFilterList> EngineManager::filterList(const ProfilePtr& profile)
{
    Poco::FastMutex::ScopedLock filterLock(m_filterLock);
    auto found = m_filters.find(profile);
    return found == m_filters.end() ? nullptr : found->second;
}

PreObject EngineManager::preScanSteps()
{
    std::lock_guard<std::mutex> lock(m_preObjectLock);
    return m_preObject;
}

} // namespace VELTRA
