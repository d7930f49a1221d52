#include "vlavclientdtest/BareHost.h"
#include "vlavclientdtest/DaemonTestSupport.h"

#include "vlavclientd/AVHost.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/ReportModule.h"
#include "vlavclientd/SettingsManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace {

class ReportModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_shared<SettingsManager>(3600 * 1000);
        settings->Init();
    }
    void TearDown() override { settings->Stop(); }

    VeltraTesting::TempRoot root;
    std::shared_ptr<SettingsManager> settings;
    std::string path = root("/var/run/veltra/avclient");
};

bool Serves(const std::string& path) { return DaemonTest::Request(path, "GETSODCONFIG\n").has_value(); }

// The accept thread binds the socket after init() returns: wait for it, bounded.
bool EventuallyServes(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Serves(path)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(ReportModuleTest, CommandSocketIsOpenToEveryoneWhileTheModuleRunsAndASecondTakesItOver)
{
    BareHost host(settings);
    ReportModule first;
    first.init(&host);
    EXPECT_EQ(first.get_type_id(), VELTRA::ModuleId::RPRT);
    ASSERT_TRUE(EventuallyServes(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 01777u);

    // The second module's bind replaces the socket file: once the first has stopped,
    // the second one answers on the same path.
    ReportModule second;
    second.init(&host);
    first.stop();
    EXPECT_TRUE(EventuallyServes(path));
    second.stop();
    EXPECT_FALSE(Serves(path));
}

TEST_F(ReportModuleTest, SocketPathComesFromTheDaemonConfiguration)
{
    const std::string other = root("/var/run/veltra/other.sock");
    root.writeFile("/etc/veltra/avclient.properties", "ReportSocket = " + other + "\n");
    auto withConfig = std::make_shared<SettingsManager>(3600 * 1000);
    withConfig->Init();
    BareHost host(withConfig);
    ReportModule module;
    module.init(&host);
    EXPECT_EQ(module.socketPath(), other);
    EXPECT_TRUE(EventuallyServes(other));
    module.stop();
    withConfig->Stop();
}

TEST_F(ReportModuleTest, ReportItemLeavesTheSchedulerAtStopAlsoUnderTheFirstId)
{
    // As in the daemon, the report module is the first to schedule an item, so its item
    // gets the scheduler's first id, 0.
    AVHost host({[]() -> IClientModule* { return new ReportModule; }}, std::make_shared<SettingsManager>(3600 * 1000));
    ASSERT_TRUE(host.InitModules());
    VELTRA::Scheduler* scheduler = host.GlobalScheduler();
    ASSERT_TRUE(scheduler->isItemAvailable(0));
    host.get_module_from_id(VELTRA::ModuleId::RPRT)->stop();
    EXPECT_FALSE(scheduler->isItemAvailable(0));
    host.stop();
}

} // namespace
