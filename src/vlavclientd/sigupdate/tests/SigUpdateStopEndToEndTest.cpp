// The real vlavclientd runs the real vlavupdate against an update server that hangs (it
// takes the connection and never says a word), beside the real vlavserver, under a
// temporary root. SIGTERM ends the daemon within seconds while the tool waits, whether the
// scheduler's firing or a command runs the update: the tool goes with it, the run is
// recorded as failed, and the next run starts as usual.
#include "SigUpdateDaemonTest.h"

#include "vlavscantest/ScanServerTest.h"

#include "testing/SilentServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace SigUpdateDaemonTest;
using DaemonTest::Eventually;
using DaemonTest::ProcessGroupGone;
using DaemonTest::RunningProgram;

class HungUpdateServer : public ScanTest::ScanServerTest {
protected:
    void prepare() override
    {
        fs::create_directories(root("/usr/sbin"));
        fs::create_symlink(VLAVUPDATE_PROGRAM, root("/usr/sbin/vlavupdate"));
        root.writeFile("/etc/veltra/UseTestServer", ":" + std::to_string(silent.port()) + "\n");
        root.writeFile("/sys/class/dmi/id/product_serial", "C02TEST0001\n");
        root.writeFile("/sys/class/dmi/id/product_uuid", "4C4C4544-0000-1000-8000-000000000001\n");
        DaemonTest::WriteLoggingConfig(root);
    }

    // Waits until the update tool runs and waits for the silent server; its process id.
    pid_t ToolWaitingForTheServer(int connections) const
    {
        pid_t tool = 0;
        Eventually(
            [&] {
                tool = RunningProgram(root("/var/run/vlavupdate.pid"), VLAVUPDATE_PROGRAM);
                return tool > 0 && silent.accepted() >= connections;
            },
            std::chrono::seconds(60));
        return tool;
    }

    // SIGTERM while the tool waits: the daemon's exit status, or -1 when it still ran 10 s
    // later (it is then let go on until it ends). The time it took is shown.
    int StopWhileTheToolWaits(const char* how)
    {
        const auto asked = std::chrono::steady_clock::now();
        const std::optional<int> status = daemon.TerminateWithin(std::chrono::seconds(10));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        if (!status) {
            daemon.TerminateWithin(std::chrono::seconds(120));
            return -1;
        }
        std::cout << how << ": stop with the update tool waiting took " << took.count() << " ms" << std::endl;
        return *status;
    }

    std::string Log() const { return DaemonTest::ReadLog(root); }

    VeltraTesting::SilentServer silent;
    DaemonTest::Daemon daemon{root};
};

TEST_F(HungUpdateServer, SigtermEndsTheDaemonAndItsUpdateToolWhileTheToolWaits)
{
    // The scheduler's firing runs the update, two seconds after the start.
    ASSERT_TRUE(StartWithScheduledUpdate(root, daemon, 2)) << "the daemon never started within the lead";
    const pid_t scheduled = ToolWaitingForTheServer(1);
    ASSERT_GT(scheduled, 0) << "the scheduled update never met the server\n" << Log();
    EXPECT_EQ(StopWhileTheToolWaits("a scheduled update"), 0) << "vlavupdate still ran 10 s after SIGTERM";
    EXPECT_TRUE(Eventually([&] { return ProcessGroupGone(scheduled); }, std::chrono::seconds(10)))
        << "the update tool outlived the daemon";
    EXPECT_EQ(RunningProgram(root("/var/run/vlavupdate.pid"), VLAVUPDATE_PROGRAM), 0);
    EXPECT_THAT(Log(), testing::HasSubstr("broken off: the daemon stops"));

    // The run is recorded as failed; the next one starts, its pid file no obstacle.
    ASSERT_TRUE(daemon.Start());
    auto status = Status(daemon);
    EXPECT_EQ(status[Bd].status, 102) << Log();
    EXPECT_EQ(status[Own].status, 102);
    // A command runs this one; its request ends when the run has.
    std::thread commanded([&] { DaemonTest::Request(daemon.SocketPath(), "SIGUPDATE\n"); });
    const pid_t asked = ToolWaitingForTheServer(silent.accepted() + 1);
    const bool ran = asked > 0;
    const int stopped = ran ? StopWhileTheToolWaits("a commanded update") : daemon.Terminate();
    commanded.join();
    ASSERT_TRUE(ran) << "the next update never started\n" << Log();
    EXPECT_EQ(stopped, 0) << "vlavupdate still ran 10 s after SIGTERM";
    EXPECT_TRUE(Eventually([&] { return ProcessGroupGone(asked); }, std::chrono::seconds(10)));
    EXPECT_THAT(Log(), testing::Not(testing::HasSubstr("vlavupdate is already running")));
}

} // namespace
