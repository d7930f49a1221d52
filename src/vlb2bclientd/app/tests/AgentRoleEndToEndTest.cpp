// The real vlb2bclientd in its scan-server roles against the test management server under
// a temporary root. As a remote scan server (the real vlavserver with its remote server):
// the keys the server hands out reach the client-key database, the scan server picks them
// up, a light agent scans with one of them over TLS-PSK, and a key the server revokes is
// refused. As a light agent: the server's remote scan servers and the machine's own key
// reach the profile files and the key database the scan server side reads.
#include "vlb2bclientdtest/AgentServerTest.h"
#include "vlavscantest/ScanServer.h"

#include "DemoRoot.h"
#include "ServerProcess.h"

#include "remotescankey/ClientKeyMap.h"
#include "testing/RemoteTestClient.h"
#include "testing/TestScanServer.h"

#include "lightagent.pb.h"
#include "remotescanserver.pb.h"

#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using AgentTest::WaitUntil;
using VeltraTesting::ManagementServerScenario;
using VeltraTesting::RemoteTestClient;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

const std::string PassPhrase = "a pass phrase agent and scan server share";
const std::string RssConfigPath = "/veltra/hqs/api/linux/remotescanserver/config";
const std::string RssStatisticPath = "/veltra/hqs/api/linux/remotescanserver/statistic";
const std::string LaConfigPath = "/veltra/hqs/api/linux/lightagent/config";

int Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A loopback address no one listens on yet.
std::string FreeAddress()
{
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1:0"));
    return "127.0.0.1:" + std::to_string(probe.address().port());
}

class AgentRole : public AgentTest::AgentServerTest {
protected:
    void SetUp() override
    {
        AgentServerTest::SetUp();
        if (IsSkipped())
            return;
        // The roles pass every 100 ms instead of every minute.
        AgentTest::WriteConfig(root, "SyncWakeMilliSeconds = 200\nRoleWakeMilliSeconds = 100\n");
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = " + Address() + "\n");
    }
    // A configuration answer (with `hash` as its volatile hash, so that it is taken) holding
    // one role module.
    static ManagementServerScenario::ConfigAnswer Answer(const std::string& hash, pb::ModuleType type,
                                                         const std::string& conf)
    {
        ManagementServerScenario::ConfigAnswer answer;
        answer.mutable_hashes()->set_config_volatile(hash);
        auto* module = answer.add_modules();
        module->set_type(type);
        module->set_conf(conf);
        return answer;
    }
    bool Requested(pb::ModuleType type) const
    {
        for (const auto& request : hqs.configRequests())
            for (const auto& plugin : request.hashes().plugins())
                if (plugin.type() == type)
                    return true;
        return false;
    }
    std::map<std::string, std::string> Hqs() const { return AgentTest::ReadProperties(root("/etc/veltra/hqs.cfg")); }
};

class AgentAsRemoteScanServer : public AgentRole {
protected:
    void SetUp() override
    {
        AgentRole::SetUp();
        if (IsSkipped())
            return;
        std::filesystem::create_directories(data);
        std::ofstream(data + "/clean.txt") << "nothing to see here\n";
        std::ofstream(data + "/eicar.com") << VeltraTesting::EicarString();
        // The pass phrase both read, in its root-only file (not in vlav.ini).
        root.writeFile("/etc/veltra/remotescan.key", PassPhrase + "\n");
        ASSERT_EQ(::chmod(root("/etc/veltra/remotescan.key").c_str(), 0600), 0);
        ASSERT_TRUE(scanServer.Start()) << scanServer.Errors();
        ASSERT_TRUE(WaitUntil([&] {
            remote = AskOnce(scanServer.SocketPath(), "remoteserveripport");
            return !remote.empty() && remote != "(no connection)";
        })) << "the remote server did not start listening: "
            << remote;
    }

    static std::string Keys(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        pb::LightAgent::RemoteScanServerMsg message;
        for (const auto& [id, key] : keys) {
            auto* k = message.add_client_keys();
            k->set_client_guid(id);
            k->set_client_key(key);
        }
        return message.SerializeAsString();
    }

    std::string data = root("/data");
    std::string remote;
    ScanTest::ScanServer scanServer{root, "ScanServerTypeName = RSS\nRemoteServer.ServerIpPort = " + FreeAddress() +
                                              "\nEngineA.LibPath = " + VeltraDemo::BuiltEngines().bdPlugin +
                                              "\nEngineB.LibPath =\n"};
};

TEST_F(AgentAsRemoteScanServer, ServerKeysLetALightAgentScanAndARevokedKeyIsRefused)
{
    const std::string keyOne = "light agent one's key";
    const std::string keyTwo = std::string("two\0\xfe", 5);
    hqs.setConfigAnswer(Answer("v1", pb::remotescanserver, Keys({{"agent-1", keyOne}, {"agent-2", keyTwo}})));
    ASSERT_TRUE(agent.Start());

    // The agent finds the role, asks for its configuration and registers the listening port.
    ASSERT_TRUE(WaitUntil([&] { return Requested(pb::remotescanserver); }));
    ASSERT_TRUE(WaitUntil([&] { return !hqs.decoded<pb::LightAgent::RemoteScanServerConfigMsg>(RssConfigPath).empty(); }));
    const auto registration = hqs.decoded<pb::LightAgent::RemoteScanServerConfigMsg>(RssConfigPath).front();
    EXPECT_TRUE(registration.installation_config().is_activated());
    EXPECT_EQ(std::to_string(registration.connection_config().address_port().port()),
              remote.substr(remote.find(':') + 1));
    // The role marks the machine at every pass (the token service's answer is saved as a
    // Mac client's, which the next pass marks again).
    EXPECT_TRUE(WaitUntil([&] { return Hqs()["ClientType"] == "7"; }));
    EXPECT_EQ(Hqs()["ScanServerTypeName"], "RSS");

    // The keys reach the database and the scan server: a light agent scans with its key. Both
    // keys are waited for: the agent writes them one by one and then says "keylistchanged", and
    // a handshake of agent-1 in between may have the scan server read the list with agent-1's
    // key alone (it reads again for an unknown identity only every few seconds).
    ASSERT_TRUE(WaitUntil([&] {
        return RemoteTestClient(remote, "agent-1", keyOne).connected() &&
               RemoteTestClient(remote, "agent-2", keyTwo).connected();
    }));
    EXPECT_EQ(Mode(root("/usr/local/share/lightagent.db")), 0600);
    // Stored with the key file's pass phrase, which the scan server read as well.
    {
        VELTRA::ClientKeyMap stored(root("/usr/local/share/"), PassPhrase);
        ASSERT_TRUE(stored.Update());
        EXPECT_EQ(stored.GetKey("agent-1").key, keyOne);
        EXPECT_EQ(stored.GetKey("agent-2").key, keyTwo);
    }
    {
        RemoteTestClient one(remote, "agent-1", keyOne);
        ASSERT_TRUE(one.connected());
        EXPECT_EQ(one.scan(data + "/clean.txt", 1).result, "OK");
        const auto infected = one.scan(data + "/eicar.com", 2);
        EXPECT_EQ(infected.result.rfind("INFECTED", 0), 0u) << infected.result;
        EXPECT_NE(infected.result.find("EICAR"), std::string::npos) << infected.result;
        EXPECT_TRUE(RemoteTestClient(remote, "agent-2", keyTwo).connected());
        EXPECT_FALSE(RemoteTestClient(remote, "agent-1", "a guessed key").connected());
    }

    // The server revokes agent-2's key: its next connection is refused, agent-1 goes on.
    hqs.setConfigAnswer(Answer("v2", pb::remotescanserver, Keys({{"agent-1", keyOne}})));
    EXPECT_TRUE(WaitUntil([&] { return !RemoteTestClient(remote, "agent-2", keyTwo).connected(); }));
    RemoteTestClient again(remote, "agent-1", keyOne);
    ASSERT_TRUE(again.connected());
    EXPECT_EQ(again.scan(data + "/clean.txt", 3).result, "OK");

    // The remote scans reach the server as statistics.
    EXPECT_TRUE(WaitUntil([&] {
        const auto posted = hqs.decoded<pb::LightAgent::RemoteScanServerStatisticMsg>(RssStatisticPath);
        return !posted.empty() && posted.back().security_statistic().number_scanned_files() == 3 &&
               posted.back().security_statistic().number_virus_found() == 1;
    }));
    EXPECT_EQ(agent.Terminate(), 0);
    EXPECT_EQ(agent.Log().find(keyOne), std::string::npos);
}

// A light agent's scan server scans through the remote engine library, which this machine
// lacks: a stand-in takes the agent's requests on the scan server's socket, and the test
// reads what the agent wrote the way the scan server side does.
class AgentAsLightAgent : public AgentRole {
protected:
    void SetUp() override
    {
        AgentRole::SetUp();
        if (IsSkipped())
            return;
        root.writeFile("/etc/veltra/vlav.ini", "EngineA.LibPath = libvlremoteengine.so\nRemoteServer.ClientKeyPassword = " +
                                                   PassPhrase + "\n");
        scanServer = std::make_unique<VeltraTesting::TestScanServer>(root("/var/run/veltra/avsock"));
    }
    void TearDown() override
    {
        agent.Terminate();
        scanServer.reset();
        AgentRole::TearDown();
    }
    // True once the scan server has been sent `word` (as the first word of a request).
    bool Asked(const std::string& word) const
    {
        for (const auto& exchange : scanServer->exchanges(0))
            if (exchange.request.rfind(word, 0) == 0)
                return true;
        return false;
    }

    static std::string Settings(const std::string& address, unsigned port, const std::string& guid,
                                const std::string& key)
    {
        pb::LightAgent::LightAgentMsg message;
        auto* server = message.add_remote_servers();
        server->set_address(address);
        server->set_port(port);
        message.mutable_client_key()->set_client_guid(guid);
        message.mutable_client_key()->set_client_key(key);
        message.set_need_configuration(true); // the server asks the light agent to register
        return message.SerializeAsString();
    }
    std::vector<VELTRA::PeerEntry> StoredKeys() const
    {
        VELTRA::ClientKeyMap keys(root("/usr/local/share/"), PassPhrase);
        keys.Update();
        return keys.GetAllKeys();
    }

    std::unique_ptr<VeltraTesting::TestScanServer> scanServer;
};

TEST_F(AgentAsLightAgent, ServerSettingsReachTheProfileFilesAndTheMachinesOwnKeyTheDatabase)
{
    hqs.setConfigAnswer(Answer("v1", pb::lightagent, Settings("192.0.2.10", 7001, "la-guid", "la key one")));
    ASSERT_TRUE(agent.Start());
    ASSERT_TRUE(WaitUntil([&] { return Requested(pb::lightagent); }));
    ASSERT_TRUE(WaitUntil([&] {
        const auto keys = StoredKeys();
        return keys.size() == 1 && keys[0].clientId == "la-guid" && keys[0].key == "la key one";
    }));
    EXPECT_EQ(Mode(root("/usr/local/share/lightagent.db")), 0600);
    ASSERT_TRUE(WaitUntil([&] {
        return AgentTest::ReadProperties(root("/etc/veltra/vlav.ini"))["EngineA.ServerIpPort"] == "192.0.2.10:7001";
    }));
    // The scan server is told to read both again.
    EXPECT_TRUE(WaitUntil([&] { return Asked("reload") && Asked("keylistchanged"); }));
    EXPECT_EQ(AgentTest::ReadProperties(root("/etc/veltra/vlav.ini"))["RemoteServer.ClientKeyPassword"], PassPhrase);
    // A pass phrase still in vlav.ini (which every user reads) is used, and that is said.
    EXPECT_NE(agent.Log().find("The key-database pass phrase is read from the setting RemoteServer.ClientKeyPassword"),
              std::string::npos);
    EXPECT_EQ(Hqs()["RemoteServer"], "192.0.2.10:7001");
    EXPECT_TRUE(WaitUntil([&] { return Hqs()["ClientType"] == "6"; }));
    EXPECT_EQ(Hqs()["ScanServerTypeName"], "LA");
    // Registered with the remote scan server it uses.
    ASSERT_TRUE(WaitUntil([&] { return !hqs.decoded<pb::LightAgent::LightAgentConfigMsg>(LaConfigPath).empty(); }));
    const auto registration = hqs.decoded<pb::LightAgent::LightAgentConfigMsg>(LaConfigPath).front();
    EXPECT_TRUE(registration.installation_config().is_activated());
    EXPECT_EQ(registration.installation_config().remote_scan_server().address(), "192.0.2.10");
    EXPECT_EQ(registration.installation_config().remote_scan_server().port(), 7001u);

    // A new key and another server replace the old ones.
    hqs.setConfigAnswer(Answer("v2", pb::lightagent, Settings("192.0.2.11", 7002, "la-guid", "la key two")));
    EXPECT_TRUE(WaitUntil([&] {
        const auto keys = StoredKeys();
        return keys.size() == 1 && keys[0].key == "la key two";
    }));
    EXPECT_TRUE(WaitUntil([&] {
        return AgentTest::ReadProperties(root("/etc/veltra/vlav.ini"))["EngineA.ServerIpPort"] == "192.0.2.11:7002";
    }));
    EXPECT_EQ(agent.Terminate(), 0);
    EXPECT_EQ(agent.Log().find("la key two"), std::string::npos);
}

} // namespace
