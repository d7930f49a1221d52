/*
 * Checks which file a SystemUserFileChannel writes to, with three channels over one temporary
 * folder. The first has a system path that cannot be created and a usable user path, the second a
 * system path that can be, and the third a relative system path and no user path. Messages go in
 * through logTo; for the first two the channel is closed and the file read back from disk, while
 * the third only has to stay silent.
 */
#include "StandInTools.h"

#include "vlupdater/SystemUserFileChannel.h"

#include "testing/EnvironmentScope.h"
#include "testing/TempRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/Message.h>

#include <filesystem>
#include <fstream>

namespace VlUpdaterTesting {
namespace {

using Veltra::Tools::SystemUserFileChannel;

void logTo(SystemUserFileChannel& channel, const std::string& text)
{
    channel.log(Poco::Message("test", text, Poco::Message::PRIO_INFORMATION));
}

TEST(SystemUserFileChannel, FallsBackToTheUsersFile)
{
    VeltraTesting::TempDir dir;
    // A plain file stands where a folder would be needed, which stops even root; missing
    // permissions would not.
    std::ofstream(dir / "file") << "in the way";
    VeltraTesting::EnvironmentScope home("UPDATER_TEST_HOME", dir.path());
    Poco::AutoPtr<SystemUserFileChannel> channel(new SystemUserFileChannel);
    channel->setProperty("pathSystem", dir / "file/sub/vlupdater.log"); // its folder cannot be made
    channel->setProperty("pathUser", "${UPDATER_TEST_HOME}/.veltra/vlupdater.log");
    EXPECT_EQ(channel->getProperty("pathSystem"), dir / "file/sub/vlupdater.log");
    logTo(*channel, "to the user's file");
    channel->close();
    EXPECT_THAT(ReadWholeFile(dir / ".veltra/vlupdater.log"), testing::HasSubstr("to the user's file"));

    // The system file when it can be written.
    Poco::AutoPtr<SystemUserFileChannel> system(new SystemUserFileChannel);
    system->setProperty("pathSystem", dir / "var/log/vlupdater.log");
    system->setProperty("pathUser", dir / "unused.log");
    logTo(*system, "to the system file");
    system->close();
    EXPECT_THAT(ReadWholeFile(dir / "var/log/vlupdater.log"), testing::HasSubstr("to the system file"));
    EXPECT_FALSE(std::filesystem::exists(dir / "unused.log"));

    // Neither: messages are dropped, nothing fails.
    Poco::AutoPtr<SystemUserFileChannel> none(new SystemUserFileChannel);
    // With no pathUser set there is nothing to fall back to.
    none->setProperty("pathSystem", "relative.log");
    EXPECT_NO_THROW(logTo(*none, "dropped"));
}

} // namespace
} // namespace VlUpdaterTesting
