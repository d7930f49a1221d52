// The three daemons together, as installed: vlavserver scans, VLESClientDaemon protects a
// folder, vlavclientd steers it and turns its detections into reports.
#include "vlesclientdtest/OnAccess.h"

#include "ServerProcess.h"

#include "testing/PrivateTmpfs.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavcommon/FastBase64.h"
#include "vlavscantest/ScanServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

using namespace OnAccessTest;
using VeltraTesting::OpenerProcess;
using VeltraTesting::TempRoot;

namespace {

// Waits (bounded) for another process to reach a state: nothing to be woken by.
bool Eventually(const std::function<bool()>& reached)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
        if (reached())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return reached();
}

class OnAccessWithClientDaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string reason = WhyOnAccessCannotRun();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
};

} // namespace

TEST_F(OnAccessWithClientDaemonTest, TheClientDaemonSwitchesProtectionAndStoresItsDetections)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            TempRoot root;
            ScanTest::ScanServer server(root);
            ASSERT_TRUE(server.Start()) << server.Errors();
            DaemonTest::WriteLoggingConfig(root);
            root.writeFile("/etc/veltra/avclient.properties",
                           root.readFile("/etc/veltra/avclient.properties") + "ReportIntervalSeconds = 1\n");
            const std::string first = WriteFile(root("/data/first.com"), VeltraTesting::EicarString());
            const std::string second = WriteFile(root("/data/second.com"), VeltraTesting::EicarString());

            DaemonSettings settings;
            settings.userEnabled = false; // the client daemon's switch decides
            EsDaemon onAccess(root, settings);
            ASSERT_TRUE(onAccess.Start()) << onAccess.Errors();
            DaemonTest::Daemon client(root);
            ASSERT_TRUE(client.Start());
            const auto config = [&] {
                auto reply = DaemonTest::Request(client.SocketPath(), "GETCONFIG\n");
                return reply ? VELTRA::FastBase64::Decode(*reply) : std::string();
            };
            const auto monitor = [&](const std::string& enable) {
                const std::string c = "==VELTRA=COMBINATEDSETTING=VELTRA==";
                DaemonTest::Request(client.SocketPath(),
                                    "CONFIG\n" + VELTRA::FastBase64::Encode("{}" + c + "{}" + c + "{\"Enable\":\"" +
                                                                            enable + "\"}"));
            };
            const auto status = [&](const char* value) {
                return Eventually([&] { return config().find(std::string("\"Status\":\"") + value + "\"") !=
                                               std::string::npos; });
            };
            ASSERT_TRUE(status("3")) << config() << onAccess.Log();

            OpenerProcess nobody(65534);
            EXPECT_EQ(OpenAs(nobody, first), EPERM);
            const std::string database = root("/usr/local/share/ScanReport.db");
            const std::string query = "SELECT FileName FROM ScanReport";
            ASSERT_TRUE(Eventually([&] { return !VeltraTesting::SqlQuery(database, query).rows.empty(); }))
                << ReadFile(root(DaemonTest::LogFile));
            EXPECT_EQ(VeltraTesting::SqlQuery(database, query).rows, (std::vector<VeltraTesting::SqlRow>{{first}}));

            monitor("FALSE");
            ASSERT_TRUE(status("2")) << config();
            EXPECT_EQ(OpenAs(nobody, second), 0) << "protection is off";
            monitor("TRUE");
            ASSERT_TRUE(status("3")) << config();
            EXPECT_EQ(OpenAs(nobody, second), EPERM);

            EXPECT_EQ(client.Terminate(), 0);
            EXPECT_EQ(onAccess.Stop(), 0);
            EXPECT_EQ(server.Stop(), 0);
        },
        120);
}
