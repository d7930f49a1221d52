#pragma once
// The scan server's single owner of its scan engines: loads the engine plug-in each
// engine section of the default profile names, keeps the engines and the object filters
// of every profile, and runs every scan and engine query through them.
//
// Locks, taken in this order where two are held: the lifecycle mutex (starts, stops,
// restarts, updates, one at a time) before the engine-table reader/writer lock; the
// table lock before the filter lock; the waiting lock alone. No lock is held while a
// file is opened or scanned, nor while a peer is waited for: a scan takes the engines it
// needs out of the table under the read lock and holds them (not the lock) while it
// runs. A stopped engine is taken out of the table at once; it is shut down and its
// plug-in unloaded once the scans that still hold it have ended. A stop (the update tool
// restarts the engines after every update) lets every scan under way finish: a remote
// scan is cut off only when its client has been silent for its read time-out, or when it
// still runs a while after the stop began, so that no client that stops answering holds
// the stop (and with it every new scan) back for long.
#include "vlavserver/ObjectFilter.h"

#include "vlavcommon/ObjectContainer.h"
#include "vlavcommon/ScanProfile.h"
#include "vlengine/AScanEngine.h"
#include "vlsocket/Socket.h"

#include <Poco/ClassLoader.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/RWLock.h>
#include <Poco/SharedPtr.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <tuple>
#include <vector>

namespace VELTRA {

struct CacheKey;

class EngineManager {
public:
    enum ScanType { ScanFilePath = 0, ScanFileLocalIO = 1 };
    using Section = ScanProfile::EngineSection;
    using ProfilePtr = Poco::SharedPtr<ScanProfile>;
    using ObjectPtr = std::shared_ptr<ObjectContainer>;

    // Remote scans still running this long after a stop began have their connections cut.
    static constexpr std::chrono::milliseconds StopLimit{60000};
    // How often a stop looks whether the clients of the remote scans it waits for still
    // answer.
    static constexpr std::chrono::milliseconds SilenceCheckInterval{100};

    static EngineManager& instance();

    // Programs use instance(). The manager counts as busy until the first initEngines ends.
    explicit EngineManager(std::chrono::milliseconds stopLimit = StopLimit,
                           std::chrono::milliseconds silenceCheckInterval = SilenceCheckInterval);
    virtual ~EngineManager();
    EngineManager(const EngineManager&) = delete;
    EngineManager& operator=(const EngineManager&) = delete;

    // Loading and lifecycle.
    bool initEngines(Section section);
    bool stopEngines(Section section);
    bool restartEngines(const std::string& profileFile);
    void slot_profileChanged(ProfilePtr profile, bool removed);
    bool updateEngines(Section section);
    std::size_t EngineWrapperCount();
    std::list<Section> initializedEngines();
    std::time_t lastSigUpdate(Section section);
    // True while the set of engines is being changed.
    bool busy() const { return m_busy.load(); }
    // Not busy and at least one engine initialised: scans can start. Takes no lock.
    bool ready() const { return !busy() && m_initializedCount.load() > 0; }

    // Scanning. The key's file descriptor, when set, is the file the engines read (and
    // the MD5 step digests); a remote scan never opens a local file.
    void scanFilePreCheck(ObjectPtr& object, const ProfilePtr& profile);
    // scanFilePreCheck in two halves around the opening of the file: the tests of the name
    // first (a path they refuse is not opened at all), then those of the opened file, from
    // its status (its path is not looked up again). Each marks a refused object SKIP; the
    // second sets the file length from the status.
    void scanFileNamePreCheck(ObjectPtr& object, const ProfilePtr& profile);
    void scanFileStatusPreCheck(ObjectPtr& object, const ProfilePtr& profile, const struct stat& status);
    void scanFile(ObjectPtr& object, const ProfilePtr& profile, ScanType type, CacheKey& key);
    void scanFileNetworkIO(ObjectPtr object, const ProfilePtr& profile, std::shared_ptr<Socket> connection,
                           CacheKey& key);
    ObjectPtr scanBootSector(const ProfilePtr& profile);

    // What on-access requests share a scan by: the path they name and the file each of them
    // opened there (or was handed), by device and inode. Another file now at that path (the
    // file was replaced between two opens) is another scan.
    struct SharedScanKey {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        bool operator<(const SharedScanKey& other) const
        {
            return std::tie(inode, device, path) < std::tie(other.inode, other.device, other.path);
        }
    };
    // On-access requests for one file share one scan: the first registration of a key
    // returns false (the caller scans), later ones true (the caller waits for the answer).
    bool IsAlreadyScanning(const SharedScanKey& file, std::shared_ptr<Socket> connection);
    // Sends `answer` to every connection registered for `file` and forgets them.
    void SendAnswers(const SharedScanKey& file, const std::string& answer);
    // Number of connections registered for `file`.
    std::size_t WaitingCount(const SharedScanKey& file);

    // Engine queries.
    std::string name(Section section);
    std::string coreInfo(Section section);
    std::string baseInfo(Section section);
    std::string database(Section section);
    bool cleanEngineMemory(Section section);
    void abortArchiveScan();

    // The filter list stored for `profile` (empty when none).
    std::shared_ptr<ObjectFilterList> filterList(const ProfilePtr& profile);
    // A copy of the pre-scan steps.
    PreObject preScanSteps();

private:
    using Loader = Poco::ClassLoader<AScanEngine>;
    class Slot;
    using SlotPtr = std::shared_ptr<Slot>;
    // The engines a scan uses, held for its length.
    class Holding;

    // The profile's filter list, built when there is none yet; empty (and logged) when
    // the profile has none after all.
    std::shared_ptr<ObjectFilterList> preCheckList(const ProfilePtr& profile);
    // Builds a new list for the profile and stores it; the filter lock is held.
    void buildFilterList(const ProfilePtr& profile);
    // Loads the section's plug-in; the write lock is held.
    void loadSection(Section section, const ProfilePtr& defaultProfile);
    // The state a scan ends with when no engine the profile uses took part.
    void settleUnscanned(ObjectPtr& object, const ProfilePtr& profile, int scanned);
    bool initLocked(Section section);
    void stopLocked(Section section);
    // The loaded engines (or the initialised ones, in the order they came up), taken
    // out of the table under the read lock.
    // A remote scan's connection is noted with each engine it holds.
    std::vector<SlotPtr> slots(Section section, bool initializedOnly, const std::shared_ptr<Socket>& remote = {});
    std::set<Section> loadedSections();
    void publishInitialized();

    Poco::Logger& m_managerLog;
    Poco::Logger& m_engineLog;
    std::chrono::milliseconds m_stopLimit;
    std::chrono::milliseconds m_silenceCheckInterval;
    std::atomic<bool> m_busy{true};
    std::atomic<std::size_t> m_initializedCount{0};
    std::mutex m_preObjectLock;
    PreObject m_preObject;
    std::recursive_mutex m_lifecycle;
    Poco::FastMutex m_updateMutex;
    Poco::RWLock m_tableLock;
    std::map<Section, SlotPtr> m_engines;
    Poco::FastMutex m_filterLock;
    std::map<ProfilePtr, std::shared_ptr<ObjectFilterList>> m_filters;
    std::list<Section> m_initialized;
    Poco::FastMutex m_waitingLock;
    std::multimap<SharedScanKey, std::shared_ptr<Socket>> m_waiting;
};

} // namespace VELTRA
