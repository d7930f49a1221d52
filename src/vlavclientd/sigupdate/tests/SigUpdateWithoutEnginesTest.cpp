// The real vlavclientd on a machine whose scan server has no engine to update (no scan
// server configuration): a signature update a user asks for updates nothing, and the
// status the GUI reads must not say that it succeeded.
#include "SigUpdateDaemonTest.h"

#include "vlavclientd/SignatureUpdate.h"

#include <Poco/Format.h>
#include <Poco/LocalDateTime.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace SigUpdateDaemonTest;

constexpr uid_t Nobody = 65534;

TEST(SigUpdateWithoutEngines, AnUpdateThatUpdatedNothingIsNoSuccess)
{
    VeltraTesting::TempRoot root;
    DaemonTest::WriteLoggingConfig(root);
    // The other user must reach the socket below the private temporary root.
    for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra"})
        ::chmod(root(dir).c_str(), 0755);
    DaemonTest::Daemon daemon(root);
    ASSERT_TRUE(daemon.Start());
    // Daily at a time half a day away: no run of its own, and (unlike the manual mode) no
    // question of the daemon's own to an update server.
    const std::string time = Poco::format("%02d00", (Poco::LocalDateTime().hour() + 12) % 24);
    EXPECT_FALSE(DaemonTest::Request(daemon.SocketPath(),
                                     "SIGUPDATESETTING\n" + VELTRA::FastBase64::Encode(
                                                                UpdateSettingsText(VELTRA::UPDATE_MODE_DAILY, time))));
    // The command returns when the run has ended.
    EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "SIGUPDATE\n", Nobody));
    const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETSIGUPDATESTATUS\n");
    ASSERT_TRUE(reply);
    auto status = VELTRA::UpdateStatusSettingParser::CreateUpdateStatusSettingPtr();
    ASSERT_TRUE(status->fromString(VELTRA::FastBase64::Decode(*reply))) << *reply;
    ASSERT_GE(status->getSettingsCount(), 1u);
    for (unsigned int i = 0; i < status->getSettingsCount(); ++i)
        EXPECT_EQ(status->getRepeatedInt32(VELTRA::UpdateStatusSettingKeys.at(3), i, -1),
                  SignatureUpdate::ResultFailed)
            << i;
    EXPECT_NE(DaemonTest::ReadLog(root).find("Failed to get engine list from scan server."), std::string::npos);
    EXPECT_EQ(daemon.Terminate(), 0);
}

} // namespace
