/*
 * Drives LightAgentConnect against fakes of the scan server, the connection module and the host,
 * with its configuration files and key database under a temporary root. Settings go in through
 * update_setting() as a protobuf answer; a pass then carries them into the two files, the database
 * and the scan server. In the other direction, sync_setting() posts registration, status and
 * statistics, which the tests read back from the fake connector. The fakes keep their records for
 * a whole test, so expected counts are cumulative.
 */
#include "vlb2bclientd/LightAgentConnect.h"

#include "RoleFakes.h"

#include "vlavserver/StatisticsMonitor.h"

#include "remotescankey/LightAgentClientStorage.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlutil/SystemPath.h"

#include "vlb2bclientdtest/AgentProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using B2B::LightAgentConnect;
using Key = VELTRA::LightAgentClientStorage::ClientKey;
using Rows = std::map<std::string, std::string>;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

// Fixture with one module already initialised in light-agent mode. Tests change its surroundings
// by rewriting the profile file or by setting the fake scan server's answers, then trigger the
// step they want to observe.
class LightAgent : public testing::Test {
protected:
    // Both files are written before the module is built and initialised, so init() finds a
    // complete configuration.
    void SetUp() override
    {
        writeIni("libvlremoteengine.so", "");
        root.writeFile("/etc/veltra/hqs.cfg", "HQSAddress = 192.0.2.1\n");
        storage = std::make_unique<VELTRA::LightAgentClientStorage>(Veltra::SystemPath("/usr/local/share/"));
        LightAgentConnect::Options options;
        // Without the module's own thread a pass runs just when a test calls it, so a check cannot
        // race with a pass in the background.
        options.startThread = false;
        options.scanServer = scanServer;
        // The module gets a plain pointer while the fixture keeps ownership. The storage member is
        // declared before `host` and `module`, which hold the module's shared pointers, so it is
        // destroyed after them.
        options.storage = storage.get();
        module = std::make_shared<LightAgentConnect>(options);
        host.modules = {module, connection};
        module->init(&host);
    }

    // Replaces the whole profile file, including a server list that a pass wrote earlier. The mode
    // is set explicitly to 0644 so that it doesn't depend on the umask and a later check can tell
    // whether the module preserved it.
    void writeIni(const std::string& library, const std::string& servers)
    {
        root.writeFile("/etc/veltra/vlav.ini", "EngineA.LibPath = " + library + "\nEngineA.ServerIpPort = " + servers +
                                                   "\nScanCacheClient.Type = 1\n");
        ::chmod(root("/etc/veltra/vlav.ini").c_str(), 0644);
    }

    using ServerList = std::vector<std::pair<std::string, unsigned>>;
    // Wraps the settings the way the module receives them: the light-agent message is serialised
    // into the `conf` bytes of a single module entry typed `lightagent`. With `withKey` false the
    // client_key field stays unset, which differs from a key whose id is empty.
    static pb::ConfRespMsg answer(const ServerList& servers, const std::string& id, const std::string& key,
                                  bool needConfiguration = false, bool withKey = true)
    {
        pb::LightAgent::LightAgentMsg message;
        for (const auto& [address, port] : servers) {
            auto* s = message.add_remote_servers();
            s->set_address(address);
            s->set_port(port);
        }
        if (withKey) {
            message.mutable_client_key()->set_client_guid(id);
            message.mutable_client_key()->set_client_key(key);
        }
        message.set_need_configuration(needConfiguration);
        pb::ConfRespMsg out;
        auto* module = out.add_modules();
        module->set_type(pb::lightagent);
        module->set_conf(message.SerializeAsString());
        return out;
    }

    // Reads the key table into a map so that comparisons don't depend on row order. A failed
    // select is reported with EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    Rows rows()
    {
        std::list<Key> keys;
        EXPECT_TRUE(storage->SelectAll(keys));
        Rows out;
        for (const Key& k : keys)
            out[k.clientId] = k.key;
        return out;
    }

    // A failing ASSERT here leaves just this helper; the calling test is marked failed but carries
    // on.
    void insert(const std::string& id, const std::string& key)
    {
        Key k{id, key};
        ASSERT_TRUE(storage->InsertKey(k));
    }

    void runPass()
    {
        int count = 1;
        module->pass(count);
    }

    // Declared first, hence destroyed last: the storage and the module are gone before their
    // directory is.
    VeltraTesting::TempRoot root;
    std::unique_ptr<VELTRA::LightAgentClientStorage> storage;
    std::shared_ptr<RoleTest::FakeScanServer> scanServer = std::make_shared<RoleTest::FakeScanServer>();
    std::shared_ptr<RoleTest::FakeConnectionModule> connection = std::make_shared<RoleTest::FakeConnectionModule>();
    RoleTest::RecordingHost host;
    std::shared_ptr<LightAgentConnect> module;
};

// The library name is compared as a whole: "/usr/lib/libvlremoteengine.so" ends in the right file
// name and still doesn't switch the mode on.
TEST_F(LightAgent, TheModeComesFromTheFirstEnginesLibraryExactly)
{
    struct Case {
        std::string library;
        bool mode;
    };
    // The matching case must stay last, because the checks after the loop read the entries it
    // leaves in hqs.cfg.
    const Case cases[] = {{"/usr/lib/libvlremoteengine.so", false}, {"libvlbdengine.so", false},
                          {"libvlremoteengine.so", true}};
    for (const Case& c : cases) {
        writeIni(c.library, "10.0.0.5:4000");
        module->CheckIfLightAgentMode();
        EXPECT_EQ(module->is_installed(), c.mode) << c.library;
        const auto hqs = AgentTest::ReadProperties(root("/etc/veltra/hqs.cfg"));
        EXPECT_EQ(hqs.count("ClientType"), c.mode ? 1u : 0u) << c.library;
    }
    const auto hqs = AgentTest::ReadProperties(root("/etc/veltra/hqs.cfg"));
    EXPECT_EQ(hqs.at("ClientType"), "6");
    EXPECT_EQ(hqs.at("ScanServerTypeName"), "LA");
    // Written by SetUp(), so its presence shows that the module edits hqs.cfg without dropping
    // foreign entries.
    EXPECT_EQ(hqs.at("HQSAddress"), "192.0.2.1");
}

TEST_F(LightAgent, ServersFromTheServerReachBothFilesAndTheScanServerReloads)
{
    // Two of the four servers are unusable, one for its empty address and one for port 0. They are
    // skipped singly, leaving "a:4000;c:4002" in the received order.
    module->update_setting(answer({{"a", 4000}, {"", 4001}, {"b", 0}, {"c", 4002}}, "x", "k"));
    runPass();
    EXPECT_FALSE(module->settingsPending());
    EXPECT_EQ(AgentTest::ReadProperties(root("/etc/veltra/hqs.cfg")).at("RemoteServer"), "a:4000;c:4002");
    EXPECT_EQ(AgentTest::ReadProperties(root("/etc/veltra/vlav.ini")).at("EngineA.ServerIpPort"), "a:4000;c:4002");
    EXPECT_EQ(AgentTest::ReadProperties(root("/etc/veltra/vlav.ini")).at("EngineA.LibPath"), "libvlremoteengine.so");
    struct stat st {};
    ASSERT_EQ(::stat(root("/etc/veltra/vlav.ini").c_str(), &st), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode
    // also carries.
    EXPECT_EQ(st.st_mode & 07777, 0644u); // the profile file keeps its mode
    EXPECT_EQ(scanServer->count("reload:" + root("/etc/veltra/vlav.ini")), 1);

    // The same servers again while remote scanning fails: applied again, no reload.
    scanServer->answers["remotescanfail"] = "connection refused";
    module->CheckIfConnectionError();
    EXPECT_TRUE(module->update_setting(answer({{"a", 4000}, {"", 4001}, {"b", 0}, {"c", 4002}}, "x", "k")));
    runPass();
    EXPECT_EQ(scanServer->count("reload:" + root("/etc/veltra/vlav.ini")), 1);

    // An answer without servers ignores its key; pending follows the connection error.
    EXPECT_TRUE(module->update_setting(answer({}, "y", "other")));
    runPass();
    // The pair "x"/"k" from the earlier answers is still there, and "y" was not added.
    EXPECT_EQ(rows(), (Rows{{"x", "k"}}));
}

TEST_F(LightAgent, TheDatabaseKeepsOnlyTheMachinesOwnKey)
{
    struct Case {
        const char* name;
        Rows before;
        Rows after;
    };
    const Case cases[] = {
        {"empty", {}, {{"x", "k3"}}},
        {"own row updated, other deleted", {{"x", "k1"}, {"y", "k2"}}, {{"x", "k3"}}},
        {"own row kept", {{"x", "k3"}}, {{"x", "k3"}}},
        // The machine's row is inserted at once, not one pass later.
        {"only another row", {{"y", "k2"}}, {{"x", "k3"}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(storage->Reset());
        for (const auto& [id, key] : c.before)
            insert(id, key);
        // The fake scan server is shared by all cases, so each one counts from its own starting
        // value. One announcement is expected even in "own row kept", where the row doesn't
        // change.
        const int announced = scanServer->count("keylistchanged");
        LightAgentConnect::Options options;
        options.startThread = false;
        options.scanServer = scanServer;
        options.storage = storage.get();
        // A new module per case carries over no settings from the case before; set_setting()
        // applies the answer directly, without a pass.
        LightAgentConnect fresh(options);
        fresh.init(&host);
        EXPECT_TRUE(fresh.update_setting(answer({{"rss", 4000}}, "x", "k3"))) << c.name;
        EXPECT_TRUE(fresh.set_setting()) << c.name;
        EXPECT_EQ(rows(), c.after) << c.name;
        EXPECT_EQ(scanServer->count("keylistchanged"), announced + 1) << c.name;
    }

    // A key without a client id empties the database.
    EXPECT_TRUE(module->update_setting(answer({{"rss", 4000}}, "", "k3")));
    runPass();
    EXPECT_TRUE(rows().empty());
}

TEST_F(LightAgent, SyncRegistersReportsStatusOnceAndStatisticsWhenFilesWereScanned)
{
    // A reference to the fixture's connector, whose posts add up through the test: later sizes
    // include the earlier messages.
    auto& connector = *connection->connector;
    // Outside the mode nothing is sent.
    writeIni("libvlbdengine.so", "10.0.0.5:4000");
    module->CheckIfLightAgentMode();
    EXPECT_TRUE(module->sync_setting());
    EXPECT_TRUE(connector.posts.empty());

    writeIni("libvlremoteengine.so", "10.0.0.5:4000;10.0.0.6:4001");
    // The JSON comes from the real StatisticsMonitor, so the test follows its format instead of
    // holding a copy. One "ScanFile" element with result state 2 must arrive as one scanned file
    // and one virus found.
    VELTRA::StatisticsMonitor server;
    VELTRA::StatisticsElement e;
    e.requestType = "ScanFile";
    e.resultState = 2; // infected
    server.add2Statistics(e);
    scanServer->answers["statistics"] = server.StatisticsAsJson("");
    runPass();
    // Two syncs after one pass tell the messages apart: registration and status go out once,
    // statistics both times.
    EXPECT_TRUE(module->sync_setting());
    EXPECT_TRUE(module->sync_setting());

    const auto registrations = connector.bodies<pb::LightAgent::LightAgentConfigMsg>(LightAgentConnect::ConfigPath);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_TRUE(registrations[0].installation_config().is_activated());
    EXPECT_EQ(registrations[0].installation_config().remote_scan_server().address(), "10.0.0.5");
    EXPECT_EQ(registrations[0].installation_config().remote_scan_server().port(), 4000u);
    const auto statuses = connector.bodies<pb::LightAgent::LightAgentStatusMsg>(LightAgentConnect::StatusPath);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_TRUE(statuses[0].connection_status().is_connected());
    const auto statistics = connector.bodies<pb::LightAgent::LightAgentStatisticMsg>(LightAgentConnect::StatisticPath);
    ASSERT_EQ(statistics.size(), 2u);
    EXPECT_EQ(statistics[0].security_statistic().number_scanned_files(), 1u);
    EXPECT_EQ(statistics[0].security_statistic().number_virus_found(), 1u);

    // A remote-scan failure asks for an early sync and reports the status again.
    scanServer->answers["remotescanfail"] = "remote scan server 10.0.0.5:4000 unreachable";
    module->CheckIfConnectionError();
    // ASSERT, since the next lines index the first notice and would read past the end of an empty
    // list.
    ASSERT_EQ(host.noticeCount(), 1u);
    EXPECT_EQ(host.notices[0].from, B2B::ModuleId::LIAG);
    EXPECT_EQ(host.notices[0].to, B2B::ModuleId::HQSC);
    module->sync_setting();
    const auto after = connector.bodies<pb::LightAgent::LightAgentStatusMsg>(LightAgentConnect::StatusPath);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_FALSE(after[1].connection_status().is_connected());

    // A server error leaves the registration due.
    module->update_setting(answer({{"rss", 4000}}, "x", "k", true));
    connector.status = 503;
    VeltraTesting::LogCapture log("LightAgentConnect");
    EXPECT_FALSE(module->RegisterLA());
    EXPECT_EQ(log.texts().back(), "LightAgentConnect::RegisterLA() send_ret = 503");
}

TEST_F(LightAgent, ADatabaseFailureKeepsTheSettingsPending)
{
    // The parent directory "missing" doesn't exist yet, so the database cannot be written during
    // the first pass.
    auto broken = std::make_unique<VELTRA::LightAgentClientStorage>(root.path() + "/missing/share");
    LightAgentConnect::Options options;
    options.startThread = false;
    options.scanServer = scanServer;
    options.storage = broken.get();
    LightAgentConnect failing(options);
    failing.init(&host);
    EXPECT_TRUE(failing.update_setting(answer({{"rss", 4000}}, "x", "k")));
    int count = 1;
    failing.pass(count);
    EXPECT_TRUE(failing.settingsPending());
    // Creating the parent is all that changes. The second pass succeeds without another
    // update_setting(), which shows that the module kept the answer for a retry.
    std::filesystem::create_directories(root.path() + "/missing");
    failing.pass(count);
    EXPECT_FALSE(failing.settingsPending());
}

} // namespace
