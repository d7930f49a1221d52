#include "vlesclientdtest/OnAccess.h"
#include "vlesclientdtest/Writers.h"

#include "testing/PrivateTmpfs.h"
#include "testing/TempRoot.h"
#include "vlavscantest/ScanServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace OnAccessTest;
using VeltraTesting::TempRoot;

namespace {

constexpr uid_t OpenerUid = 65534; // nobody
constexpr int Writers = 8;
constexpr int FilesPerWriter = 2500; // 20,000 files in all
constexpr unsigned TimeoutMilliseconds = 3000;
// Only a bound for a run that hangs: a sanitizer build on a small machine takes minutes.
constexpr int WritersLimitSeconds = 420;

class OnAccessLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string reason = WhyOnAccessCannotRun();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
};

} // namespace

TEST_F(OnAccessLoadTest, EightWritersOfTwentyThousandFilesAreNeverHeldPastTheDeadline)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder, 512);
            TempRoot root;
            // The scan server keeps its scan cache in memory: its database is not under test.
            ScanTest::ScanServer server(root, "ScanCacheClient.Type = 1\n");
            root.writeFile("/etc/veltra/SOA.profile", "");
            ASSERT_TRUE(server.Start()) << server.Errors();
            std::filesystem::create_directories(root(Protected));
            DaemonSettings settings;
            settings.timeoutMilliseconds = TimeoutMilliseconds;
            EsDaemon daemon(root, settings);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            ControlClient client(daemon.ControlSocket());
            ASSERT_TRUE(client.WaitForStatus(3));

            std::vector<std::string> folders;
            for (int w = 0; w < Writers; ++w) {
                folders.push_back(root("/data/writer" + std::to_string(w)));
                std::filesystem::create_directories(folders.back());
            }
            // While they run: the descriptors of both daemons.
            size_t daemonMost = 0;
            size_t serverMost = 0;
            const WritersResult result = RunWriters(folders, FilesPerWriter, WritersLimitSeconds, [&] {
                daemonMost = std::max(daemonMost, Descriptors(daemon.Pid()));
                serverMost = std::max(serverMost, Descriptors(server.Pid()));
            });
            ASSERT_TRUE(result.finished) << "writers still waiting: an open was never answered";
            EXPECT_EQ(result.failures, 0) << std::strerror(result.firstError);
            std::printf("%d files in %.1f s; slowest open %.1f ms; most descriptors: on-access daemon %zu, scan "
                        "server %zu\n",
                        Writers * FilesPerWriter, result.wallSeconds, double(result.slowestOpenNs) / 1e6, daemonMost,
                        serverMost);
            // The deadline, and time for the deadline monitor to be scheduled on a busy machine.
            EXPECT_LT(result.slowestOpenNs, int64_t(TimeoutMilliseconds + 2000) * 1000000)
                << "an opener waited past the deadline";
            EXPECT_LT(daemonMost, 256u);
            EXPECT_LT(serverMost, 256u);
            // Protection was still on after the load: writers that finish at once because
            // nothing held their opens would otherwise pass unseen.
            const std::string eicar = WriteFile(root("/data/eicar.com"), VeltraTesting::EicarString());
            VeltraTesting::OpenerProcess nobody(OpenerUid);
            EXPECT_EQ(OpenAs(nobody, eicar), EPERM) << daemon.Log();
            EXPECT_TRUE(client.WaitForReports(1)) << daemon.Log();
            // After a load the daemon still stops within its bound; a sanitizer build's exit
            // takes longer (EsDaemon::ExitCheckPatience).
            EXPECT_EQ(daemon.Stop(), 0);
            std::printf("the on-access daemon stopped %.1f s and ended %.1f s after SIGTERM\n",
                        double(daemon.StopTook().count()) / 1e3, double(daemon.ExitTook().count()) / 1e3);
            EXPECT_LT(daemon.StopTook(), EsDaemon::StopPatience) << daemon.Log();
            EXPECT_EQ(daemon.Log().find("not answered within"), std::string::npos);
        },
        WritersLimitSeconds + 60);
}
