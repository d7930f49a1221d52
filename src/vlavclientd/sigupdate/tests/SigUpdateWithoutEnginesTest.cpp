// The real vlavclientd on a machine whose scan server has no engine to update (no scan
// server configuration): a signature update a user asks for updates nothing, and the
// status the GUI reads must not say that it succeeded.
#include "SigUpdateDaemonTest.h"

#include "vlavclientd/SignatureUpdate.h"

#include <Poco/Format.h>
#include <Poco/LocalDateTime.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

using namespace SigUpdateDaemonTest;

constexpr uid_t Nobody = 65534;

// The "Status" of each engine element the daemon answers.
std::vector<int> StatusOf(const DaemonTest::Daemon& daemon)
{
    std::vector<int> elements;
    const auto reply = DaemonTest::Request(daemon.SocketPath(), "GETSIGUPDATESTATUS\n");
    auto status = VELTRA::UpdateStatusSettingParser::CreateUpdateStatusSettingPtr();
    if (!reply || !status->fromString(VELTRA::FastBase64::Decode(*reply)))
        return elements;
    for (unsigned int i = 0; i < status->getSettingsCount(); ++i)
        elements.push_back(status->getRepeatedInt32(VELTRA::UpdateStatusSettingKeys.at(3), i, -1));
    return elements;
}

class SigUpdateWithoutEngines : public ::testing::TestWithParam<int> {};

// The daemon's own run at its start (it finds no signatures) leaves the stored status as
// it was. The run the user asks for first marks it as starting (99); with nothing to
// update, that mark becomes a failure, whatever was stored before.
TEST_P(SigUpdateWithoutEngines, AnUpdateThatUpdatedNothingIsNoSuccess)
{
    const int stored = GetParam();
    VeltraTesting::TempRoot root;
    DaemonTest::WriteLoggingConfig(root);
    root.writeFile("/etc/veltra/offline-machine.cfg",
                   VELTRA::FastBase64::Encode(R"({"LastSuccessfulUpdateTimeStamp":"2026-01-02T03:04:05Z",)"
                                              R"("Name":"EngineA","Status":")" +
                                              std::to_string(stored) + R"(","Version":"7.1"})"));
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
    ASSERT_TRUE(DaemonTest::Eventually([&] {
        return DaemonTest::ReadLog(root).find("signature update failed trigger by FORCEINSTALL") != std::string::npos;
    })) << DaemonTest::ReadLog(root);
    EXPECT_EQ(StatusOf(daemon), std::vector<int>{stored});

    // The command returns when the run has ended.
    EXPECT_FALSE(DaemonTest::RequestAs(daemon.SocketPath(), "SIGUPDATE\n", Nobody));
    EXPECT_EQ(StatusOf(daemon), std::vector<int>{SignatureUpdate::ResultFailed});
    EXPECT_NE(DaemonTest::ReadLog(root).find("signature update failed trigger by MANUALSIGUPDATE"), std::string::npos);
    EXPECT_EQ(daemon.Terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(AfterASuccessOrAFailure, SigUpdateWithoutEngines, ::testing::Values(2, 5722));

} // namespace
