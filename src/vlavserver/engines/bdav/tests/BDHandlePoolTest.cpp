/*
 * Drives the handle pool against a fake core made of plain functions, so that each request of the
 * pool can be read back from one global record. The fixture resets that record, hands the
 * functions to the pool and gives the pool a clock that the tests set by hand. Instances go out
 * through handle() and come back through releaseHandle(); the tests then look at idleCount(), the
 * recorded options and the set of live instances. A handle shared by pool and test stays alive
 * until both let go, so tests that check deletion drop their own reference first.
 */
#include "BDTestSupport.h"

#include "bdav/BDAVHandlePool.h"
#include "vlutil/MonotonicSeconds.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <ctime>
#include <set>
#include <utility>
#include <vector>

namespace {

using VELTRA::AHandlePool;
using VELTRA::BDAVHandlePool;
using VELTRA::ScanProfile;
using Profile = Poco::SharedPtr<ScanProfile>;

// A core that records what the pool asks of it.
struct FakeCore {
    // Option and value of each call in call order, over all instances together; the instance
    // itself is not recorded.
    std::vector<std::pair<int32_t, uint64_t>> sets;
    std::set<void*> alive;
    int created = 0;
    bool failNew = false;
    bool failCache = false;
    bool failDelete = false;
    // Only the addresses matter. They repeat after 64 instances, so a test that keeps more alive
    // at once could no longer tell them apart in alive.
    int slots[64] = {};
} g_core;

void* fakeNew()
{
    if (g_core.failNew)
        return nullptr;
    void* p = &g_core.slots[g_core.created++ % 64];
    g_core.alive.insert(p);
    return p;
}

int32_t fakeDelete(void* p)
{
    // The instance leaves the set even when failDelete is on, so a test can see both that the
    // deletion was asked for and how its failure is reported.
    g_core.alive.erase(p);
    return g_core.failDelete ? 7 : 0;
}

int32_t fakeSet(void*, int32_t option, ...)
{
    va_list ap;
    va_start(ap, option);
    uint64_t value = 0;
    // va_arg must name the type the caller passed, or the behaviour is undefined: a pointer for 60
    // and 39, 64 bits for 71, 32 bits for the others. All are widened to one type for the record.
    if (option == 60 || option == 39)
        value = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
    else if (option == 71)
        value = va_arg(ap, uint64_t);
    else
        value = va_arg(ap, uint32_t);
    va_end(ap);
    g_core.sets.emplace_back(option, value);
    return option == 102 && g_core.failCache ? 1 : 0;
}

uint32_t fakeDetection(uint32_t, __ObjectInfoEntry*)
{
    return 1;
}

class HandlePool : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_core = FakeCore{};
        core.CoreNewInstance = &fakeNew;
        core.CoreDeleteInstance = &fakeDelete;
        core.CoreSet = &fakeSet;
        callbacks.size = sizeof(callbacks);
        pool.init(core, callbacks, &fakeDetection, nullptr);
    }

    VeltraTesting::TempRoot root;
    BDTest::LogCapture log{{"vlavserver.BDAVHandlePool", "vlavserver.BDHandleWrapper"}};
    std::time_t now = Veltra::MonotonicSeconds(); // the pool's own clock
    BDAVHandlePool::TBDCore core;
    bdcback64_t callbacks{};
    // The lambda reads now at each call, so assigning to now moves the pool's time. now is
    // declared before the pool and therefore outlives it.
    BDAVHandlePool pool{[this] { return now; }};
    Profile profile{new ScanProfile};
};

TEST_F(HandlePool, NewInstancesGetTheProfilesOptionsInOrder)
{
    ASSERT_TRUE(profile->setValue("EngineB.MaxArchiveSize", "5000"));
    ASSERT_TRUE(profile->setValue("EngineB.ScanArchives", "false"));
    ASSERT_TRUE(profile->setValue("common.MaxArchiveDepth", "7"));
    ASSERT_TRUE(profile->setValue("EngineB.ScanEMail", "0"));
    ASSERT_TRUE(profile->setValue("EngineB.Heuristic", "many"));
    auto h = pool.handle(profile, ScanProfile::EngineB);
    ASSERT_NE(h->instance, nullptr);
    EXPECT_EQ(h->created, now);
    // The values show where they come from: 5000 for option 71 is set in the EngineB section,
    // while 7 for option 40 is set only in the common section.
    const std::vector<std::pair<int32_t, uint64_t>> expected = {
        {60, reinterpret_cast<uintptr_t>(nullptr)}, // replaced below: the pool's own copy
        {39, reinterpret_cast<uintptr_t>(&fakeDetection)},
        {69, 1}, {100, 1}, {102, 1}, {25, 0}, {26, 0}, {27, 0}, {33, 1}, {71, 5000}, {40, 7}, {87, 1}};
    ASSERT_EQ(g_core.sets.size(), expected.size());
    // Entry 0 holds a null placeholder because the address of the pool's copy is not known
    // beforehand; it is checked on its own below.
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_EQ(g_core.sets[i], expected[i]) << "option #" << i;
    EXPECT_EQ(g_core.sets[0].first, 60);
    auto* record = reinterpret_cast<const bdcback64_t*>(g_core.sets[0].second);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record, &callbacks) << "the pool hands out its own copy";
    EXPECT_EQ(record->size, 96u);
}

TEST_F(HandlePool, IdleHandlesAreReusedLastInFirstOut)
{
    auto a = pool.handle(profile, ScanProfile::EngineA);
    auto b = pool.handle(profile, ScanProfile::EngineA); // a second scan at the same time
    EXPECT_NE(a->instance, b->instance);
    pool.releaseHandle(profile, a);
    pool.releaseHandle(profile, b);
    EXPECT_EQ(pool.idleCount(profile), 2u);
    auto next = pool.handle(profile, ScanProfile::EngineA);
    // b was given back last, so it comes out first, as the very same wrapper and not just the same
    // instance.
    EXPECT_EQ(next, b);
    EXPECT_EQ(g_core.created, 2);
    const size_t setsBefore = g_core.sets.size();
    pool.releaseHandle(profile, next);
    EXPECT_EQ(pool.handle(profile, ScanProfile::EngineA), b);
    EXPECT_EQ(g_core.sets.size(), setsBefore) << "a reused handle is not configured again";
}

TEST_F(HandlePool, ChangedProfileRetiresHandlesGivenBack)
{
    // With a change at second T, handles created at T-5 and at T are dropped and one created at
    // T+5 is kept. Whole seconds cannot tell which came first within T, so a tie counts as
    // outdated.
    struct Case {
        const char* label;
        bool change;
        std::time_t createdOffset; // relative to the change (or to now)
        bool kept;
    } cases[] = {
        {"unchanged profile", false, 0, true},
        {"changed after creation", true, -5, false},
        {"changed in the second of creation", true, 0, false},
        {"created after the change", true, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Profile p(new ScanProfile);
        std::time_t changeTime = Veltra::MonotonicSeconds();
        if (c.change) {
            ASSERT_TRUE(p->setValue("common.Heuristic", "0"));
            changeTime = static_cast<std::time_t>(p->updateTime());
        }
        // Must be set before handle(), which stamps the new wrapper with the clock's time.
        now = changeTime + c.createdOffset;
        auto h = pool.handle(p, ScanProfile::EngineA);
        void* instance = h->instance;
        pool.releaseHandle(p, h);
        // Without this the test's own reference would keep a dropped instance alive and the check
        // of alive would fail.
        h.reset();
        EXPECT_EQ(pool.idleCount(p), c.kept ? 1u : 0u);
        EXPECT_EQ(g_core.alive.count(instance), c.kept ? 1u : 0u) << "a dropped handle deletes its instance";
    }
    EXPECT_THROW(pool.releaseHandle(Profile(), std::make_shared<AHandlePool::HandleWrapper>()),
                 Poco::NullPointerException);
}

TEST_F(HandlePool, DeleteHandlesEmptiesOneProfileOrAll)
{
    Profile other(new ScanProfile), unused(new ScanProfile);
    // The second pass for profile reuses the handle of the first, so two instances exist after the
    // loop, one for each profile.
    for (const Profile& p : {profile, profile, other}) {
        auto h = pool.handle(p, ScanProfile::EngineA);
        pool.releaseHandle(p, h);
    }
    auto second = pool.handle(profile, ScanProfile::EngineA);
    auto third = pool.handle(profile, ScanProfile::EngineA);
    pool.releaseHandle(profile, second);
    pool.releaseHandle(profile, third);
    second.reset();
    third.reset();
    // A null profile counts over all profiles: two handles for profile, as second is the reused
    // one and third is new, plus one for other.
    ASSERT_EQ(pool.idleCount(Profile()), 3u);

    pool.deleteHandles(unused);
    EXPECT_EQ(pool.idleCount(Profile()), 3u);
    pool.deleteHandles(profile);
    EXPECT_EQ(pool.idleCount(profile), 0u);
    EXPECT_EQ(pool.idleCount(other), 1u);
    EXPECT_EQ(g_core.alive.size(), 1u);
    pool.deleteHandles(Profile());
    EXPECT_EQ(pool.idleCount(Profile()), 0u);
    EXPECT_TRUE(g_core.alive.empty());
}

TEST_F(HandlePool, CleanHandlesLooksOnlyFromTheTopDown)
{
    // A handle goes only when it is older than 120 seconds, and the first one that stays ends the
    // search. With ages 300 below and 10 on top, the top one stops it and both remain.
    struct Case {
        const char* label;
        std::time_t lowerAge, topAge;
        size_t left;
    } cases[] = {
        {"young top hides an old handle", 300, 10, 2},
        {"old top goes, young one stays", 10, 300, 1},
        {"both old", 300, 121, 0},
        {"exactly the limit stays", 120, 120, 2},
    };
    const std::time_t base = now;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Profile p(new ScanProfile);
        now = base - c.lowerAge;
        auto lower = pool.handle(p, ScanProfile::EngineA);
        now = base - c.topAge;
        auto top = pool.handle(p, ScanProfile::EngineA);
        // The order of release, not the age, decides which handle lies on top.
        pool.releaseHandle(p, lower);
        pool.releaseHandle(p, top);
        now = base;
        pool.cleanHandles(p);
        EXPECT_EQ(pool.idleCount(p), c.left);
    }
}

TEST_F(HandlePool, CoreFailuresAreLoggedNotThrown)
{
    g_core.failNew = true;
    auto h = pool.handle(profile, ScanProfile::EngineA);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->instance, nullptr);
    EXPECT_TRUE(log.contains("Invalid BD core handle returned when creating a new instance."));
    EXPECT_EQ(pool.idleCount(profile), 0u);

    g_core.failNew = false;
    g_core.failCache = true;
    auto configured = pool.handle(profile, ScanProfile::EngineA);
    EXPECT_NE(configured->instance, nullptr);
    EXPECT_TRUE(log.channel().contains("Enabling internal BD engine cache failed", Poco::Message::PRIO_ERROR));
    EXPECT_EQ(g_core.sets.back().first, 87) << "configuration goes on after the cache option failed";

    g_core.failDelete = true;
    // Drops the last reference, so the instance is deleted here; the fake answers 7 and the pool's
    // side only logs it.
    configured.reset();
    EXPECT_TRUE(log.channel().contains("Failed to delete the BD engine handle.", Poco::Message::PRIO_ERROR));

    EXPECT_THROW(pool.handle(Profile(), ScanProfile::EngineA), Poco::NullPointerException);
    EXPECT_TRUE(g_core.alive.empty()) << "the instance made for an empty profile is deleted again";
}

} // namespace
