// The real vlb2bclientd under a temporary root against peers that are slow, silent or
// hung: the client daemon's command socket and the scan server's socket played by
// stand-ins that never answer, a management server that never shakes hands or never
// answers. Whatever its peers do, the agent tells the daemon its own status from the start
// and ends within seconds of SIGTERM.
#include "vlb2bclientdtest/AgentServerTest.h"

#include "testing/FakeCommandPeer.h"
#include "testing/SilentServer.h"
#include "vlavcommon/FastBase64.h"

#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>

#include <chrono>
#include <functional>
#include <memory>

using AgentTest::Agent;
using AgentTest::WaitUntil;
using VeltraTesting::FakeCommandPeer;
using VeltraTesting::HttpAnswer;

namespace {

// The waits between the agent's passes, shortened.
const std::string QuickPasses = "SyncWakeMilliSeconds = 200\nRelayCycleMilliSeconds = 100\nRoleWakeMilliSeconds = 100\n";

// A loopback port no one listens on.
std::uint16_t UnusedPort()
{
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1:0"));
    return probe.address().port();
}

class AgentPeers : public AgentTest::AgentServerTest {
protected:
    void SetUp() override
    {
        AgentServerTest::SetUp();
        if (IsSkipped())
            return;
        AgentTest::WriteConfig(root, QuickPasses);
    }
};

// Before the management server was ever reached, the daemon hears from the agent: its
// status, with the server not connected. The server's own settings wait for its answer.
TEST_F(AgentPeers, TheDaemonLearnsTheAgentsStatusWhileTheServerIsOutOfReach)
{
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = 127.0.0.1:" + std::to_string(UnusedPort()) + "\n");
    FakeCommandPeer daemon(root("/var/run/veltra/avclient"), &FakeCommandPeer::ClientDaemonWord);
    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(daemon.waitFor("STATUS", 2)) << agent.Log();
    for (const auto& request : daemon.requestsWith("STATUS")) {
        const std::string status = VELTRA::FastBase64::Decode(request.substr(std::string("STATUS\n").size()));
        EXPECT_NE(status.find("\"HQSConnected\":\"FALSE\""), std::string::npos) << status;
    }
    EXPECT_TRUE(daemon.requestsWith("HQSCONFIG").empty()) << "the server's settings before its answer";
    EXPECT_EQ(agent.Terminate(), 0);
}

// SIGTERM ends the agent within seconds while a call to a hung or silent peer is under
// way, however long that call's own time-out.
TEST_F(AgentPeers, SigtermEndsTheAgentWithinSecondsWhateverItsPeersDo)
{
    struct Case {
        const char* label;
        // Sets the scene below `scene`'s root; returns when the agent's call is under way.
        std::function<std::function<bool()>(const VeltraTesting::TempRoot& scene)> prepare;
    };
    std::unique_ptr<FakeCommandPeer> daemon;
    std::unique_ptr<FakeCommandPeer> scanServer;
    std::unique_ptr<VeltraTesting::SilentServer> silent;
    const auto unreachable = [](const VeltraTesting::TempRoot& scene) {
        scene.writeFile("/etc/veltra/hqs.cfg", "MainHQS = 127.0.0.1:" + std::to_string(UnusedPort()) + "\n");
    };
    const Case cases[] = {
        {"the client daemon hangs",
         [&](const VeltraTesting::TempRoot& scene) -> std::function<bool()> {
             unreachable(scene);
             daemon = std::make_unique<FakeCommandPeer>(scene("/var/run/veltra/avclient"),
                                                        &FakeCommandPeer::ClientDaemonWord);
             daemon->hold("GETHQSTASK");
             return [&] { return daemon->requestsWith("GETHQSTASK").size() > 0; };
         }},
        {"the scan server hangs",
         [&](const VeltraTesting::TempRoot& scene) -> std::function<bool()> {
             unreachable(scene);
             scanServer = std::make_unique<FakeCommandPeer>(scene("/var/run/veltra/avsock"),
                                                            &FakeCommandPeer::ScanServerWord);
             scanServer->hold("statistics");
             return [&] { return scanServer->requestsWith("statistics").size() > 0; };
         }},
        {"the management server never shakes hands",
         [&](const VeltraTesting::TempRoot& scene) -> std::function<bool()> {
             silent = std::make_unique<VeltraTesting::SilentServer>();
             scene.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + silent->authority() + "\n");
             return [&] { return silent->accepted() > 0; };
         }},
        {"the management server never answers",
         [&](const VeltraTesting::TempRoot& scene) -> std::function<bool()> {
             scene.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + Address() + "\n");
             server.alterEvery([](HttpAnswer& answer) { answer.delay = Poco::Timespan(600, 0); });
             return [&] { return !server.requests().empty(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VeltraTesting::TempRoot scene;
        AgentTest::WriteConfig(scene, QuickPasses);
        const auto underWay = c.prepare(scene);
        Agent subject(scene, s_ca->environment());
        ASSERT_TRUE(subject.Start());
        ASSERT_TRUE(WaitUntil(underWay)) << subject.Log();
        EXPECT_EQ(subject.Terminate(), 0) << subject.Log();
        EXPECT_LT(subject.StopTook(), Agent::StopPatience) << subject.Log();
        daemon.reset();
        scanServer.reset();
        silent.reset();
        server.alterEvery({});
    }
}

} // namespace
