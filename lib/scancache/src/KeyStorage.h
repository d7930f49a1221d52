#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace VELTRA {

using ChunkList = std::list<std::pair<int, int>>;

// What identifies a stored result. Local results (file id 0) are told apart by the
// SHA-256 digest of their content; a remote file id keeps only its latest content hash.
struct EntryId {
    unsigned fileId = 0;
    unsigned fileSize = 0;
    unsigned code = 0;
    int64_t signatureTime = 0;
    unsigned archiveLimit = 0;
    std::string digest; // local entries only

    auto tie() const { return std::tie(fileId, fileSize, code, signatureTime, archiveLimit, digest); }
    bool operator<(const EntryId& o) const { return tie() < o.tie(); }
};

struct Entry {
    EntryId id;
    unsigned contentHash = 0;
    ChunkList chunks;
    std::time_t storedAt = 0;
};

// Stores throw std::runtime_error with the storage's reason when an entry cannot be
// written (a full disk, a read-only file), or, for a storage that writes behind, when the
// entries it held could not be written since the last store; lookups answer nothing on
// failure.
class KeyStorage {
public:
    virtual ~KeyStorage() = default;
    virtual bool put(const Entry& entry) = 0;
    virtual bool setChunks(const EntryId& id, const ChunkList& chunks) = 0;
    virtual std::optional<Entry> get(const EntryId& id) = 0;
    virtual bool removeStoredBefore(std::time_t limit) = 0;
};

// How the SQLite storage writes behind: stored entries wait (and are found) in memory and
// are written in one transaction once `batchSize` wait or `flushInterval` after the first.
// A crash loses at most those (their files are scanned again).
struct WriteBehind {
    static constexpr std::size_t BatchSize = 256;
    static constexpr std::chrono::milliseconds FlushInterval{200};
    std::size_t batchSize = BatchSize;
    std::chrono::milliseconds flushInterval = FlushInterval;
};

std::unique_ptr<KeyStorage> makeMemoryStorage(size_t maxEntries);
// Throws std::runtime_error when the database cannot be opened or prepared.
std::unique_ptr<KeyStorage> makeSQLiteStorage(const std::string& path, WriteBehind writeBehind = {});

} // namespace VELTRA
