/*
 * Tests the remote-scan-server module alone, with a scripted scan server, a recording connector
 * and a clock the test moves by hand. The fixture builds the module without a thread, so a test
 * sets the scan server's answers, hands in a configuration answer where needed, and then calls a
 * pass or a single step itself. Results are read from the key database in a temporary root, the
 * requests the scan server got, the messages posted, the host's notices and the log. The module
 * keeps its state between calls, so within a test the order of steps is part of what is checked.
 */
#include "vlb2bclientd/RemoteScanServerConnect.h"

#include "RoleFakes.h"

#include "vlavserver/StatisticsMonitor.h"

#include "remotescankey/LightAgentClientStorage.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlutil/SystemPath.h"

#include "vlb2bclientdtest/AgentProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

using B2B::RemoteScanServerConnect;
using Key = VELTRA::LightAgentClientStorage::ClientKey;
namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

namespace {

class RssModule : public testing::Test {
protected:
    void SetUp() override
    {
        root.writeFile("/etc/veltra/vlav.ini", "ScanServerTypeName = RSS\n");
        root.writeFile("/etc/veltra/hqs.cfg", "HQSAddress = 192.0.2.1\n");
        storage = std::make_unique<VELTRA::LightAgentClientStorage>(Veltra::SystemPath("/usr/local/share/"));
        RemoteScanServerConnect::Options options;
        options.startThread = false;
        options.scanServer = scanServer;
        options.storage = storage.get();
        // The module reads the time through this function, so a test lets an interval pass by
        // changing now instead of waiting.
        options.clock = [this] { return now; };
        module = std::make_shared<RemoteScanServerConnect>(options);
        host.modules = {connection, module};
        module->init(&host);
    }

    // An interval of -1 leaves the field out of the message, while 0 is sent as a value. The
    // need_configuration flag is written in either case.
    static pb::ConfRespMsg answer(const std::vector<std::pair<std::string, std::string>>& keys,
                                  bool needConfiguration = false, int interval = -1)
    {
        pb::LightAgent::RemoteScanServerMsg message;
        for (const auto& [id, key] : keys) {
            auto* k = message.add_client_keys();
            k->set_client_guid(id);
            k->set_client_key(key);
        }
        message.set_need_configuration(needConfiguration);
        if (interval >= 0)
            message.set_unknown_client_sync_interval_seconds(static_cast<unsigned>(interval));
        pb::ConfRespMsg out;
        auto* module = out.add_modules();
        module->set_type(pb::remotescanserver);
        module->set_conf(message.SerializeAsString());
        return out;
    }

    // Reads the whole key table through the same storage object the module writes to. The map
    // sorts by client id, so comparisons do not depend on the order of the rows.
    std::map<std::string, std::string> rows()
    {
        std::list<Key> keys;
        EXPECT_TRUE(storage->SelectAll(keys));
        std::map<std::string, std::string> out;
        for (const Key& k : keys)
            out[k.clientId] = k.key;
        return out;
    }

    void runCycle()
    {
        // The pass counter belongs to the caller. Starting at 1 each time keeps these passes away
        // from the one that clears the statistics.
        int count = 1;
        module->pass(count);
    }

    VeltraTesting::TempRoot root;
    std::unique_ptr<VELTRA::LightAgentClientStorage> storage;
    std::shared_ptr<RoleTest::FakeScanServer> scanServer = std::make_shared<RoleTest::FakeScanServer>();
    std::shared_ptr<RoleTest::FakeConnectionModule> connection = std::make_shared<RoleTest::FakeConnectionModule>();
    RoleTest::RecordingHost host;
    std::shared_ptr<RemoteScanServerConnect> module;
    std::time_t now = 1000;
};

TEST_F(RssModule, TheRoleComesFromTheScanServersListeningAddress)
{
    struct Case {
        std::string answer;
        bool installed;
        unsigned port;
    };
    // The rows run in order on one module and build on each other. An error text or an empty
    // answer ends the role but leaves the port alone, hence 4001 from the second row in the third
    // and fourth. Text after the colon that is no number, or one too large for an unsigned int
    // such as 99999999999, gives port 0 with the role still on.
    const Case cases[] = {
        {"0.0.0.0:4000", true, 4000}, {"4001", true, 4001},           {"ERROR\nno such word", false, 4001},
        {"", false, 4001},            {"host:port", true, 0},         {"10.0.0.1:99999999999", true, 0},
    };
    for (const Case& c : cases) {
        scanServer->answers["remoteserveripport"] = c.answer;
        module->CheckIfLightAgentMode();
        EXPECT_EQ(module->is_installed(), c.installed) << c.answer;
        EXPECT_EQ(module->port(), c.port) << c.answer;
    }
    // The check also writes the role into the connection file: the type name comes from vlav.ini,
    // and the address that SetUp put there has to survive the rewrite.
    const auto hqs = AgentTest::ReadProperties(root("/etc/veltra/hqs.cfg"));
    EXPECT_EQ(hqs.at("ClientType"), "7");
    EXPECT_EQ(hqs.at("ScanServerTypeName"), "RSS");
    EXPECT_EQ(hqs.at("HQSAddress"), "192.0.2.1");

    // Without the profile file the role keeps its last value.
    std::filesystem::remove(root("/etc/veltra/vlav.ini"));
    // With the profile in place an empty answer would end the role, as in the fourth row above.
    // Here the role stays on from the last row, which shows that the answer has no effect without
    // the file.
    scanServer->answers["remoteserveripport"] = "";
    VeltraTesting::LogCapture log("RemoteScanServerConnect");
    module->CheckIfLightAgentMode();
    EXPECT_TRUE(module->is_installed());
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.texts()[0], "RemoteScanServerConnect::CheckIfLightAgentMode() can not find /etc/veltra/vlav.ini");
}

TEST_F(RssModule, TheKeyListFromTheServerBecomesTheKeyDatabase)
{
    // The table starts with A and C, so one list covers all three cases: A gets a new key, B is
    // added, and C, which the list does not name, is deleted.
    Key oldA{"A", "old key"}, c{"C", "kc"};
    ASSERT_TRUE(storage->InsertKey(oldA));
    ASSERT_TRUE(storage->InsertKey(c));

    // The first answer after start always leads to a database pass.
    EXPECT_TRUE(module->update_setting(answer({{"A", "new key"}, {"B", std::string("b\0key", 5)}})));
    runCycle();
    EXPECT_FALSE(module->keyListPending());
    EXPECT_EQ(rows(), (std::map<std::string, std::string>{{"A", "new key"}, {"B", std::string("b\0key", 5)}}));
    // One announcement for the whole pass, although three rows changed.
    EXPECT_EQ(scanServer->count("keylistchanged"), 1);

    // The same list again, no failed light agent: nothing to do.
    scanServer->answers["remoteserveripport"] = "127.0.0.1:4000";
    runCycle();
    // The same two keys in the other order count as the same list, so the order in which the
    // server sends them does not lead to a pass.
    EXPECT_FALSE(module->update_setting(answer({{"B", std::string("b\0key", 5)}, {"A", "new key"}})));

    // A key revoked by the server disappears; nothing changed, nothing is announced.
    EXPECT_TRUE(module->update_setting(answer({{"A", "new key"}})));
    runCycle();
    EXPECT_EQ(rows(), (std::map<std::string, std::string>{{"A", "new key"}}));
    // Two in all, one for each list that changed rows; the pass in between with nothing pending
    // added none.
    EXPECT_EQ(scanServer->count("keylistchanged"), 2);

    // No keys at all empties the database; every such answer leads to a pass.
    EXPECT_TRUE(module->update_setting(answer({})));
    runCycle();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(scanServer->count("keylistchanged"), 3);
    EXPECT_TRUE(module->update_setting(answer({})));
    runCycle();
    // The second empty list did get its pass, but the table was already empty, so the count stays
    // at 3.
    EXPECT_EQ(scanServer->count("keylistchanged"), 3);
}

TEST_F(RssModule, AFailedDatabasePassStaysPendingAndAListArrivingDuringThePassIsKept)
{
    // A folder where the database file should be: every write fails.
    auto broken = std::make_unique<VELTRA::LightAgentClientStorage>(root.path() + "/missing/share");
    // A second module on the unwritable storage. It shares the fixture's scan server, so the
    // announcements counted below are its own; broken is declared before it and so outlives it.
    RemoteScanServerConnect::Options options;
    options.startThread = false;
    options.scanServer = scanServer;
    options.storage = broken.get();
    RemoteScanServerConnect failing(options);
    failing.init(&host);
    EXPECT_TRUE(failing.update_setting(answer({{"A", "k"}})));
    int count = 1;
    failing.pass(count);
    EXPECT_TRUE(failing.keyListPending());
    // Once the parent folder exists, the next pass succeeds with no new answer from the server, so
    // the list was kept after the failure. The single announcement below shows that the failed
    // pass sent none.
    std::filesystem::create_directories(root.path() + "/missing");
    failing.pass(count);
    EXPECT_FALSE(failing.keyListPending());
    EXPECT_EQ(scanServer->count("keylistchanged"), 1);
    failing.stop();
}

TEST_F(RssModule, AFailingLightAgentAsksForAnEarlySyncOnceTheServersIntervalPassed)
{
    scanServer->answers["remoteserveripport"] = "0.0.0.0:4000";
    scanServer->answers["remotescanfail"] = "unknown identity agent-9";
    module->CheckIfLightAgentMode();
    // The interval is 300 s and the clock stands at 1000, so the check at 1000 asks for nothing
    // and the one at 1300 does: reaching the interval exactly is enough.
    module->update_setting(answer({}, false, 300));
    module->CheckIfNewComer();
    EXPECT_EQ(host.noticeCount(), 0u);
    now += 300;
    module->CheckIfNewComer();
    ASSERT_EQ(host.noticeCount(), 1u);
    EXPECT_EQ(host.notices[0].from, B2B::ModuleId::RSSR);
    EXPECT_EQ(host.notices[0].to, B2B::ModuleId::HQSC);
    EXPECT_EQ(host.notices[0].reason, REASON_SYNC_REQUEST);

    // Not in the role: nothing is asked.
    scanServer->answers["remoteserveripport"] = "";
    module->CheckIfLightAgentMode();
    module->CheckIfNewComer();
    EXPECT_EQ(host.noticeCount(), 1u);
}

TEST_F(RssModule, SyncRegistersOnceAndReportsPortAndRemoteScanStatistics)
{
    auto& connector = *connection->connector;
    // Outside the role nothing is sent.
    EXPECT_TRUE(module->sync_setting());
    EXPECT_TRUE(connector.posts.empty());

    scanServer->answers["remoteserveripport"] = "0.0.0.0:4000";
    // The real monitor produces the text, so the module's parser is tested against the format the
    // scan server itself writes. Of the three elements only the first is infected, which gives 3
    // scanned and 1 found.
    VELTRA::StatisticsMonitor server;
    for (int i = 0; i < 3; ++i) {
        VELTRA::StatisticsElement e;
        e.requestType = "RemoteScan";
        e.statisticType = 0;
        e.resultState = i == 0 ? 2 : 0; // 2: infected
        server.add2Statistics(e);
    }
    scanServer->answers["statistics"] = server.StatisticsAsJson("");
    // This pass brings the port and the counts into the module; the syncs after it send what it
    // read.
    runCycle();
    EXPECT_TRUE(module->sync_setting());
    EXPECT_TRUE(module->sync_setting());

    const auto registrations =
        connector.bodies<pb::LightAgent::RemoteScanServerConfigMsg>(RemoteScanServerConnect::ConfigPath);
    // Two syncs gave one registration, but a status and a statistics message each.
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_TRUE(registrations[0].installation_config().is_activated());
    EXPECT_EQ(registrations[0].connection_config().address_port().address(), "192.0.2.7");
    EXPECT_EQ(registrations[0].connection_config().address_port().port(), 4000u);
    const auto statuses = connector.bodies<pb::LightAgent::RemoteScanServerStatusMsg>(RemoteScanServerConnect::StatusPath);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_TRUE(statuses[0].port_status().is_port_open());
    EXPECT_EQ(statuses[0].port_status().port(), 4000u);
    const auto statistics =
        connector.bodies<pb::LightAgent::RemoteScanServerStatisticMsg>(RemoteScanServerConnect::StatisticPath);
    ASSERT_EQ(statistics.size(), 2u);
    EXPECT_EQ(statistics[0].security_statistic().number_scanned_files(), 3u);
    EXPECT_EQ(statistics[0].security_statistic().number_virus_found(), 1u);
    EXPECT_GT(statistics[0].security_statistic().unix_timestamp_from(), 0);

    // A configuration answer asking for it registers again; a port that is no number is
    // reported closed and not registered.
    module->update_setting(answer({}, true));
    scanServer->answers["remoteserveripport"] = "0.0.0.0:x";
    module->CheckIfLightAgentMode();
    // The connector records a post before it answers, so the status sent is still found below
    // although the call returns false. The registrations stay at one because without a port none
    // is posted.
    connector.status = 500;
    EXPECT_FALSE(module->RegisterRSS());
    EXPECT_FALSE(module->PostRSSStatus());
    EXPECT_EQ(connector.bodies<pb::LightAgent::RemoteScanServerConfigMsg>(RemoteScanServerConnect::ConfigPath).size(), 1u);
    EXPECT_FALSE(connector.bodies<pb::LightAgent::RemoteScanServerStatusMsg>(RemoteScanServerConnect::StatusPath)
                     .back()
                     .port_status()
                     .has_port());
    connector.throwing = true;
    // A usable port is needed again; with port 0 the registration would stop before the post that
    // is to throw.
    scanServer->answers["remoteserveripport"] = "0.0.0.0:4000";
    module->CheckIfLightAgentMode();
    VeltraTesting::LogCapture log("RemoteScanServerConnect");
    EXPECT_FALSE(module->RegisterRSS());
    EXPECT_EQ(log.texts().back(), "RemoteScanServerConnect::RegisterRSS() Exception! by sending reports to hqs.");
}

TEST_F(RssModule, StatisticsAreClearedEverySixtiethCycleAndBadTextKeepsTheLastCounts)
{
    VELTRA::StatisticsMonitor server;
    scanServer->answers["statistics"] = server.StatisticsAsJson("");
    // The count goes by reference through all passes: the sixtieth clears the statistics and
    // starts the count over, and the sixty-first leaves it at 1.
    int count = 0;
    for (int i = 0; i < 61; ++i)
        module->pass(count);
    EXPECT_EQ(scanServer->count("clearstatistics"), 1);
    EXPECT_EQ(count, 1);

    scanServer->answers["statistics"] = "no json";
    VeltraTesting::LogCapture log("RemoteScanServerConnect");
    // Text that cannot be parsed leads to a log line and no clear request, so the scan server
    // keeps counts that were not read.
    module->CheckStatistics(true);
    EXPECT_EQ(scanServer->count("clearstatistics"), 1);
    EXPECT_EQ(log.texts().back(), "The scan server's statistics could not be read: >no json<");
}

TEST_F(RssModule, WithoutAConnectionModuleNothingIsSent)
{
    // The list is replaced after init, so this also shows that the module looks the connection
    // module up when it needs it rather than keeping it from init.
    host.modules = {module};
    scanServer->answers["remoteserveripport"] = "0.0.0.0:4000";
    module->CheckIfLightAgentMode();
    VeltraTesting::LogCapture log("RemoteScanServerConnect");
    EXPECT_FALSE(module->RegisterRSS());
    EXPECT_EQ(log.texts().back(), "RemoteScanServerConnect::Connection() MID_HQS_CONNECTOR is not found.");
}

} // namespace
