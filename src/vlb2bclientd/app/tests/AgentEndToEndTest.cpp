// The real vlb2bclientd under a temporary root against the test management server.
#include "vlb2bclientdtest/AgentProcess.h"

#include "testing/ManagementServerScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"
#include "vlutil/PidFileHandler.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using AgentTest::Agent;
using VeltraTesting::ManagementServerScenario;
using VeltraTesting::TestHttpsServer;

namespace {

// A user id other than 0, so the agent's getuid() check fails when it is started with it.
constexpr uid_t Nobody = 65534;

// The mask drops the file type and keeps the permission, set-id and sticky bits: a regular file
// with st_mode 0100600 gives 0600. A failed stat gives -1, which equals no mode, so a missing file
// fails the comparison instead of passing as mode 0.
int Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Polls every 10 ms on the steady clock, so a change of the system time neither shortens nor
// stretches the wait. The condition runs in the test's thread and may be called many times, so it
// must not change what it looks at.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + Agent::Patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline catches a condition that came true during the final sleep.
    return condition();
}

// The agent runs as root only; so do these tests, which also start it as another user.
class RootOnly : public ::testing::Test {
protected:
    // The fixture's members are already constructed when this runs; the skip only keeps the test
    // body from running. A derived fixture with its own SetUp has to call this one.
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the agent runs as root only";
    }
};

class AgentStart : public RootOnly {
protected:
    VeltraTesting::TempRoot root;
    // Declared after root because it is built from it; destruction runs the other way round, so
    // the agent goes before its folder tree.
    Agent agent{root};
};

TEST_F(AgentStart, WithoutConfigurationItCreatesTheConnectionFileAndStopsOnSigterm)
{
    ASSERT_TRUE(agent.Start());
    // Waiting for the connector to start means that SIGTERM meets a running module, not a start-up
    // still in progress.
    ASSERT_TRUE(WaitUntil([&] { return agent.Output().find("hqs_connector::Invoke start") != std::string::npos; }))
        << agent.Output();
    EXPECT_TRUE(agent.Running());
    EXPECT_EQ(root.readFile("/etc/veltra/hqs.cfg"), "");
    EXPECT_EQ(Mode(root("/etc/veltra/hqs.cfg")), 0600);
    EXPECT_EQ(agent.Terminate(), 0);
    const std::string output = agent.Output();
    const auto stopStart = output.find("B2BHost::stop() start");
    const auto moduleStopped = output.find("HQSConnect stopped");
    const auto stopEnd = output.find("B2BHost::stop() stop");
    // This check must come before the order checks: npos is the largest value, so a missing end
    // line would make the second comparison pass. With it in place, a missing start or module line
    // fails one of the two comparisons.
    ASSERT_NE(stopEnd, std::string::npos) << output;
    EXPECT_LT(stopStart, moduleStopped);
    EXPECT_LT(moduleStopped, stopEnd);
    EXPECT_NE(output.find("Registered module module: HQSC"), std::string::npos);
}

// The client daemon tells whether the agent runs by its pid file ("B2BClientRunning" of
// its status): the agent names itself there while it runs, and only while it runs.
TEST_F(AgentStart, NamesItselfInItsPidFileWhileItRuns)
{
    const std::string pidFile = root("/var/run/vlb2bclientd.pid");
    ASSERT_TRUE(agent.Start());
    // Opens the file afresh on each poll. A missing or empty file makes getline fail, and a partly
    // written number differs from the pid, so both count as not yet named.
    const auto named = [&] {
        std::ifstream in(pidFile);
        std::string pid;
        return std::getline(in, pid) && pid == std::to_string(agent.Pid());
    };
    ASSERT_TRUE(WaitUntil(named)) << agent.Output();
    // The daemon's own check, with the agent's installed program path.
    EXPECT_TRUE(PidFileHandler::IsProcessRunning(pidFile.c_str(), root("/usr/sbin/vlb2bclientd").c_str()));
    EXPECT_EQ(agent.Terminate(), 0);
    EXPECT_FALSE(Poco::File(pidFile).exists());
}

TEST_F(AgentStart, NonRootUserGets77BeforeAnythingStarts)
{
    // The user could create the connection file if the agent tried.
    for (const char* folder : {"", "/etc", "/var", "/var/log"})
        ::chmod(root(folder).c_str(), 0755);
    for (const char* folder : {"/etc/veltra", "/var/log/veltra"})
        ::chmod(root(folder).c_str(), 0777);
    ::chmod(root("").c_str(), 0777); // the output file
    // Start-up returns early without an exception for this user, so the exit code comes from the
    // application's main(), not from the failure path that gives 70.
    ASSERT_TRUE(agent.Start(Nobody));
    EXPECT_EQ(agent.WaitForExit(), 77);
    EXPECT_FALSE(Poco::File(root("/etc/veltra/hqs.cfg")).exists());
    EXPECT_FALSE(Poco::File(root("/var/run/vlb2bclientd.pid")).exists());
    EXPECT_EQ(agent.Output().find("Registered module"), std::string::npos) << agent.Output();
    EXPECT_NE(agent.Output().find("root only"), std::string::npos) << agent.Output();
}

TEST_F(AgentStart, ConnectionFileThatCannotBeCreatedEndsWith70)
{
    // With the folder gone, the connection file has nowhere to be created. The exception leaves
    // initialize(), which keeps a copy, and the process's main() prints its text and returns 70;
    // the text has to name the file.
    Poco::File(root("/etc/veltra")).remove(true);
    ASSERT_TRUE(agent.Start());
    EXPECT_EQ(agent.WaitForExit(), 70);
    EXPECT_NE(agent.Output().find("hqs.cfg"), std::string::npos) << agent.Output();
}

TEST_F(AgentStart, UnreadableConfigurationIsLoggedAndStartUpGoesOn)
{
    // The path exists, so the agent does try to read it; the error is caught and logged, and
    // start-up continues with the remaining configuration.
    Poco::File(root("/etc/veltra/b2bclient.ini")).createDirectories(); // a folder where the file belongs
    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(WaitUntil([&] { return agent.Output().find("hqs_connector::Invoke start") != std::string::npos; }));
    EXPECT_NE(agent.Output().find("Failed to load initialization file: " + root("/etc/veltra/b2bclient.ini")),
              std::string::npos)
        << agent.Output();
    EXPECT_EQ(agent.Terminate(), 0);
}

class AgentWithServer : public RootOnly {
public:
    // One authority serves the whole suite. It must exist before the first fixture is constructed,
    // because the server member dereferences s_ca.
    static void SetUpTestSuite() { s_ca = std::make_unique<VeltraTesting::TestCA>(); }
    static void TearDownTestSuite() { s_ca.reset(); }

protected:
    AgentWithServer() { AgentTest::WriteConfig(root); }

    void WriteHqs(const std::string& content) { root.writeFile("/etc/veltra/hqs.cfg", content); }
    std::string ServerAddress(const TestHttpsServer& target) const
    {
        return "localhost:" + std::to_string(target.port());
    }
    // Waits until the server has taken a machine information with a valid token.
    bool Synchronised()
    {
        // The newest machine request must carry the newest token. A new machine first sends an
        // empty header, then "Bearer " plus the issued token, and only the second ends the wait.
        // The check for an empty token keeps a bare "Bearer " from matching before one is issued.
        return WaitUntil([&] {
            const auto seen = hqs.authorizations(ManagementServerScenario::MachinePath);
            return !hqs.lastToken().empty() && !seen.empty() && seen.back() == "Bearer " + hqs.lastToken();
        });
    }
    // Reads the file again on each call, so it shows what the agent has stored by then.
    std::map<std::string, std::string> Hqs() const { return AgentTest::ReadProperties(root("/etc/veltra/hqs.cfg")); }

    static inline std::unique_ptr<VeltraTesting::TestCA> s_ca;
    VeltraTesting::TempRoot root;
    TestHttpsServer server{*s_ca};
    ManagementServerScenario hqs{server};
    // Last member, hence destroyed first: the agent is gone before the scenario, the server and
    // the folder tree it uses.
    Agent agent{root, s_ca->environment()};
};

TEST_F(AgentWithServer, NewMachineEnrolsAndKeepsItsToken)
{
    WriteHqs("MainHQS = " + ServerAddress(server) + "\nHostname = agent-host\nHQSPackageID = package-7\n");
    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(Synchronised()) << agent.Log();

    const auto requests = hqs.tokenRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].has_access_key());
    EXPECT_EQ(requests[0].computer_names(0), "agent-host");
    EXPECT_EQ(requests[0].client_type(), requests[0].Mac);
    EXPECT_EQ(requests[0].package_id(), "package-7");
    // The first machine request went out without a token, and enrolment followed.
    EXPECT_EQ(hqs.authorizations(ManagementServerScenario::MachinePath).front(), "");
    const auto machine = hqs.machineInfos().back();
    EXPECT_EQ(machine.client().client_version(), "15.5.0.1553");

    const auto keys = Hqs();
    // The stored value is the whole header value, prefix included.
    EXPECT_EQ(keys.at("Token"), "Bearer " + hqs.lastToken());
    EXPECT_EQ(keys.at("AccessKey"), hqs.machine().accessKey);
    EXPECT_EQ(keys.at("MachineGUID"), hqs.machine().machineGuid);
    EXPECT_EQ(keys.at("ClientType"), "3");
    EXPECT_EQ(keys.at("MainHQS"), ServerAddress(server));
    EXPECT_EQ(Mode(root("/etc/veltra/hqs.cfg")), 0600);
    EXPECT_EQ(agent.Terminate(), 0);
    // Read after the agent has ended, so the search for the token and access key also covers what
    // it logged while stopping.
    const std::string log = agent.Log();
    EXPECT_EQ(log.find(hqs.lastToken()), std::string::npos);
    EXPECT_EQ(log.find(hqs.machine().accessKey), std::string::npos);
    EXPECT_TRUE(agent.LogInOrder({"B2BHost::stop() start", "HQSConnect stopped", "B2BHost::stop() stop"}));
}

TEST_F(AgentWithServer, StaleTokenIsRenewedAfterARefusal)
{
    // The server knows this key and id beforehand, but the token in the file is not one it issued.
    // Renewal must therefore present the existing identity and leave the access key unchanged.
    hqs.enrol({"key-1", "guid-1"});
    WriteHqs("MainHQS = " + ServerAddress(server) + "\nAccessKey = key-1\nMachineGUID = guid-1\nToken = Bearer stale\n");
    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(Synchronised()) << agent.Log();
    EXPECT_EQ(hqs.authorizations(ManagementServerScenario::MachinePath).front(), "Bearer stale");
    ASSERT_EQ(hqs.tokenRequests().size(), 1u);
    EXPECT_EQ(hqs.tokenRequests()[0].access_key(), "key-1");
    EXPECT_EQ(hqs.tokenRequests()[0].machine_guid(), "guid-1");
    EXPECT_EQ(Hqs().at("Token"), "Bearer " + hqs.lastToken());
    EXPECT_EQ(Hqs().at("AccessKey"), "key-1");
    EXPECT_EQ(agent.Terminate(), 0);
}

TEST_F(AgentWithServer, SecondaryServerIsChosenOverTheMainOne)
{
    // The temporary server is destroyed when the lambda returns, which frees its port. The main
    // address then has no test server behind it, so synchronising depends on the secondary one.
    const std::uint16_t unused = [] {
        TestHttpsServer gone(TestHttpsServer::Plain{});
        return gone.port();
    }();
    WriteHqs("MainHQS = 127.0.0.1:" + std::to_string(unused) + "\nSecondaryHQS = " + ServerAddress(server) + "\n");
    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(Synchronised()) << agent.Log();
    EXPECT_NE(agent.Log().find("secondaryHQS = >" + ServerAddress(server) + "<"), std::string::npos);
    EXPECT_EQ(agent.Terminate(), 0);
}

TEST_F(AgentWithServer, ServerOutsideTheTrustedAuthoritiesGetsNoRequest)
{
    VeltraTesting::TestCA stranger;
    TestHttpsServer impostor(stranger);
    ManagementServerScenario impostorHqs(impostor);
    WriteHqs("MainHQS = " + ServerAddress(impostor) + "\nToken = Bearer secret\n");
    ASSERT_TRUE(agent.Start());
    // The empty request list means something only after an attempt has failed; before that it
    // would be empty anyway. As the file holds a token, it also shows that the token was not sent
    // to this server.
    ASSERT_TRUE(agent.WaitForLog("hqs_connector_task::runTask sync_settings() ERROR")) << agent.Log();
    EXPECT_TRUE(impostor.requests().empty());
    EXPECT_NE(agent.Log().find("srv_connection::send_query Poco::Net::NetException"), std::string::npos);
    EXPECT_EQ(agent.Terminate(), 0);
}

} // namespace
