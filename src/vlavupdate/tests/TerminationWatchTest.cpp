// A termination request ends the tool after the armed rollback and without its pid file.
#include "vlavupdate/TerminationWatch.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <Poco/Event.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

// Carries the result out of the watch's callback. The callback stores the status before it sets
// the event, so a test that has waited for the event reads the final value; -1 means the callback
// has not run.
struct Ending {
    Poco::Event ended;
    std::atomic<int> status{-1};
};

TEST(TerminationWatch, RollsAnArmedSwapBackAndRemovesThePidFile)
{
    VeltraTesting::TempDir dir;
    const std::string pidFile = dir / "vlavupdate.pid";
    std::ofstream(pidFile) << "1234";
    Ending ending;
    bool rolledBack = false;
    VELTRA::TerminationWatch watch([&](int status) {
        ending.status = status;
        ending.ended.set();
    });
    watch.start(pidFile);
    {
        auto lock = watch.hold();
        watch.arm([&] { rolledBack = true; });
    }
    // The signal goes to the test process itself, so the watch must be started first: the default
    // action of SIGTERM would end the whole test run.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(ending.ended.tryWait(20000));
    EXPECT_EQ(ending.status, 128 + SIGTERM);
    EXPECT_TRUE(rolledBack);
    EXPECT_FALSE(std::filesystem::exists(pidFile));
    watch.stop();
}

TEST(TerminationWatch, WithoutAnArmedSwapTheToolJustEnds)
{
    VeltraTesting::TempDir dir;
    Ending ending;
    bool rolledBack = false;
    VELTRA::TerminationWatch watch([&](int status) {
        ending.status = status;
        ending.ended.set();
    });
    watch.start(dir / "vlavupdate.pid");
    {
        auto lock = watch.hold();
        watch.arm([&] { rolledBack = true; });
        // Arming and disarming under one lock leaves the signal below no rollback to run.
        watch.disarm();
    }
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(ending.ended.tryWait(20000));
    // SIGINT is 2, so the expected status is 130.
    EXPECT_EQ(ending.status, 128 + SIGINT);
    EXPECT_FALSE(rolledBack);
    watch.stop();
    // Stopped, the watch leaves the signals to their default actions again.
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    // Passing a null new action to sigaction only reads the current one.
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
