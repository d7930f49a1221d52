#pragma once
#include <cstdint>
#include <list>
#include <utility>

namespace VELTRA {

// The scan-cache key of one request: created zeroed by the worker, filled by the
// remote request, the lookup and the engines' scan, and finally stored.
struct CacheKey {
    unsigned cacheKeyCode = 0; // 0..3, remote requests only
    unsigned fileId = 0;       // remote requests; 0 means no remote lookup
    unsigned fileSize = 0;     // remote requests
    unsigned contentHash = 0;
    int64_t signatureTime = 0; // last signature update of engine section A
    unsigned archiveLimit = 0; // KB; 0xFFFFFFFF when archives are not scanned
    std::list<std::pair<int, int>> chunks; // (offset, length) of the blocks the engine read, in order

    bool operator==(const CacheKey&) const = default;
};

} // namespace VELTRA
