#include "vlesclientd/EndpointSecurityClient/WrittenFileVerdicts.h"
#include "endpointsecurity/FileState.h"

#include "testing/TempRoot.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

using Veltra::EndpointSecurityClient::WrittenFileVerdicts;

namespace {

struct stat State()
{
    struct stat file {};
    file.st_mode = S_IFREG | 0644;
    file.st_dev = 21;
    file.st_ino = 4711;
    file.st_size = 256;
    file.st_mtim = {1800000000, 100};
    file.st_ctim = {1800000000, 200};
    return file;
}

// Well after the state's change time: trusted also where change times are coarse.
const struct timespec Later = {1800000010, 0};

} // namespace

TEST(WrittenFileVerdicts, OnlyTheVeryStateFoundCleanIsClean)
{
    struct Case {
        const char* change;
        std::function<void(struct stat&)> apply;
    };
    const Case cases[] = {
        {"size", [](struct stat& s) { s.st_size += 1; }},
        {"modification time", [](struct stat& s) { s.st_mtim.tv_nsec += 1; }},
        {"change time", [](struct stat& s) { s.st_ctim.tv_nsec += 1; }},
        {"mode", [](struct stat& s) { s.st_mode = S_IFREG | 0755; }},
        {"inode", [](struct stat& s) { s.st_ino += 1; }},
        {"device", [](struct stat& s) { s.st_dev += 1; }},
    };
    WrittenFileVerdicts verdicts;
    ASSERT_TRUE(verdicts.RememberClean(State(), Later, false));
    EXPECT_TRUE(verdicts.IsClean(State()));
    for (const auto& c : cases) {
        struct stat changed = State();
        c.apply(changed);
        EXPECT_FALSE(verdicts.IsClean(changed)) << c.change;
    }
}

TEST(WrittenFileVerdicts, ACloseForgetsAndAClearForgetsAll)
{
    WrittenFileVerdicts verdicts;
    struct stat other = State();
    other.st_ino = 99;
    ASSERT_TRUE(verdicts.RememberClean(State(), Later, true));
    ASSERT_TRUE(verdicts.RememberClean(other, Later, true));
    struct stat rewritten = State();
    rewritten.st_ctim.tv_sec += 5;
    verdicts.Forget(rewritten); // any state of the same file
    EXPECT_FALSE(verdicts.IsClean(State()));
    EXPECT_TRUE(verdicts.IsClean(other));
    verdicts.Clear();
    EXPECT_FALSE(verdicts.IsClean(other));
    EXPECT_EQ(verdicts.Size(), 0u);

    // A scan that began before a clear (with the old signatures, say) leaves no verdict.
    const uint64_t before = verdicts.Generation();
    verdicts.Clear();
    EXPECT_FALSE(verdicts.RememberClean(State(), Later, true, before));
    EXPECT_FALSE(verdicts.IsClean(State()));
    EXPECT_TRUE(verdicts.RememberClean(State(), Later, true, verdicts.Generation()));
}

TEST(WrittenFileVerdicts, CoarseChangeTimesCarryAVerdictOnlyOnceATickHasPassed)
{
    WrittenFileVerdicts verdicts;
    struct timespec sameTick = State().st_ctim;
    sameTick.tv_nsec += 1000000; // 1 ms after the change
    EXPECT_FALSE(verdicts.RememberClean(State(), sameTick, false))
        << "a change in the same tick could keep the change time";
    EXPECT_FALSE(verdicts.IsClean(State()));
    EXPECT_TRUE(verdicts.RememberClean(State(), sameTick, true)) << "fine-grained change times";
    EXPECT_TRUE(verdicts.IsClean(State()));

    struct stat folder = State();
    folder.st_mode = S_IFDIR | 0755;
    EXPECT_FALSE(verdicts.RememberClean(folder, Later, true));
    EXPECT_FALSE(verdicts.IsClean(folder));
}

TEST(WrittenFileVerdicts, TheOldestVerdictsGoBeyondTheLimit)
{
    WrittenFileVerdicts verdicts(3);
    struct stat file = State();
    for (ino_t inode = 1; inode <= 5; ++inode) {
        file.st_ino = inode;
        ASSERT_TRUE(verdicts.RememberClean(file, Later, true));
        // Remembering one file over and over does not push others out.
        ASSERT_TRUE(verdicts.RememberClean(file, Later, true));
    }
    EXPECT_EQ(verdicts.Size(), 3u);
    file.st_ino = 2;
    EXPECT_FALSE(verdicts.IsClean(file));
    file.st_ino = 5;
    EXPECT_TRUE(verdicts.IsClean(file));
}

TEST(WrittenFileVerdicts, ASecondScanOfTheSameStateWaitsForTheFirst)
{
    using namespace std::chrono_literals;
    WrittenFileVerdicts verdicts;
    auto first = std::make_unique<WrittenFileVerdicts::ScanClaim>(verdicts.ClaimScan(State(), 20s));
    ASSERT_TRUE(first->Owned());

    // Another state (the file written again, or another file) and a state that cannot carry
    // a verdict wait for nothing.
    struct stat rewritten = State();
    rewritten.st_ctim.tv_nsec += 1;
    EXPECT_TRUE(verdicts.ClaimScan(rewritten, 20s).Owned());
    struct stat unknown = State();
    unknown.st_ino = 0;
    EXPECT_FALSE(verdicts.ClaimScan(unknown, 20s).Owned());
    // A wait ends at its bound.
    EXPECT_FALSE(verdicts.ClaimScan(State(), 1ms).Owned());

    std::promise<bool> owned;
    std::thread second([&] { owned.set_value(verdicts.ClaimScan(State(), 20s).Owned()); });
    auto result = owned.get_future();
    for (int i = 0; i < 20000 && verdicts.WaitingScans() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(verdicts.WaitingScans(), 1u);
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout) << "the first scan still runs";
    ASSERT_TRUE(verdicts.RememberClean(State(), Later, true));
    first.reset(); // the first scan ends
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(result.get());
    EXPECT_TRUE(verdicts.IsClean(State())) << "what the waiting task looks for";
    second.join();
    // Once nobody scans it, the state is claimed at once again.
    EXPECT_TRUE(verdicts.ClaimScan(State(), 20s).Owned());
}

// The rule on a real file: a rewrite of the same size right after the state was read, as
// fast as the machine allows, never leaves the file clean.
TEST(WrittenFileVerdicts, ARewriteRightAfterTheVerdictIsNeverClean)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir.path() + "/written";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const bool fineGrained = VELTRA::ESPort::FineGrainedChangeTimes(path);
    WrittenFileVerdicts verdicts;
    int remembered = 0;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(::pwrite(fd, i % 2 ? "clean" : "dirty", 5, 0), 5);
        struct timespec before {};
        ::clock_gettime(CLOCK_REALTIME, &before);
        struct stat scanned {};
        ASSERT_EQ(::fstat(fd, &scanned), 0);
        remembered += verdicts.RememberClean(scanned, before, fineGrained);
        ASSERT_EQ(::pwrite(fd, i % 2 ? "dirty" : "clean", 5, 0), 5);
        struct stat now {};
        ASSERT_EQ(::fstat(fd, &now), 0);
        ASSERT_FALSE(verdicts.IsClean(now)) << "round " << i << (fineGrained ? " (fine-grained)" : " (coarse)");
    }
    if (fineGrained) {
        EXPECT_EQ(remembered, 2000);
    }
    ::close(fd);
}
