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

// Remembers files found clean. An entry is tied to the content hash of the
// bytes the engine read, the signature time and the archive limit of the scan,
// so a changed file, newer signatures or other archive settings never hit.
//
// A local lookup hashes the whole file again and only accepts an entry whose
// block list covers the file from its first to its last byte in order, that
// is, an entry whose hash was computed over exactly the same bytes.
class ScanCache : public Poco::Util::Subsystem {
public:
    enum StorageEngine : int { SQLITE = 0, MEMORY = 1 };

    using Clock = std::function<std::time_t()>;

    static constexpr size_t DefaultMaxMemoryEntries = 200000;
    static constexpr std::time_t SecondsPerCleanUnit = 3600; // the clean interval counts hours

    explicit ScanCache(Clock clock = {}, size_t maxMemoryEntries = DefaultMaxMemoryEntries);
    ~ScanCache() override;

    const char* name() const override;

    // Opens the store; false (and no store) when it cannot be opened. A second
    // call replaces the store.
    bool InitKeyStorage(StorageEngine engine, const std::string& database, unsigned cleanInterval);
    // Removes entries stored more than the clean interval ago.
    bool ClearOld();

    bool FileIsSafe(const char* path, CacheKey& key);
    bool StoreFile(const CacheKey& key);
    bool StoreBDChunks(const CacheKey& key, const std::list<std::pair<int, int>>& chunks);
    unsigned ContentHashFromDB(const CacheKey& key);
    bool GetBDChunks(const CacheKey& key, std::list<std::pair<int, int>>& chunks);

    // Incremental content hash: feed every block read, in order, then finalise
    // with the number of bytes fed. Splitting the bytes into other blocks gives
    // the same hash. Finalize never returns 0 (0 means "no hash").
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

    Poco::Logger& m_logger;
    Clock m_clock;
    size_t m_maxMemoryEntries;
    std::mutex m_lock;
    std::unique_ptr<KeyStorage> m_storage;
    std::time_t m_cleanSeconds = 0;
};

} // namespace VELTRA
