// The remote-scan-server role against the real vlavserver: the keys the management
// server hands out reach the key database, the scan server picks them up on
// "keylistchanged", a light agent scans over TLS-PSK with its key, and a revoked key is
// refused on the next connection.
#include "vlb2bclientd/RemoteScanServerConnect.h"

#include "RoleFakes.h"

#include "DemoRoot.h"
#include "ServerProcess.h"

#include "remotescankey/LightAgentClientStorage.h"
#include "testing/Eventually.h"
#include "testing/RemoteTestClient.h"
#include "testing/TempRoot.h"
#include "vlutil/SystemPath.h"

#include <Poco/Net/ServerSocket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using B2B::RemoteScanServerConnect;
using testing::HasSubstr;
using testing::StartsWith;
using VeltraTesting::RemoteTestClient;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

const std::string PassPhrase = "a pass phrase both programs share";

class RemoteScanRole : public testing::Test {
protected:
    // An ASSERT that fails here leaves only SetUp: googletest then skips the test body but still
    // runs TearDown, which is why TearDown checks module and server before using them.
    void SetUp() override
    {
        data = root("/data");
        std::filesystem::create_directories(data);
        std::ofstream(data + "/clean.txt") << "nothing to see here\n";
        std::ofstream(data + "/eicar.com") << VeltraTesting::EicarString();
        root.writeFile("/etc/veltra/hqs.cfg", "HQSAddress = 192.0.2.1\n");

        // Binding port 0 makes the kernel pick an unused port. Its number goes into the server's
        // configuration, and the probe is closed before the server starts, as the server could not
        // bind the port otherwise.
        Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1:0"));
        const std::string address = "127.0.0.1:" + std::to_string(probe.address().port());
        probe.close();
        const auto engines = VeltraDemo::BuiltEngines();
        VeltraDemo::PrepareRoot(root.path(), engines,
                                "ScanServerTypeName = RSS\nRemoteServer.ServerIpPort = " + address +
                                    "\nRemoteServer.ClientKeyPassword = " + PassPhrase +
                                    "\nEngineA.LibPath = " + engines.bdPlugin + "\nEngineB.LibPath =\n");
        server = StartThrough({}, VLAVSERVER_PROGRAM, {}, root("/server.out"), root("/server.err"));
        const VeltraTesting::Deadline deadline(std::chrono::seconds(30));
        // The server needs a moment to open its sockets, so its local socket is asked every 5 ms
        // for the remote address. A server that has ended stops the wait at once and shows its
        // error output.
        while (!deadline.Passed()) {
            remote = AskOnce(Veltra::SystemPath("/var/run/veltra/avsock"), "remoteserveripport");
            if (!remote.empty() && remote != "(no connection)")
                break;
            ASSERT_TRUE(server->running()) << ReadFile(root("/server.err"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(remote.empty()) << "the remote server did not start listening";

        storage = std::make_unique<VELTRA::LightAgentClientStorage>(Veltra::SystemPath("/usr/local/share/"));
        RemoteScanServerConnect::Options options;
        // With no thread of its own, the module makes its passes when the test calls cycle(), so
        // each check knows which passes have run.
        options.startThread = false;
        options.storage = storage.get();
        module = std::make_shared<RemoteScanServerConnect>(options);
        host.modules = {connection, module};
        module->init(&host);
    }

    // The module stops first, while the server it talks to still runs. Exit code 0 after SIGTERM
    // is part of what is tested.
    void TearDown() override
    {
        if (module)
            module->stop();
        if (!server)
            return;
        server->signal(SIGTERM);
        EXPECT_EQ(server->wait(), 0) << ReadFile(root("/server.err"));
    }

    // The management server's configuration answer with these light agents' keys.
    static pb::ConfRespMsg answer(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        pb::LightAgent::RemoteScanServerMsg message;
        for (const auto& [id, key] : keys) {
            auto* k = message.add_client_keys();
            k->set_client_guid(id);
            k->set_client_key(key);
        }
        pb::ConfRespMsg out;
        auto* module = out.add_modules();
        module->set_type(pb::remotescanserver);
        module->set_conf(message.SerializeAsString());
        return out;
    }

    void cycle()
    {
        // A fresh 1 for each pass keeps the count away from the sixtieth pass, where the module
        // clears the server's statistics; the totals checked at the end need all scans since the
        // start.
        int count = 1;
        module->pass(count);
    }

    // Members are destroyed in reverse order: the folder outlives the server and the database in
    // it, and storage outlives host and module, since the module was given only a raw pointer to
    // it.
    VeltraTesting::TempRoot root;
    std::string data;
    std::string remote;
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<VELTRA::LightAgentClientStorage> storage;
    std::shared_ptr<RoleTest::FakeConnectionModule> connection = std::make_shared<RoleTest::FakeConnectionModule>();
    RoleTest::RecordingHost host;
    std::shared_ptr<RemoteScanServerConnect> module;
};

TEST_F(RemoteScanRole, KeysHandedOutByTheServerLetLightAgentsScanAndARevokedKeyIsRefused)
{
    ASSERT_FALSE(remote.empty());
    cycle();
    ASSERT_TRUE(module->is_installed());
    EXPECT_EQ(module->port(), static_cast<unsigned>(std::stoul(remote.substr(remote.find(':') + 1))));
    module->sync_setting();
    const auto registrations =
        connection->connector->bodies<pb::LightAgent::RemoteScanServerConfigMsg>(RemoteScanServerConnect::ConfigPath);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].connection_config().address_port().port(), module->port());

    const std::string keyOne = "light agent one's key";
    // The explicit length keeps all 5 bytes: "two", a zero byte and 0xfe. Without it the string
    // would end after "two", and binary keys would go untested.
    const std::string keyTwo = std::string("two\0\xfe", 5);
    // update_setting takes the list in; the pass that follows writes it to the database and tells
    // the scan server, so both calls are needed before an agent can connect.
    module->update_setting(answer({{"agent-1", keyOne}, {"agent-2", keyTwo}}));
    cycle();
    struct stat st {};
    ASSERT_EQ(::stat(root("/usr/local/share/lightagent.db").c_str(), &st), 0);
    // The mask includes the setuid, setgid and sticky bits, so exactly owner read and write is
    // accepted for the file that holds the keys.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    {
        RemoteTestClient one(remote, "agent-1", keyOne);
        ASSERT_TRUE(one.connected()) << ReadFile(root("/server.err"));
        EXPECT_EQ(one.scan(data + "/clean.txt", 1).result, "OK");
        const auto infected = one.scan(data + "/eicar.com", 2);
        EXPECT_THAT(infected.result, StartsWith("INFECTED"));
        EXPECT_THAT(infected.result, HasSubstr("EICAR"));
        // Connects with the binary key but scans nothing, so it adds nothing to the statistics
        // checked below.
        RemoteTestClient two(remote, "agent-2", keyTwo);
        EXPECT_TRUE(two.connected());
    }

    // The server revokes agent-2: its next connection is refused, agent-1 goes on.
    module->update_setting(answer({{"agent-1", keyOne}}));
    // Each answer is the full list, so leaving agent-2 out is what revokes it; the pass removes
    // its key and announces the change.
    cycle();
    EXPECT_FALSE(RemoteTestClient(remote, "agent-2", keyTwo).connected());
    RemoteTestClient again(remote, "agent-1", keyOne);
    ASSERT_TRUE(again.connected());
    EXPECT_EQ(again.scan(data + "/clean.txt", 3).result, "OK");

    // The remote scans reach the management server as statistics. A scan is counted
    // after its answer went out, so the counts are awaited (bounded).
    std::vector<pb::LightAgent::RemoteScanServerStatisticMsg> statistics;
    const VeltraTesting::Deadline deadline(std::chrono::seconds(10));
    do {
        // The order matters: the pass fetches the server's counts and sync_setting posts them. The
        // connector keeps all posts, so back() is the newest report.
        cycle();
        module->sync_setting();
        statistics = connection->connector->bodies<pb::LightAgent::RemoteScanServerStatisticMsg>(
            RemoteScanServerConnect::StatisticPath);
        // The wait ends at "at least", while the checks after it want exact numbers: three scans
        // by agent-1 (clean, infected, clean) with one infected, so a scan counted twice still
        // fails.
        if (!statistics.empty() && statistics.back().security_statistic().number_scanned_files() >= 3 &&
            statistics.back().security_statistic().number_virus_found() >= 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (!deadline.Passed());
    ASSERT_FALSE(statistics.empty());
    EXPECT_EQ(statistics.back().security_statistic().number_scanned_files(), 3u);
    EXPECT_EQ(statistics.back().security_statistic().number_virus_found(), 1u);
}

} // namespace
