#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

namespace VELTRA {

// The scan-cache key of one request: created zeroed by the worker, filled by the
// remote request, the lookup and the engines' scan, and finally stored.
struct CacheKey {
    unsigned cacheKeyCode = 0; // 0..3, remote requests only
    unsigned fileId = 0;       // remote requests; 0 means no remote lookup
    unsigned fileSize = 0;     // remote requests
    // The light agents' chunk hash of a remote file (their wire form); 0 means no hash.
    unsigned contentHash = 0;
    int64_t signatureTime = 0; // last signature update of engine section A
    unsigned archiveLimit = 0; // KB; 0xFFFFFFFF when archives are not scanned
    std::list<std::pair<int, int>> chunks; // (offset, length) of the blocks the engine read, in order
    // SHA-256 of the bytes an engine read of a local file, in the order it read them
    // (ContentDigest::Size bytes; empty when none was taken). Only this decides that a
    // local file is known clean.
    std::string digest;
    // The local file of the request as the scan server opened it (-1: none). Engines read
    // this very file instead of looking its path up again, and change it (a repair) only
    // when `mayModify` says that the peer who asked for the scan may write it.
    int fileDescriptor = -1;
    bool mayModify = false;
    // The size of the regular file behind `fileDescriptor` as the scan server found it when
    // it opened it (-1: not known): an engine need not ask the descriptor again.
    int64_t fileLength = -1;
    // The local file's content as a lookup that missed read and digested it (a file of at
    // most ScanCache::SnapshotLimit bytes), and its SHA-256: an engine that only reads the
    // file may scan these very bytes, so that a scan reads and digests the file once.
    // Empty pointer: none.
    std::shared_ptr<const std::string> content;
    std::string contentDigest;

    bool operator==(const CacheKey&) const = default;
};

} // namespace VELTRA
