#include "scancache/ScanCache.h"

#include "KeyStorage.h"

#include "scancache/ContentDigest.h"
#include "vlutil/FileDescriptor.h"
#include "vlutil/MonotonicSeconds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

namespace VELTRA {

namespace {

// Identity of the entry a key refers to. Local keys (no file id) are told apart
// by the digest of their content; a remote file id names one entry whatever its content.
EntryId idFor(const CacheKey& key, const std::string& digest)
{
    EntryId id;
    id.fileId = key.fileId;
    id.fileSize = key.fileSize;
    id.code = key.cacheKeyCode;
    id.signatureTime = key.signatureTime;
    id.archiveLimit = key.archiveLimit;
    if (key.fileId == 0)
        id.digest = digest;
    return id;
}

bool isLocal(const CacheKey& key)
{
    return key.fileId == 0;
}

// A key that can be stored: a local one with its digest, a remote one with its hash.
bool storable(const CacheKey& key)
{
    return isLocal(key) ? key.digest.size() == ContentDigest::Size : key.contentHash != 0;
}

// True when the blocks are the whole file read front to back, each once.
bool coversWholeFile(const ChunkList& chunks, uint64_t size)
{
    uint64_t expected = 0;
    for (const auto& [off, len] : chunks) {
        if (off < 0 || len <= 0 || static_cast<uint64_t>(off) != expected)
            return false;
        expected += static_cast<uint64_t>(len);
    }
    return expected == size;
}

// Reads exactly `length` bytes at `offset`; false on a short read or an error.
bool readExactly(int fd, unsigned char* buf, size_t length, off_t offset)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, buf + done, length - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Opened without blocking: a FIFO in a file's place is not waited for.
Veltra::FileDescriptor OpenToRead(const char* path)
{
    return Veltra::FileDescriptor(path ? ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1);
}

} // namespace

ScanCache::ScanCache(Clock clock, size_t maxMemoryEntries, std::time_t storeFailureLogInterval, Clock steadyClock)
    : m_logger(Poco::Logger::get("vlavserver.ScanCache")),
      m_clock(clock ? std::move(clock) : Clock([] { return std::time(nullptr); })),
      m_steadyClock(steadyClock ? std::move(steadyClock) : Clock(Veltra::MonotonicSeconds)),
      m_maxMemoryEntries(maxMemoryEntries),
      m_storeFailureLogInterval(storeFailureLogInterval)
{
}

ScanCache::~ScanCache() = default;

const char* ScanCache::name() const
{
    return "ScanCache";
}

void ScanCache::initialize(Poco::Util::Application&) {}

void ScanCache::uninitialize()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_storage.reset();
}

std::time_t ScanCache::now() const
{
    return m_clock();
}

bool ScanCache::InitKeyStorage(StorageEngine engine, const std::string& database, unsigned cleanInterval)
{
    std::unique_ptr<KeyStorage> storage;
    try {
        if (engine == MEMORY) {
            storage = makeMemoryStorage(m_maxMemoryEntries);
        } else if (engine == SQLITE) {
            if (database.empty()) {
                m_logger.error("No database file given for the scan cache.");
            } else {
                storage = makeSQLiteStorage(database);
            }
        } else {
            m_logger.error("Unknown scan cache storage: %d", static_cast<int>(engine));
        }
    } catch (const std::exception& e) {
        m_logger.error("Cannot open the scan cache database \"%s\": %s", database, std::string(e.what()));
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_storage = std::move(storage);
    m_cleanSeconds = static_cast<std::time_t>(cleanInterval) * SecondsPerCleanUnit;
    return m_storage != nullptr;
}

bool ScanCache::ClearOld()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_storage)
        return false;
    if (m_cleanSeconds == 0)
        return true; // no interval: entries stay until the signatures change
    try {
        return m_storage->removeStoredBefore(now() - m_cleanSeconds);
    } catch (const std::exception& e) {
        m_logger.error("Cannot remove old scan cache entries: %s", std::string(e.what()));
        return false;
    }
}

bool ScanCache::FileIsSafe(const char* path, CacheKey& key)
{
    const Veltra::FileDescriptor fd = OpenToRead(path);
    return fd.get() >= 0 && FileIsSafe(fd.get(), key);
}

bool ScanCache::FileIsSafe(int descriptor, CacheKey& key)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_storage)
            return false;
    }
    // Digest the file's current content outside the lock: workers hash in parallel.
    uint64_t total = 0;
    std::string content;
    bool kept = false;
    // The size the scan server found is of its own descriptor only.
    const std::int64_t knownSize = descriptor == key.fileDescriptor ? key.fileLength : -1;
    const std::string digest = ContentDigest::OfFile(descriptor, total, content, SnapshotLimit, kept, knownSize);
    if (digest.empty())
        return false;
    // On a miss the scan may read what was digested here instead of the file.
    auto missed = [&] {
        if (kept) {
            key.content = std::make_shared<const std::string>(std::move(content));
            key.contentDigest = digest;
        }
        return false;
    };

    CacheKey local = key;
    local.fileId = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_storage)
            return false;
        try {
            auto entry = m_storage->get(idFor(local, digest));
            if (!entry || !coversWholeFile(entry->chunks, total))
                return missed();
        } catch (const std::exception& e) {
            m_logger.error("Scan cache lookup failed: %s", std::string(e.what()));
            return false;
        }
    }
    key.digest = digest;
    return true;
}

void ScanCache::storeFailed(const std::string& reason)
{
    // A full disk fails every store: one line now and then, with the count since.
    // The interval between reports is counted on the steady clock, not on the date the
    // entries are stamped with: a date set back must not silence the reports.
    ++m_storeFailures;
    const std::time_t when = m_steadyClock();
    if (m_lastStoreFailureLog != 0 && when - m_lastStoreFailureLog < m_storeFailureLogInterval)
        return;
    m_logger.error("Cannot store scan cache entries (%?u not stored since the last report): %s", m_storeFailures,
                   reason);
    m_storeFailures = 0;
    m_lastStoreFailureLog = when;
}

bool ScanCache::StoreFile(const CacheKey& key)
{
    if (!storable(key))
        return false; // the content was not hashed: nothing to tie a clean result to
    Entry e;
    e.id = idFor(key, key.digest);
    e.contentHash = key.contentHash;
    e.chunks = key.chunks;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_storage)
        return false;
    e.storedAt = now();
    try {
        return m_storage->put(e);
    } catch (const std::exception& ex) {
        storeFailed(ex.what());
        return false;
    }
}

bool ScanCache::StoreBDChunks(const CacheKey& key, const std::list<std::pair<int, int>>& chunks)
{
    if (!storable(key))
        return false;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_storage)
        return false;
    try {
        auto entry = m_storage->get(idFor(key, key.digest));
        if (!entry || (!isLocal(key) && entry->contentHash != key.contentHash))
            return false;
        // The entry just stored for a scan usually holds these chunks already: writing
        // them again would only cost a write transaction.
        if (entry->chunks == chunks)
            return true;
        return m_storage->setChunks(entry->id, chunks);
    } catch (const std::exception& ex) {
        storeFailed(ex.what());
        return false;
    }
}

unsigned ScanCache::ContentHashFromDB(const CacheKey& key)
{
    if (key.fileId == 0)
        return 0;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_storage)
        return 0;
    try {
        auto entry = m_storage->get(idFor(key, std::string()));
        return entry ? entry->contentHash : 0;
    } catch (const std::exception& ex) {
        m_logger.error("Scan cache lookup failed: %s", std::string(ex.what()));
        return 0;
    }
}

bool ScanCache::GetBDChunks(const CacheKey& key, std::list<std::pair<int, int>>& chunks)
{
    if (isLocal(key) || key.contentHash == 0 || !chunks.empty())
        return false;
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_storage)
        return false;
    try {
        auto entry = m_storage->get(idFor(key, std::string()));
        if (!entry || entry->contentHash != key.contentHash || entry->chunks.empty())
            return false;
        chunks = entry->chunks;
        return true;
    } catch (const std::exception& ex) {
        m_logger.error("Scan cache lookup failed: %s", std::string(ex.what()));
        return false;
    }
}

// 64-bit FNV-1a over the bytes, its state kept in the two words.
void ScanCache::ProcessHashChunk(unsigned& a, unsigned& b, unsigned char* data, uint64_t length) const
{
    if (!data)
        return;
    uint64_t s = (static_cast<uint64_t>(b) << 32) | a;
    for (uint64_t i = 0; i < length; ++i) {
        s ^= data[i];
        s *= 0x100000001B3ull;
    }
    a = static_cast<unsigned>(s);
    b = static_cast<unsigned>(s >> 32);
}

unsigned ScanCache::Finalize(unsigned a, unsigned b, unsigned count) const
{
    uint64_t s = ((static_cast<uint64_t>(b) << 32) | a) ^ (static_cast<uint64_t>(count) * 0x9E3779B97F4A7C15ull);
    s ^= s >> 30;
    s *= 0xBF58476D1CE4E5B9ull;
    s ^= s >> 27;
    s *= 0x94D049BB133111EBull;
    s ^= s >> 31;
    unsigned h = static_cast<unsigned>(s ^ (s >> 32));
    return h ? h : 1;
}

unsigned ScanCache::HashBDChunks(const char* path, const std::list<std::pair<int, int>>& chunks)
{
    const Veltra::FileDescriptor fd = OpenToRead(path);
    if (fd.get() < 0)
        return 0;
    unsigned a = InitialWordA, b = InitialWordB, count = 0;
    std::vector<unsigned char> buf;
    for (const auto& [off, len] : chunks) {
        if (off < 0 || len < 0)
            return 0;
        buf.resize(static_cast<size_t>(len));
        if (!readExactly(fd.get(), buf.data(), buf.size(), static_cast<off_t>(off)))
            return 0;
        ProcessHashChunk(a, b, buf.data(), buf.size());
        count += static_cast<unsigned>(len);
    }
    return Finalize(a, b, count);
}

} // namespace VELTRA
