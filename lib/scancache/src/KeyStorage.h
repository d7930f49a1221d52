#pragma once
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

// What identifies a stored result. Local results (file id 0) are told apart by
// their content hash; a remote file id keeps only its latest content hash.
struct EntryId {
    unsigned fileId = 0;
    unsigned fileSize = 0;
    unsigned code = 0;
    int64_t signatureTime = 0;
    unsigned archiveLimit = 0;
    unsigned hashKey = 0;

    auto tie() const { return std::tie(fileId, fileSize, code, signatureTime, archiveLimit, hashKey); }
    bool operator<(const EntryId& o) const { return tie() < o.tie(); }
};

struct Entry {
    EntryId id;
    unsigned contentHash = 0;
    ChunkList chunks;
    std::time_t storedAt = 0;
};

class KeyStorage {
public:
    virtual ~KeyStorage() = default;
    virtual bool put(const Entry& entry) = 0;
    virtual bool setChunks(const EntryId& id, const ChunkList& chunks) = 0;
    virtual std::optional<Entry> get(const EntryId& id) = 0;
    virtual bool removeStoredBefore(std::time_t limit) = 0;
};

std::unique_ptr<KeyStorage> makeMemoryStorage(size_t maxEntries);
// Throws std::runtime_error when the database cannot be opened or prepared.
std::unique_ptr<KeyStorage> makeSQLiteStorage(const std::string& path);

} // namespace VELTRA
