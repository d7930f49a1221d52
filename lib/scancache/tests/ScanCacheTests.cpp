/*
 * Checks that a clean result stored for some bytes is found again for exactly those bytes under
 * the same key, and for nothing else. The usual path is: writeFile puts content on disk,
 * engineReads fills a key as a scan would, storeClean records it, and FileIsSafe looks the file up
 * with a fresh key. A store has to come after engineReads, because a key without a digest or chunk
 * hash is refused. The ScanCacheStorage tests run on the memory and the SQLite storage with a
 * clock the test moves by hand, while the plain ScanCache tests each set up their own cache. The
 * last test checks ContentDigest::OfFile by itself.
 */
#include "scancache/ContentDigest.h"
#include "scancache/ScanCache.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <unordered_map>
#include <string>
#include <thread>
#include <vector>

namespace {

using VELTRA::CacheKey;
using VELTRA::ScanCache;
using Chunks = std::list<std::pair<int, int>>;

void writeFile(const std::string& path, const std::string& content)
{
    // The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed
    // and the file is closed before a lookup opens it. Truncating makes a shorter content replace
    // a longer one completely.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// What an engine's handler leaves in the key after reading the given blocks of
// `content` in order: the digest of a local file, the chunk hash of a remote one.
void engineReads(const ScanCache& cache, const std::string& content, const Chunks& reads, CacheKey& key)
{
    // The hash state has to start from these two words, the same ones HashBDChunks starts from;
    // otherwise a client's re-hash of the same blocks would not match.
    unsigned a = ScanCache::InitialWordA, b = ScanCache::InitialWordB, count = 0;
    VELTRA::ContentDigest digest;
    key.chunks.clear();
    for (const auto& [off, len] : reads) {
        // substr cuts a block that runs past the end, so the length recorded below is what was
        // really read, not what was asked for. An offset beyond the end throws.
        std::string block = content.substr(static_cast<size_t>(off), static_cast<size_t>(len));
        cache.ProcessHashChunk(a, b, reinterpret_cast<unsigned char*>(block.data()), block.size());
        digest.update(block.data(), block.size());
        // Finalize mixes the total of bytes into the hash, so the count has to add up over all
        // blocks, as it does in HashBDChunks.
        count += static_cast<unsigned>(block.size());
        key.chunks.emplace_back(off, static_cast<int>(block.size()));
    }
    // Only one of the two is set, matching what StoreFile demands: a digest for file id 0, a
    // non-zero chunk hash for any other id.
    if (key.fileId == 0)
        key.digest = digest.finish();
    else
        key.contentHash = cache.Finalize(a, b, count);
}

// The light agents' chunk hash of a whole content.
unsigned chunkHash(const ScanCache& cache, const std::string& content)
{
    unsigned a = ScanCache::InitialWordA, b = ScanCache::InitialWordB;
    // ProcessHashChunk takes a pointer to non-const bytes, so it is given a copy. One call over
    // the whole content gives the same hash as many calls over its blocks, since the state carries
    // over.
    std::string copy = content;
    cache.ProcessHashChunk(a, b, reinterpret_cast<unsigned char*>(copy.data()), copy.size());
    return cache.Finalize(a, b, static_cast<unsigned>(copy.size()));
}

// Splits a content into consecutive blocks that cover it front to back, the last one shortened to
// fit. Size 10003 with block 4096 gives {0,4096}, {4096,4096}, {8192,1811}; size 0 gives an empty
// list.
Chunks blocksOf(size_t size, int block)
{
    Chunks c;
    for (size_t off = 0; off < size; off += static_cast<size_t>(block))
        c.emplace_back(static_cast<int>(off), static_cast<int>(std::min<size_t>(block, size - off)));
    return c;
}

// The file id is left alone, which makes this the key of a local file. Two calls with the same
// arguments name the same entry once the content digest is equal, so tests store under one key and
// look up with another.
CacheKey localKey(int64_t sigTime = 1700000000, unsigned limit = 300)
{
    CacheKey k;
    k.signatureTime = sigTime;
    k.archiveLimit = limit;
    return k;
}

// Stores in the order the cache requires: StoreBDChunks only updates an entry that exists already.
// After StoreFile it finds the same chunks in place and returns without writing. The results are
// ignored here, so tests judge by the lookups that follow.
void storeClean(ScanCache& cache, const CacheKey& key)
{
    cache.StoreFile(key);
    cache.StoreBDChunks(key, key.chunks);
}

// Runs each test against a fresh cache of the storage kind given as parameter. The order of the
// members matters: the cache is destroyed first, so its database is closed before the folder is
// removed and the clock it reads outlives it.
class ScanCacheStorage : public ::testing::TestWithParam<ScanCache::StorageEngine> {
protected:
    void SetUp() override { ASSERT_TRUE(open(cache)); }
    // The interval of 24 is what the ClearOld tests count on. The memory storage makes no use of
    // the database path.
    bool open(ScanCache& c) { return c.InitKeyStorage(GetParam(), dir / "cache.db", 24); }

    VeltraTesting::TempDir dir;
    std::time_t clock = 1'000'000;
    // The lambda reads the member at every call, so a test ages entries just by adding to clock.
    ScanCache cache{[this] { return clock; }};
};

// Stores one scanned content, then varies either the file or the key, one thing at a time. Each
// variation has to miss, and the unvaried pair has to hit before and after.
TEST_P(ScanCacheStorage, UnchangedFileHitsAndAnyChangeMisses)
{
    const std::string file = dir / "f";
    const std::string content = std::string(10000, 'c') + "end";
    writeFile(file, content);
    CacheKey scanned = localKey();
    engineReads(cache, content, blocksOf(content.size(), 4096), scanned);
    storeClean(cache, scanned);

    // The lookup key starts without a digest; a hit fills in the one computed from the file, which
    // must equal the one the engine's reads produced.
    CacheKey lookup = localKey();
    EXPECT_TRUE(cache.FileIsSafe(file.c_str(), lookup));
    EXPECT_EQ(lookup.digest, scanned.digest);

    // The first two contents keep the length of 10003 bytes (5000 + 1 + 4999 + 3 for the second),
    // so only the digest can tell them apart. The last two keep the content and change the key
    // instead. Each case has its own key because a miss writes the digested content into it.
    struct Case {
        const char* label;
        std::string content;
        CacheKey key;
    } misses[] = {
        {"one byte changed", std::string(10000, 'c') + "enD", localKey()},
        {"byte swapped inside", std::string(5000, 'c') + "x" + std::string(4999, 'c') + "end", localKey()},
        {"appended", content + "!", localKey()},
        {"truncated", content.substr(0, 4096), localKey()},
        {"newer signatures", content, localKey(1700000001)},
        {"other archive limit", content, localKey(1700000000, 0xFFFFFFFF)},
    };
    for (auto& c : misses) {
        SCOPED_TRACE(c.label);
        writeFile(file, c.content);
        EXPECT_FALSE(cache.FileIsSafe(file.c_str(), c.key));
    }
    // With the first content back, the entry must still be there: a miss leaves stored entries
    // alone.
    writeFile(file, content);
    CacheKey again = localKey();
    EXPECT_TRUE(cache.FileIsSafe(file.c_str(), again));
}

// A lookup that misses hands the scan the bytes it digested; a clean verdict for them is
// tied to exactly those bytes, even when the file changes between lookup and scan.
TEST_P(ScanCacheStorage, AMissHandsTheScanTheContentItDigested)
{
    const std::string file = dir / "f";
    const std::string content = std::string(6000, 'a') + "tail";
    writeFile(file, content);
    CacheKey key = localKey();
    // The storage is still empty, so this lookup must miss, and the 6004 bytes are few enough to
    // be kept in the key.
    ASSERT_FALSE(cache.FileIsSafe(file.c_str(), key));
    ASSERT_TRUE(key.content);
    EXPECT_EQ(*key.content, content);

    // The file changes before the engine reads; the engine reads what was digested.
    writeFile(file, std::string(6000, 'b') + "tail");
    // The blocks come from the snapshot, not from the file, which holds other bytes by now. That
    // is why the digest of the reads equals contentDigest and the entry stored next belongs to the
    // first content.
    engineReads(cache, *key.content, blocksOf(key.content->size(), 4096), key);
    EXPECT_EQ(key.digest, key.contentDigest);
    storeClean(cache, key);

    CacheKey changed = localKey();
    EXPECT_FALSE(cache.FileIsSafe(file.c_str(), changed)) << "the changed file was never scanned";
    writeFile(file, content);
    CacheKey original = localKey();
    EXPECT_TRUE(cache.FileIsSafe(file.c_str(), original));
    EXPECT_FALSE(original.content) << "a hit scans nothing";

    // A file above the limit is not kept: the engine reads the file itself.
    writeFile(file, std::string(ScanCache::SnapshotLimit + 1, 'x'));
    // One byte over the limit is enough for the content not to be kept. The file is still digested
    // to its end, and the miss leaves content null.
    CacheKey large = localKey();
    EXPECT_FALSE(cache.FileIsSafe(file.c_str(), large));
    EXPECT_FALSE(large.content);
}

// Covers the ways a lookup has to fail when no complete scan stands behind it: a partial read, a
// key without a digest, a path that cannot be opened, and a folder.
TEST_P(ScanCacheStorage, PartlyReadOrUnhashedFilesNeverHit)
{
    const std::string file = dir / "f";
    const std::string content(9000, 'p');
    writeFile(file, content);

    CacheKey partial = localKey();
    // The digest covers only the first 4096 of 9000 bytes, so the entry is filed under a digest
    // that the lookup, which digests the whole file, does not arrive at.
    engineReads(cache, content, {{0, 4096}}, partial); // the engine looked at the head only
    storeClean(cache, partial);
    CacheKey lookup = localKey();
    EXPECT_FALSE(cache.FileIsSafe(file.c_str(), lookup));

    CacheKey unhashed = localKey(); // a scan by path leaves the key without a digest
    EXPECT_FALSE(cache.StoreFile(unhashed));
    EXPECT_FALSE(cache.FileIsSafe(file.c_str(), lookup));
    EXPECT_FALSE(cache.FileIsSafe((dir / "missing").c_str(), lookup));
    // A folder can be opened for reading on Linux, so it is not turned away by the open call as
    // the missing file is.
    EXPECT_FALSE(cache.FileIsSafe(dir.path().c_str(), lookup)) << "a folder is no clean file";
}

// Follows a remote file through its whole exchange: the hash is asked for by file id, then the
// chunks by file id and hash, then those blocks are hashed again on the client's copy.
TEST_P(ScanCacheStorage, RemoteEntriesAnswerHashAndChunksOfTheirFileId)
{
    const std::string content = std::string(3000, 'r') + std::string(3000, 's');
    CacheKey remote = localKey();
    remote.fileId = 77;
    remote.fileSize = static_cast<unsigned>(content.size());
    remote.cacheKeyCode = 2;
    // Two blocks out of 6000 bytes are enough here. The rule that the chunks must cover the whole
    // file is applied by FileIsSafe only, not by the lookups for remote ids.
    engineReads(cache, content, {{0, 1000}, {5000, 1000}}, remote);
    storeClean(cache, remote);

    CacheKey ask = remote;
    // ContentHashFromDB finds the entry without knowing the hash. GetBDChunks refuses a hash of 0,
    // so the answer of the first call has to be put into the key before the second.
    ask.contentHash = 0;
    ask.chunks.clear();
    EXPECT_EQ(cache.ContentHashFromDB(ask), remote.contentHash);
    ask.contentHash = remote.contentHash;
    // The list has to be empty on entry; GetBDChunks returns without filling a list that already
    // holds something.
    Chunks chunks;
    cache.GetBDChunks(ask, chunks);
    EXPECT_EQ(chunks, remote.chunks);

    // The client re-hashes those blocks of its file: equal while unchanged.
    const std::string file = dir / "client-copy";
    writeFile(file, content);
    EXPECT_EQ(cache.HashBDChunks(file.c_str(), chunks), remote.contentHash);
    // The length stays 6000 and the changed byte is at offset 5500, inside the second block of
    // 5000 to 5999. A change between the two blocks would go unnoticed, since those bytes are not
    // hashed.
    writeFile(file, std::string(3000, 'r') + std::string(2500, 's') + "S" + std::string(499, 's'));
    EXPECT_NE(cache.HashBDChunks(file.c_str(), chunks), remote.contentHash);
    // The second block now ends at 5500 instead of 6000. The short read makes HashBDChunks return
    // 0, a value Finalize does not produce, so it cannot equal a stored hash.
    writeFile(file, content.substr(0, 5500));
    EXPECT_EQ(cache.HashBDChunks(file.c_str(), chunks), 0u) << "blocks beyond the end";

    // Each change touches one field of the entry's identity. Without a file id both calls return
    // before any lookup; the others search for an entry that was not stored.
    struct Miss {
        const char* label;
        void (*change)(CacheKey&);
    } misses[] = {
        {"no file id", [](CacheKey& k) { k.fileId = 0; }},
        {"other size", [](CacheKey& k) { k.fileSize += 1; }},
        {"other code", [](CacheKey& k) { k.cacheKeyCode = 1; }},
        {"other signatures", [](CacheKey& k) { k.signatureTime += 1; }},
        {"other archive limit", [](CacheKey& k) { k.archiveLimit = 1; }},
    };
    for (const auto& m : misses) {
        SCOPED_TRACE(m.label);
        CacheKey k = ask;
        m.change(k);
        EXPECT_EQ(cache.ContentHashFromDB(k), 0u);
        Chunks none;
        cache.GetBDChunks(k, none);
        EXPECT_TRUE(none.empty());
    }
    // A new content stored for the same file id replaces the old one.
    CacheKey newer = remote;
    // The identity of a remote entry leaves the content out, so this store lands on the same entry
    // as before and overwrites its hash and chunks.
    engineReads(cache, std::string(6000, 'n'), {{0, 6000}}, newer);
    storeClean(cache, newer);
    EXPECT_EQ(cache.ContentHashFromDB(ask), newer.contentHash);
    // The entry is found but now carries the newer hash, and GetBDChunks hands out chunks only
    // when the hashes agree. Otherwise a client would hash the blocks of one content and compare
    // with another.
    Chunks stale;
    cache.GetBDChunks(ask, stale); // asks with the old hash
    EXPECT_TRUE(stale.empty());
}

// Entry a is stored at 1,000,000 and b 23 hours later at 1,082,800. After two more hours the clock
// shows 1,090,000, so the limit is 1,090,000 - 86,400 = 1,003,600: a lies before it and goes, b
// stays.
TEST_P(ScanCacheStorage, ClearOldDropsEntriesOlderThanTheIntervalInHours)
{
    const std::string oldFile = dir / "old", newFile = dir / "new";
    writeFile(oldFile, "old content");
    writeFile(newFile, "new content");
    CacheKey a = localKey(), b = localKey();
    engineReads(cache, "old content", blocksOf(11, 4096), a);
    storeClean(cache, a);
    clock += 23 * 3600;
    engineReads(cache, "new content", blocksOf(11, 4096), b);
    storeClean(cache, b);
    clock += 2 * 3600;
    EXPECT_TRUE(cache.ClearOld());
    CacheKey k1 = localKey(), k2 = localKey();
    EXPECT_FALSE(cache.FileIsSafe(oldFile.c_str(), k1));
    EXPECT_TRUE(cache.FileIsSafe(newFile.c_str(), k2));
}

// More entries than a storage keeps at hand in memory are all found (from memory or from
// the database), and all go together when they are old.
TEST_P(ScanCacheStorage, ManyEntriesAreFoundAndClearedTogether)
{
    const std::string file = dir / "f";
    const std::string content = "one content under many signature times";
    writeFile(file, content);
    // This makes 24,581 entries. The default entry limit of the memory storage must not be below
    // that, or the oldest would be dropped and the count of hits would fall short.
    constexpr int Entries = 3 * 8192 + 5;
    for (int i = 0; i < Entries; ++i) {
        // Content and digest are the same for all entries; the signature time alone keeps them
        // apart.
        CacheKey k = localKey(1700000000 + i);
        engineReads(cache, content, blocksOf(content.size(), 4096), k);
        storeClean(cache, k);
    }
    int found = 0;
    // The second round asks for everything again after the first has gone through all entries, so
    // an entry must be found whatever was looked up in between.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < Entries; ++i) {
            CacheKey lookup = localKey(1700000000 + i);
            found += cache.FileIsSafe(file.c_str(), lookup);
        }
    EXPECT_EQ(found, 2 * Entries);
    // All entries carry the same time stamp, since the clock stood still while they were stored.
    // At 25 hours they are all past the limit of 24.
    clock += 25 * 3600;
    EXPECT_TRUE(cache.ClearOld());
    int left = 0;
    for (int i = 0; i < Entries; ++i) {
        CacheKey lookup = localKey(1700000000 + i);
        left += cache.FileIsSafe(file.c_str(), lookup);
    }
    EXPECT_EQ(left, 0);
}

// The blocks recorded after an entry was stored decide its lookups from then on.
TEST_P(ScanCacheStorage, BlocksRecordedLaterDecideTheLookup)
{
    const std::string file = dir / "f";
    const std::string content = std::string(10000, 'b');
    writeFile(file, content);
    CacheKey k = localKey();
    engineReads(cache, content, blocksOf(content.size(), 4096), k);
    const Chunks whole = k.chunks;
    // The digest stays that of all 10,000 bytes, so the lookup does find the entry. It is turned
    // down because the chunks end at 4096, which is not the file's size.
    k.chunks = {{0, 4096}};
    cache.StoreFile(k);
    CacheKey first = localKey();
    EXPECT_FALSE(cache.FileIsSafe(file.c_str(), first)) << "only part of it was read";
    EXPECT_TRUE(cache.StoreBDChunks(k, whole));
    CacheKey second = localKey();
    EXPECT_TRUE(cache.FileIsSafe(file.c_str(), second));
    // New chunks replace the recorded ones and are not merged with them, so a shorter list takes
    // the hit away again.
    EXPECT_TRUE(cache.StoreBDChunks(k, {{0, 4096}}));
    CacheKey third = localKey();
    EXPECT_FALSE(cache.FileIsSafe(file.c_str(), third));
}

// Each thread has its own range of files, thread 2 for instance those from 40 to 59, and goes
// through miss, store and hit for each while the others do the same on the shared cache.
TEST_P(ScanCacheStorage, ConcurrentStoresAndLookups)
{
    constexpr int Threads = 6, Files = 20;
    std::vector<std::string> contents;
    for (int i = 0; i < Threads * Files; ++i) {
        // Every content has its own length and so its own digest. Without that, an entry stored by
        // one thread could turn another thread's expected miss into a hit.
        contents.push_back(std::string(static_cast<size_t>(100 + i), static_cast<char>('a' + i % 26)) +
                           std::to_string(i));
        writeFile(dir / std::to_string(i), contents.back());
    }
    // The threads only count what went wrong; the total is checked once all are joined. The
    // contents are complete before the first thread starts and are only read after that.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = t * Files; i < (t + 1) * Files; ++i) {
                const std::string path = dir / std::to_string(i);
                CacheKey before = localKey();
                if (cache.FileIsSafe(path.c_str(), before))
                    ++wrong;
                CacheKey k = localKey();
                engineReads(cache, contents[static_cast<size_t>(i)], blocksOf(contents[static_cast<size_t>(i)].size(), 64), k);
                storeClean(cache, k);
                CacheKey after = localKey();
                if (!cache.FileIsSafe(path.c_str(), after))
                    ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The generated names end up in the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Storage, ScanCacheStorage, ::testing::Values(ScanCache::MEMORY, ScanCache::SQLITE),
                         [](const auto& info) { return info.param == ScanCache::MEMORY ? "Memory" : "SQLite"; });

// Two contents of one length with the same chunk hash: a harmless one and one that
// carries a marker an engine would find. The chunk hash has 32 bits, so a birthday
// search over variants of each finds a pair in a fraction of a second.
std::pair<std::string, std::string> chunkHashCollision(const ScanCache& cache)
{
    // With about 65,536 variants on each side there are some 2^32 pairs, so about one match is to
    // be expected. The loop has no limit and ends with the first match.
    std::unordered_map<unsigned, std::string> harmless;
    for (unsigned i = 0;; ++i) {
        char variant[32];
        // Ten digits hold any 32-bit number at a fixed width. Both texts are therefore 30
        // characters long: 9 + 10 + 11 for the harmless one and 10 + 10 + 10 for the marked one.
        std::snprintf(variant, sizeof variant, "%010u", i);
        const std::string clean = std::string("harmless ") + variant + " ----------";
        harmless.emplace(chunkHash(cache, clean), clean);
        const std::string marked = std::string("MARKED-XX ") + variant + "----------";
        if (auto found = harmless.find(chunkHash(cache, marked)); found != harmless.end())
            return {found->second, marked};
    }
}

// A crafted file that shares a clean file's chunk hash and length does not borrow its
// verdict: local files are known clean only by their SHA-256 digest.
TEST_P(ScanCacheStorage, AFileSharingACleanFilesChunkHashDoesNotHit)
{
    const auto [clean, marked] = chunkHashCollision(cache);
    // These two checks make sure the pair really agrees in length and chunk hash; otherwise the
    // miss at the end would prove nothing.
    ASSERT_EQ(clean.size(), marked.size());
    ASSERT_EQ(chunkHash(cache, clean), chunkHash(cache, marked));
    const std::string file = dir / "f";
    CacheKey scanned = localKey();
    engineReads(cache, clean, blocksOf(clean.size(), 4096), scanned);
    storeClean(cache, scanned);
    writeFile(file, clean);
    CacheKey same = localKey();
    EXPECT_TRUE(cache.FileIsSafe(file.c_str(), same));
    writeFile(file, marked);
    CacheKey crafted = localKey();
    EXPECT_FALSE(cache.FileIsSafe(file.c_str(), crafted));
}

TEST(ScanCache, HashDoesNotDependOnHowTheBytesAreSplit)
{
    // No storage is set up, since hashing does not need one.
    ScanCache cache;
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += static_cast<char>(i * 7);
    for (const unsigned fileId : {0u, 5u}) { // local: the digest, remote: the chunk hash
        SCOPED_TRACE(fileId == 0 ? "digest" : "chunk hash");
        auto taken = [&](const std::string& bytes, const Chunks& reads) {
            CacheKey key;
            key.fileId = fileId;
            engineReads(cache, bytes, reads, key);
            return fileId == 0 ? key.digest : std::to_string(key.contentHash);
        };
        const std::string whole = taken(content, {{0, 20000}});
        // Blocks of 333 leave a rest of 20 bytes (60 * 333 = 19,980), and blocks of 4096 one of
        // 3616, so both splits end with a short block.
        EXPECT_EQ(taken(content, blocksOf(content.size(), 4096)), whole);
        EXPECT_EQ(taken(content, blocksOf(content.size(), 333)), whole);
        EXPECT_NE(whole, fileId == 0 ? std::string() : "0");
        // Even an empty content gets a digest or a non-zero hash, so it can be told from a key
        // that was never hashed.
        EXPECT_NE(taken("", {}), fileId == 0 ? std::string() : "0");
        // Contents of zero bytes only must still differ by length. In the chunk hash a zero byte
        // changes nothing by the XOR, but the multiplication and the byte count do.
        EXPECT_NE(taken(std::string(1, '\0'), {{0, 1}}), taken(std::string(2, '\0'), {{0, 2}}));
    }
}

// However the cache ended up without a storage, every operation has to decline quietly instead of
// failing on the null pointer.
TEST(ScanCache, WithoutStorageKeepsAndFindsNothing)
{
    VeltraTesting::TempDir dir;
    const std::string file = dir / "f";
    writeFile(file, "content");
    struct Case {
        const char* label;
        ScanCache::StorageEngine engine;
        std::string database;
    } cases[] = {
        {"never initialised", ScanCache::MEMORY, "-"},
        {"sqlite without a file", ScanCache::SQLITE, ""},
        {"sqlite in a missing folder", ScanCache::SQLITE, dir / "missing/cache.db"},
        {"sqlite over a non-database file", ScanCache::SQLITE, file},
        {"unknown kind", static_cast<ScanCache::StorageEngine>(7), dir / "x.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScanCache cache;
        // The dash is only a mark of this test: for that case InitKeyStorage is not called at all.
        if (c.database != "-") {
            EXPECT_FALSE(cache.InitKeyStorage(c.engine, c.database, 1));
        }
        CacheKey k = localKey();
        // The key gets a valid digest, so StoreFile can only refuse it for want of a storage.
        engineReads(cache, "content", {{0, 7}}, k);
        EXPECT_FALSE(cache.StoreFile(k));
        cache.StoreBDChunks(k, k.chunks);
        CacheKey lookup = localKey();
        EXPECT_FALSE(cache.FileIsSafe(file.c_str(), lookup));
        EXPECT_FALSE(cache.ClearOld());
    }
}

TEST(ScanCache, SQLiteEntriesOutliveTheCacheObject)
{
    VeltraTesting::TempDir dir;
    const std::string file = dir / "f";
    writeFile(file, "persistent");
    {
        ScanCache cache;
        ASSERT_TRUE(cache.InitKeyStorage(ScanCache::SQLITE, dir / "cache.db", 24));
        CacheKey k = localKey();
        engineReads(cache, "persistent", {{0, 10}}, k);
        storeClean(cache, k);
    }
    // The first cache is destroyed at the end of the block above, so this one has nothing but the
    // database file to answer from.
    ScanCache reopened;
    ASSERT_TRUE(reopened.InitKeyStorage(ScanCache::SQLITE, dir / "cache.db", 24));
    CacheKey lookup = localKey();
    EXPECT_TRUE(reopened.FileIsSafe(file.c_str(), lookup));
}

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    // A file that does not exist gives 0, which no existing file in these tests is expected to
    // have, so a failed stat does not pass for mode 0600.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

// The cache names the files found clean (root's among them): its database and the files
// SQLite keeps beside it are readable by their owner alone, also when an older version
// left them readable by everyone.
TEST(ScanCache, TheDatabaseAndItsCompanionFilesAreTheOwnersAlone)
{
    VeltraTesting::TempDir dir;
    const std::string database = dir / "cache.db";
    {
        ScanCache cache;
        ASSERT_TRUE(cache.InitKeyStorage(ScanCache::SQLITE, database, 24));
        CacheKey k = localKey();
        engineReads(cache, "fresh", {{0, 5}}, k);
        storeClean(cache, k);
        // The modes are read while the cache is still open, because SQLite normally removes the
        // -wal and -shm files when the last connection closes.
        EXPECT_EQ(modeOf(database), 0600u);
        EXPECT_EQ(modeOf(database + "-wal"), 0600u);
        EXPECT_EQ(modeOf(database + "-shm"), 0600u);
    }

    const std::string older = dir / "older.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(older.c_str(), &db), SQLITE_OK);
    // The mode is set before the write-ahead log is switched on, as SQLite gives the -wal and -shm
    // files the mode of the database itself.
    ASSERT_EQ(::chmod(older.c_str(), 0644), 0);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // In WAL mode SQLite makes no rollback journal, so an empty one is put there by hand.
    writeFile(older + "-journal", "");
    ASSERT_EQ(::chmod((older + "-journal").c_str(), 0644), 0);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ASSERT_EQ(modeOf(older + suffix), 0644u) << suffix;
    {
        ScanCache cache;
        // The connection opened above is kept until the end of the test, so the companion files
        // exist already and the cache has to tighten them, not just create new ones.
        ASSERT_TRUE(cache.InitKeyStorage(ScanCache::SQLITE, older, 24));
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(older + suffix), 0600u) << suffix;
        // An empty journal is SQLite's to remove; while it is there, it is the owner's alone.
        EXPECT_TRUE(modeOf(older + "-journal") == 0600u || modeOf(older + "-journal") == 0u);
    }
    sqlite3_close(db);
}

// Entries are written behind in batches: each is found at once, and every one is in
// the file once the cache is closed.
TEST(ScanCache, SQLiteEntriesWrittenBehindAreFoundAtOnceAndKept)
{
    VeltraTesting::TempDir dir;
    const int count = 600; // more than two batches
    std::vector<std::string> contents;
    {
        ScanCache cache;
        ASSERT_TRUE(cache.InitKeyStorage(ScanCache::SQLITE, dir / "cache.db", 24));
        for (int i = 0; i < count; ++i) {
            const std::string file = dir / ("f" + std::to_string(i));
            contents.push_back("content " + std::to_string(i));
            writeFile(file, contents.back());
            CacheKey k = localKey();
            engineReads(cache, contents.back(), {{0, static_cast<int>(contents.back().size())}}, k);
            storeClean(cache, k);
            // The lookup follows its store directly, when the entry may not have reached the
            // database yet, so entries still waiting to be written must be searched too.
            CacheKey lookup = localKey();
            ASSERT_TRUE(cache.FileIsSafe(file.c_str(), lookup)) << i;
        }
    }
    ScanCache reopened;
    ASSERT_TRUE(reopened.InitKeyStorage(ScanCache::SQLITE, dir / "cache.db", 24));
    for (int i = 0; i < count; ++i) {
        CacheKey lookup = localKey();
        EXPECT_TRUE(reopened.FileIsSafe((dir / ("f" + std::to_string(i))).c_str(), lookup)) << i;
    }
}

// A database written under the former layout (local files told apart by a 32-bit
// hash) is not trusted: its entries are gone, and the cache works on.
TEST(ScanCache, EntriesOfTheFormerLayoutAreDropped)
{
    VeltraTesting::TempDir dir;
    const std::string file = dir / "f";
    const std::string content = "stored under the former key";
    writeFile(file, content);
    const std::string database = dir / "cache.db";
    // Built early because chunkHash needs it for the row below; it gets its storage only after the
    // old database is written and closed.
    ScanCache cache;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        // The row matches localKey in signature time and archive limit, and its chunks, written as
        // offset:length, cover all 27 bytes. Only the missing digest stands between it and a hit.
        const std::string sql =
            "CREATE TABLE clean_files (file_id INTEGER NOT NULL, file_size INTEGER NOT NULL, code INTEGER NOT NULL,"
            " sig_time INTEGER NOT NULL, archive_limit INTEGER NOT NULL, hash_key INTEGER NOT NULL,"
            " content_hash INTEGER NOT NULL, chunks TEXT NOT NULL DEFAULT '', stored_at INTEGER NOT NULL,"
            " PRIMARY KEY (file_id, file_size, code, sig_time, archive_limit, hash_key));"
            "INSERT INTO clean_files VALUES (0, 0, 0, 1700000000, 300, " +
            std::to_string(chunkHash(cache, content)) + ", " + std::to_string(chunkHash(cache, content)) + ", '0:" +
            std::to_string(content.size()) + ";', 0);";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_TRUE(cache.InitKeyStorage(ScanCache::SQLITE, database, 24));
    CacheKey lookup = localKey();
    EXPECT_FALSE(cache.FileIsSafe(file.c_str(), lookup));
    CacheKey k = localKey();
    engineReads(cache, content, {{0, static_cast<int>(content.size())}}, k);
    storeClean(cache, k);
    EXPECT_TRUE(cache.FileIsSafe(file.c_str(), lookup));
}

// Entries of the layout before the present one (the same columns in a table with row
// ids) are carried over, and the cache works on.
TEST(ScanCache, EntriesOfTheRowTableLayoutAreCarriedOver)
{
    VeltraTesting::TempDir dir;
    const std::string file = dir / "f", other = dir / "g";
    const std::string content = "stored under the row table layout";
    writeFile(file, content);
    writeFile(other, "stored after the change");
    const std::string database = dir / "cache.db";
    ScanCache cache;
    {
        CacheKey k = localKey();
        engineReads(cache, content, {{0, static_cast<int>(content.size())}}, k);
        std::string digest;
        // Each digest byte becomes two hex digits for the SQL blob literal, 0x3f for instance
        // "3f". Reading the bytes as unsigned keeps the index into the digits from going negative.
        for (unsigned char c : k.digest) {
            const char* hex = "0123456789abcdef";
            digest += hex[c >> 4];
            digest += hex[c & 15];
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        // The stored time of 0 does not matter here, since ClearOld is not called. The
        // user_version is written along with the row, so the database states which layout it has.
        const std::string sql =
            "CREATE TABLE clean_files (file_id INTEGER NOT NULL, file_size INTEGER NOT NULL, code INTEGER NOT NULL,"
            " sig_time INTEGER NOT NULL, archive_limit INTEGER NOT NULL, digest BLOB NOT NULL,"
            " content_hash INTEGER NOT NULL, chunks TEXT NOT NULL DEFAULT '', stored_at INTEGER NOT NULL,"
            " PRIMARY KEY (file_id, file_size, code, sig_time, archive_limit, digest));"
            "INSERT INTO clean_files VALUES (0, 0, 0, 1700000000, 300, x'" +
            digest + "', 0, '0:" + std::to_string(content.size()) + ";', 0); PRAGMA user_version = 2;";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_TRUE(cache.InitKeyStorage(ScanCache::SQLITE, database, 24));
    CacheKey lookup = localKey();
    EXPECT_TRUE(cache.FileIsSafe(file.c_str(), lookup));
    // Only the one row was carried over, so the other file is unknown until its own result is
    // stored.
    CacheKey missing = localKey();
    EXPECT_FALSE(cache.FileIsSafe(other.c_str(), missing));
    CacheKey k = localKey();
    engineReads(cache, "stored after the change", {{0, 23}}, k);
    storeClean(cache, k);
    CacheKey found = localKey();
    EXPECT_TRUE(cache.FileIsSafe(other.c_str(), found));
}

// When the disk is full every store fails: that is reported, once per interval and
// with the count of entries lost, not once per entry and not silently.
TEST(ScanCache, StoresThatFailOnAFullDiskAreReportedAtARate)
{
    VeltraTesting::TempDir dir;
    // The file-size limit of a child process stands in for the full disk.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status and leaves by ::_exit, so the destructors copied
    // from the parent, the folder's among them, do not run twice.
    if (child == 0) {
        // By default this signal ends a process that writes past its file-size limit. Ignored, the
        // write fails with an error instead, as it would on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        VeltraTesting::LogCapture log("vlavserver.ScanCache");
        // The clock must not start at 0, because the cache takes a last report time of 0 to mean
        // that nothing was reported yet.
        std::time_t clock = 1000;
        // The date stays: the interval is counted on the steady clock alone.
        const std::time_t date = 1000;
        ScanCache cache([&] { return date; }, ScanCache::DefaultMaxMemoryEntries, 60, [&] { return clock; });
        // The database has to be created before the limit is lowered, or opening it would fail
        // already.
        if (!cache.InitKeyStorage(ScanCache::SQLITE, dir / "cache.db", 24))
            ::_exit(10);
        rlimit limit{0, 0};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1; // no file may grow any more
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int stored = 0;
        // The first failure is reported at 1000 and the others up to i = 99 are only counted. Then
        // the clock jumps to 1061, and as 61 is not less than 60, the next failure is reported;
        // the rest fall into the new interval. That makes two lines.
        for (int i = 0; i < 200; ++i) {
            CacheKey k = localKey();
            const std::string content = "entry " + std::to_string(i) + std::string(3000, 'x');
            engineReads(cache, content, {{0, static_cast<int>(content.size())}}, k);
            stored += cache.StoreFile(k) ? 1 : 0;
            if (i == 99)
                clock += 61;
        }
        int lines = 0;
        for (const auto& text : log.texts())
            lines += text.rfind("Cannot store scan cache entries", 0) == 0 ? 1 : 0;
        // Exit status: stores that went through (none expected) * 10 + lines logged.
        ::_exit(stored * 10 + lines);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "one report per interval, none stored";
}

TEST(ScanCache, MemoryStorageForgetsTheOldestBeyondItsLimit)
{
    VeltraTesting::TempDir dir;
    // The empty clock makes the cache use the system time. The three stores normally fall within
    // one second, so their time stamps alone do not tell which entry is the oldest.
    ScanCache cache({}, 2);
    ASSERT_TRUE(cache.InitKeyStorage(ScanCache::MEMORY, "", 24));
    for (const char* name : {"one", "two", "three"}) {
        writeFile(dir / name, name);
        CacheKey k = localKey();
        engineReads(cache, name, {{0, static_cast<int>(std::string(name).size())}}, k);
        storeClean(cache, k);
    }
    CacheKey k1 = localKey(), k2 = localKey(), k3 = localKey();
    EXPECT_FALSE(cache.FileIsSafe((dir / "one").c_str(), k1));
    EXPECT_TRUE(cache.FileIsSafe((dir / "two").c_str(), k2));
    EXPECT_TRUE(cache.FileIsSafe((dir / "three").c_str(), k3));
}

} // namespace

namespace {

// The expected digest, taken over the content in memory with a single update, against which the
// digest read from a file is compared.
std::string digestOf(const std::string& content)
{
    VELTRA::ContentDigest digest;
    digest.update(content.data(), content.size());
    return digest.finish();
}

// A file is digested to its end whatever size its reader was told, and one digest never
// carries bytes of the file digested before it.
TEST(ContentDigestOfFile, ReadsEachFileWholeAndAlone)
{
    VeltraTesting::TempDir dir;
    const std::string small = dir / "small";
    const std::string large = dir / "large";
    // 204,807 bytes, well above the limit of 1024 used below. The pattern repeats every 23 bytes,
    // so blocks of a power-of-two size differ from their neighbours and a mix-up in their order
    // would change the digest.
    std::string big(200 * 1024 + 7, 'x');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 23);
    writeFile(small, "0123456789");
    writeFile(large, big);
    struct Case {
        std::string path;
        std::string content;
        std::int64_t knownSize;
    };
    // Known sizes are unknown (-1), exact, too small and 0; none may cut the reading short. The
    // small file comes again after the large one to show that no bytes of the longer read are left
    // in its digest.
    const Case cases[] = {
        {small, "0123456789", -1}, {small, "0123456789", 10}, {small, "0123456789", 3}, {small, "0123456789", 0},
        {large, big, -1},          {large, big, 1000},        {small, "0123456789", 10},
    };
    for (const auto& c : cases) {
        const int fd = ::open(c.path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::uint64_t length = 0;
        std::string content;
        bool kept = false;
        const std::string digest = VELTRA::ContentDigest::OfFile(fd, length, content, 1024, kept, c.knownSize);
        ::close(fd);
        EXPECT_EQ(length, c.content.size()) << c.path << " " << c.knownSize;
        EXPECT_EQ(digest, digestOf(c.content)) << c.path << " " << c.knownSize;
        // The content is handed back only when it fits the limit of 1024. For the large file it
        // must come back empty, not cut off at the limit.
        EXPECT_EQ(kept, c.content.size() <= 1024);
        EXPECT_EQ(content, kept ? c.content : std::string());
    }
}

} // namespace
