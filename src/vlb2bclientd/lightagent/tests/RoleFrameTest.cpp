// The frame both scan-server roles share, over the scan server's real socket (a stand-in
// that plays the scan server): the role's thread passes at its wake time and asks the scan
// server, and stop() ends a request to a scan server that has hung at once.
#include "vlb2bclientd/LightAgentConnect.h"
#include "vlb2bclientd/RemoteScanServerConnect.h"

#include "RoleFakes.h"

#include "remotescankey/LightAgentClientStorage.h"
#include "testing/FakeCommandPeer.h"
#include "testing/TempRoot.h"
#include "vlutil/SystemPath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using VeltraTesting::FakeCommandPeer;

struct Role {
    const char* name;
    std::function<std::shared_ptr<B2B::RoleModule>(const B2B::RoleModule::Options&)> make;
};

const Role Roles[] = {
    {"light agent",
     [](const B2B::RoleModule::Options& options) { return std::make_shared<B2B::LightAgentConnect>(options); }},
    {"remote scan server",
     [](const B2B::RoleModule::Options& options) {
         B2B::RemoteScanServerConnect::Options rss;
         static_cast<B2B::RoleModule::Options&>(rss) = options;
         return std::make_shared<B2B::RemoteScanServerConnect>(rss);
     }},
};

// One role passing every 100 ms against a stand-in scan server, under a root of its own.
struct Scene {
    explicit Scene(const Role& role)
    {
        B2B::RoleModule::Options options;
        options.wakeMilliseconds = 100;
        options.storage = &storage;
        module = role.make(options);
        host.modules = {module};
    }
    ~Scene() { module->stop(); }

    VeltraTesting::TempRoot root;
    FakeCommandPeer scanServer{Veltra::SystemPath("/var/run/veltra/avsock"), &FakeCommandPeer::ScanServerWord};
    VELTRA::LightAgentClientStorage storage{Veltra::SystemPath("/usr/local/share/")};
    RoleTest::RecordingHost host;
    std::shared_ptr<B2B::RoleModule> module;
};

TEST(RoleFrame, PassesAskTheScanServerAtTheWakeTime)
{
    for (const Role& role : Roles) {
        SCOPED_TRACE(role.name);
        Scene scene(role);
        scene.module->init(&scene.host);
        EXPECT_TRUE(scene.scanServer.waitFor("statistics", 3)) << "three passes";
    }
}

// A scan server that has hung holds neither a role's thread nor the agent's end: stop()
// ends the request under way at once, though the request's own time-out is far off.
TEST(RoleFrame, StopEndsARequestToAHungScanServerAtOnce)
{
    for (const Role& role : Roles) {
        SCOPED_TRACE(role.name);
        Scene scene(role);
        scene.scanServer.hold("statistics");
        scene.module->init(&scene.host);
        ASSERT_TRUE(scene.scanServer.waitFor("statistics", 1));
        const auto started = std::chrono::steady_clock::now();
        scene.module->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_GT(B2B::RoleModule::ScanServerTimeoutMilliseconds, 5000) << "ended by stop(), not by its time-out";
    }
}

} // namespace
