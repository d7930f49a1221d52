/*
 * Drives the duplicate-report cache with a hand-moved clock to check when an entry counts as a
 * repeat, expires and leaves. Fixture tests store a record, advance `now` and ask again, so
 * nothing sleeps. The last test uses the process-wide instance from eight threads instead.
 */
#include "vlavquarantine/SOAInodeCache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using VELTRA::SOAInodeCache;

struct stat Record(uint64_t inode, uint32_t uid)
{
    struct stat status {};
    status.st_ino = inode;
    status.st_uid = uid;
    return status;
}

class SOAInodeCacheTest : public ::testing::Test {
protected:
    // Declared before the cache because its clock lambda reads this member, and members are built
    // in order.
    SOAInodeCache::TimePoint now{};
    SOAInodeCache cache{SOAInodeCache::Lifetime, [this] { return now; }};
};

TEST_F(SOAInodeCacheTest, OneReportPerFileAndUserWithinThirtySeconds)
{
    const auto file = Record(4711, 501);
    EXPECT_FALSE(cache.hasDuplicateReport(file));
    cache.storeFileInfo(file);
    now += 10s;
    EXPECT_TRUE(cache.hasDuplicateReport(file));
    // The same file for another user, another file for the same user.
    EXPECT_FALSE(cache.hasDuplicateReport(Record(4711, 502)));
    EXPECT_FALSE(cache.hasDuplicateReport(Record(4712, 501)));
    // 10000 + 19999 = 29999 ms after the store: the last millisecond that still counts.
    now += 19999ms;
    EXPECT_TRUE(cache.hasDuplicateReport(file));
    now += 1ms; // 30000 ms old
    // The look-ups above did not renew the entry, or it would still count here.
    EXPECT_FALSE(cache.hasDuplicateReport(file));
}

TEST_F(SOAInodeCacheTest, StoringAgainStartsANewPeriod)
{
    const auto file = Record(1, 0);
    cache.storeFileInfo(file);
    now += 31s;
    EXPECT_FALSE(cache.hasDuplicateReport(file));
    cache.storeFileInfo(file);
    // 60 s after the first store but 29 s after the second, so only a renewed time gives true.
    now += 29s;
    EXPECT_TRUE(cache.hasDuplicateReport(file));
}

TEST_F(SOAInodeCacheTest, RemovesAndPurges)
{
    cache.removeFileInfo(Record(9, 9)); // never stored: nothing happens
    EXPECT_EQ(cache.size(), 0u);
    cache.storeFileInfo(Record(1, 1));
    cache.storeFileInfo(Record(2, 1));
    cache.removeFileInfo(Record(1, 1));
    EXPECT_FALSE(cache.hasDuplicateReport(Record(1, 1)));
    EXPECT_TRUE(cache.hasDuplicateReport(Record(2, 1)));
    // Record 2 reaches its lifetime here, yet size() still counts it.
    now += 30s;
    // Expired entries go when a later one is stored.
    EXPECT_EQ(cache.size(), 1u);
    cache.storeFileInfo(Record(3, 1));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.hasDuplicateReport(Record(3, 1)));
}

TEST(SOAInodeCacheInstanceTest, OneCachePerProcessSafeFromManyThreads)
{
    SOAInodeCache* seen[8] = {};
    std::vector<std::thread> threads;
    for (int n = 0; n < 8; ++n)
        threads.emplace_back([n, &seen] {
            seen[n] = &SOAInodeCache::instance();
            for (uint64_t inode = 0; inode < 200; ++inode) {
                // Thread 3 uses inodes 1003000 to 1003199; the ranges never overlap, so no thread
                // removes another's entry before its look-up.
                const auto record = Record(1000000 + n * 1000 + inode, 77);
                SOAInodeCache::instance().storeFileInfo(record);
                if (!SOAInodeCache::instance().hasDuplicateReport(record))
                    ADD_FAILURE() << "stored entry missing";
                SOAInodeCache::instance().removeFileInfo(record);
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (auto* cache : seen)
        EXPECT_EQ(cache, seen[0]);
}

} // namespace
