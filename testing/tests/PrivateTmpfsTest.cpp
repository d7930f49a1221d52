/*
 * Checks the private tmpfs helper from both sides: a body that passes, and bodies whose failure or
 * hang in the child must fail the parent's test. Both tests skip where the probe gives a reason.
 */
#include "testing/PrivateTmpfs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/statfs.h>
#include <unistd.h>

#include <linux/magic.h>

namespace {

void FailingBody()
{
    VeltraTesting::RunInPrivateTmpfs([](const std::string&) { ADD_FAILURE() << "failed in the child"; });
}

void HangingBody()
{
    // Sleeps until a signal comes, so the one-second alarm ends the child.
    VeltraTesting::RunInPrivateTmpfs([](const std::string&) { ::pause(); }, 1);
}

} // namespace

TEST(PrivateTmpfsTest, TheBodyRunsOnAFreshTmpfsOfItsOwn)
{
    const std::string reason = VeltraTesting::FanotifyPermissionEventsUnavailable();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    VeltraTesting::RunInPrivateTmpfs([](const std::string& folder) {
        struct statfs fs {};
        ASSERT_EQ(::statfs(folder.c_str(), &fs), 0);
        EXPECT_EQ(fs.f_type, TMPFS_MAGIC);
        EXPECT_EQ(::access((folder + "/anything").c_str(), F_OK), -1);
    });
}

TEST(PrivateTmpfsTest, FailuresAndHangsInTheChildFailTheTest)
{
    const std::string reason = VeltraTesting::FanotifyPermissionEventsUnavailable();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    EXPECT_NONFATAL_FAILURE(FailingBody(), "the test child failed");
    // The hang trips an ASSERT and is fatal; the failed body trips an EXPECT and is not.
    EXPECT_FATAL_FAILURE(HangingBody(), "its alarm: something hung");
}
