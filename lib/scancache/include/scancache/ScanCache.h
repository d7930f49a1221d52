#pragma once
#include "scancache/CacheKey.h"

#include <Poco/Logger.h>
#include <Poco/Util/Subsystem.h>

#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace VELTRA {

class KeyStorage;

// Remembers files found clean. A local entry is tied to the SHA-256 digest of the
// bytes the engine read (a remote one to the light agent's chunk hash of its file
// id), the signature time and the archive limit of the scan, so a changed file,
// newer signatures or other archive settings never hit.
//
// A local lookup digests the whole file again and only accepts an entry whose
// block list covers the file from its first to its last byte in order, that
// is, an entry whose digest was taken over exactly the same bytes.
class ScanCache : public Poco::Util::Subsystem {
public:
    enum StorageEngine : int { SQLITE = 0, MEMORY = 1 };

    // The date entries are stamped with (they are kept across restarts): the wall clock.
    using Clock = std::function<std::time_t()>;

    static constexpr size_t DefaultMaxMemoryEntries = 200000;
    // A lookup that misses hands a file up to this size to the scan in CacheKey::content.
    static constexpr size_t SnapshotLimit = 1024 * 1024;
    static constexpr std::time_t SecondsPerCleanUnit = 3600; // the clean interval counts hours
    // Entries that cannot be stored (a full disk) are reported at most this often.
    static constexpr std::time_t StoreFailureLogSeconds = 60;

    // `steadyClock` counts seconds that a change of the date does not move: the measure of
    // the interval between reports of failed stores; empty: the monotonic clock.
    explicit ScanCache(Clock clock = {}, size_t maxMemoryEntries = DefaultMaxMemoryEntries,
                       std::time_t storeFailureLogInterval = StoreFailureLogSeconds, Clock steadyClock = {});
    ~ScanCache() override;

    const char* name() const override;

    // Opens the store; false (and no store) when it cannot be opened. A second
    // call replaces the store.
    bool InitKeyStorage(StorageEngine engine, const std::string& database, unsigned cleanInterval);
    // Removes entries stored more than the clean interval ago.
    bool ClearOld();

    // True when the file's whole content is known clean under the key's signature time
    // and archive limit; the key then holds the file's digest. The descriptor form
    // digests the file the caller opened (read from its start); when it misses, the key
    // holds the content it read and digested (a file up to SnapshotLimit bytes).
    bool FileIsSafe(const char* path, CacheKey& key);
    bool FileIsSafe(int descriptor, CacheKey& key);
    bool StoreFile(const CacheKey& key);
    bool StoreBDChunks(const CacheKey& key, const std::list<std::pair<int, int>>& chunks);
    unsigned ContentHashFromDB(const CacheKey& key);
    bool GetBDChunks(const CacheKey& key, std::list<std::pair<int, int>>& chunks);

    // The light agents' incremental chunk hash (the remote exchange's wire form): feed
    // every block read, in order, then finalise with the number of bytes fed. Splitting
    // the bytes into other blocks gives the same hash. Finalize never returns 0 (0 means
    // "no hash"). It is short and not cryptographic: it never decides a local lookup.
    void ProcessHashChunk(unsigned& a, unsigned& b, unsigned char* data, uint64_t length) const;
    unsigned Finalize(unsigned a, unsigned b, unsigned count) const;
    // Hash of the given blocks of a local file; 0 when one cannot be read whole.
    unsigned HashBDChunks(const char* path, const std::list<std::pair<int, int>>& chunks);

    static constexpr unsigned InitialWordA = 1337;
    static constexpr unsigned InitialWordB = 0;

protected:
    void initialize(Poco::Util::Application& app) override;
    void uninitialize() override;

private:
    std::time_t now() const;
    // Logs a failed store, rate-limited; m_lock is held.
    void storeFailed(const std::string& reason);

    Poco::Logger& m_logger;
    Clock m_clock;
    Clock m_steadyClock;
    size_t m_maxMemoryEntries;
    std::mutex m_lock;
    std::unique_ptr<KeyStorage> m_storage;
    std::time_t m_cleanSeconds = 0;
    std::time_t m_storeFailureLogInterval;
    std::time_t m_lastStoreFailureLog = 0;
    unsigned m_storeFailures = 0;
};

} // namespace VELTRA
