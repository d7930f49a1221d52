#include "scancache/ScanCache.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using VELTRA::CacheKey;
using VELTRA::ScanCache;
using Chunks = std::list<std::pair<int, int>>;

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// What an engine's file handler leaves in the key after reading the given
// blocks of `content` in order.
void engineReads(const ScanCache& cache, const std::string& content, const Chunks& reads, CacheKey& key)
{
    unsigned a = ScanCache::InitialWordA, b = ScanCache::InitialWordB, count = 0;
    key.chunks.clear();
    for (const auto& [off, len] : reads) {
        std::string block = content.substr(static_cast<size_t>(off), static_cast<size_t>(len));
        cache.ProcessHashChunk(a, b, reinterpret_cast<unsigned char*>(block.data()), block.size());
        count += static_cast<unsigned>(block.size());
        key.chunks.emplace_back(off, static_cast<int>(block.size()));
    }
    key.contentHash = cache.Finalize(a, b, count);
}

Chunks blocksOf(size_t size, int block)
{
    Chunks c;
    for (size_t off = 0; off < size; off += static_cast<size_t>(block))
        c.emplace_back(static_cast<int>(off), static_cast<int>(std::min<size_t>(block, size - off)));
    return c;
}

CacheKey localKey(int64_t sigTime = 1700000000, unsigned limit = 300)
{
    CacheKey k;
    k.signatureTime = sigTime;
    k.archiveLimit = limit;
    return k;
}

void storeClean(ScanCache& cache, const CacheKey& key)
{
    cache.StoreFile(key);
    cache.StoreBDChunks(key, key.chunks);
}

class ScanCacheStorage : public ::testing::TestWithParam<ScanCache::StorageEngine> {
protected:
    void SetUp() override { ASSERT_TRUE(open(cache)); }
    bool open(ScanCache& c) { return c.InitKeyStorage(GetParam(), dir / "cache.db", 24); }

    VeltraTesting::TempDir dir;
    std::time_t clock = 1'000'000;
    ScanCache cache{[this] { return clock; }};
};

TEST_P(ScanCacheStorage, UnchangedFileHitsAndAnyChangeMisses)
{
    const std::string file = dir / "f";
    const std::string content = std::string(10000, 'c') + "end";
    writeFile(file, content);
    CacheKey scanned = localKey();
    engineReads(cache, content, blocksOf(content.size(), 4096), scanned);
    storeClean(cache, scanned);

    CacheKey lookup = localKey();
    EXPECT_TRUE(cache.FileIsSafe(file.c_str(), lookup));
    EXPECT_EQ(lookup.contentHash, scanned.contentHash);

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
    writeFile(file, content);
    CacheKey again = localKey();
    EXPECT_TRUE(cache.FileIsSafe(file.c_str(), again));
}

TEST_P(ScanCacheStorage, PartlyReadOrUnhashedFilesNeverHit)
{
    const std::string file = dir / "f";
    const std::string content(9000, 'p');
    writeFile(file, content);

    CacheKey partial = localKey();
    engineReads(cache, content, {{0, 4096}}, partial); // the engine looked at the head only
    storeClean(cache, partial);
    CacheKey lookup = localKey();
    EXPECT_FALSE(cache.FileIsSafe(file.c_str(), lookup));

    CacheKey unhashed = localKey(); // a scan by path leaves the key without a hash
    EXPECT_FALSE(cache.StoreFile(unhashed));
    EXPECT_FALSE(cache.FileIsSafe(file.c_str(), lookup));
    EXPECT_FALSE(cache.FileIsSafe((dir / "missing").c_str(), lookup));
    EXPECT_FALSE(cache.FileIsSafe(dir.path().c_str(), lookup)) << "a folder is no clean file";
}

TEST_P(ScanCacheStorage, RemoteEntriesAnswerHashAndChunksOfTheirFileId)
{
    const std::string content = std::string(3000, 'r') + std::string(3000, 's');
    CacheKey remote = localKey();
    remote.fileId = 77;
    remote.fileSize = static_cast<unsigned>(content.size());
    remote.cacheKeyCode = 2;
    engineReads(cache, content, {{0, 1000}, {5000, 1000}}, remote);
    storeClean(cache, remote);

    CacheKey ask = remote;
    ask.contentHash = 0;
    ask.chunks.clear();
    EXPECT_EQ(cache.ContentHashFromDB(ask), remote.contentHash);
    ask.contentHash = remote.contentHash;
    Chunks chunks;
    cache.GetBDChunks(ask, chunks);
    EXPECT_EQ(chunks, remote.chunks);

    // The client re-hashes those blocks of its file: equal while unchanged.
    const std::string file = dir / "client-copy";
    writeFile(file, content);
    EXPECT_EQ(cache.HashBDChunks(file.c_str(), chunks), remote.contentHash);
    writeFile(file, std::string(3000, 'r') + std::string(2500, 's') + "S" + std::string(499, 's'));
    EXPECT_NE(cache.HashBDChunks(file.c_str(), chunks), remote.contentHash);
    writeFile(file, content.substr(0, 5500));
    EXPECT_EQ(cache.HashBDChunks(file.c_str(), chunks), 0u) << "blocks beyond the end";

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
    engineReads(cache, std::string(6000, 'n'), {{0, 6000}}, newer);
    storeClean(cache, newer);
    EXPECT_EQ(cache.ContentHashFromDB(ask), newer.contentHash);
    Chunks stale;
    cache.GetBDChunks(ask, stale); // asks with the old hash
    EXPECT_TRUE(stale.empty());
}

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

TEST_P(ScanCacheStorage, ConcurrentStoresAndLookups)
{
    constexpr int Threads = 6, Files = 20;
    std::vector<std::string> contents;
    for (int i = 0; i < Threads * Files; ++i) {
        contents.push_back(std::string(static_cast<size_t>(100 + i), static_cast<char>('a' + i % 26)) +
                           std::to_string(i));
        writeFile(dir / std::to_string(i), contents.back());
    }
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

INSTANTIATE_TEST_SUITE_P(Storage, ScanCacheStorage, ::testing::Values(ScanCache::MEMORY, ScanCache::SQLITE),
                         [](const auto& info) { return info.param == ScanCache::MEMORY ? "Memory" : "SQLite"; });

TEST(ScanCache, HashDoesNotDependOnHowTheBytesAreSplit)
{
    ScanCache cache;
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += static_cast<char>(i * 7);
    CacheKey whole, blocks, odd;
    engineReads(cache, content, {{0, 20000}}, whole);
    engineReads(cache, content, blocksOf(content.size(), 4096), blocks);
    engineReads(cache, content, blocksOf(content.size(), 333), odd);
    EXPECT_EQ(whole.contentHash, blocks.contentHash);
    EXPECT_EQ(whole.contentHash, odd.contentHash);
    EXPECT_NE(whole.contentHash, 0u);
    CacheKey empty;
    engineReads(cache, "", {}, empty);
    EXPECT_NE(empty.contentHash, 0u);
    CacheKey zeros1, zeros2;
    engineReads(cache, std::string(1, '\0'), {{0, 1}}, zeros1);
    engineReads(cache, std::string(2, '\0'), {{0, 2}}, zeros2);
    EXPECT_NE(zeros1.contentHash, zeros2.contentHash);
}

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
        if (c.database != "-") {
            EXPECT_FALSE(cache.InitKeyStorage(c.engine, c.database, 1));
        }
        CacheKey k = localKey();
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
    ScanCache reopened;
    ASSERT_TRUE(reopened.InitKeyStorage(ScanCache::SQLITE, dir / "cache.db", 24));
    CacheKey lookup = localKey();
    EXPECT_TRUE(reopened.FileIsSafe(file.c_str(), lookup));
}

TEST(ScanCache, MemoryStorageForgetsTheOldestBeyondItsLimit)
{
    VeltraTesting::TempDir dir;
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
