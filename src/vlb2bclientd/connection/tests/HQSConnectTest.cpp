// The connection module's cycle: when it opens the connection, when it synchronises,
// what other modules' notices do, and how a stop ends a synchronisation.
#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/HQSConnect.h"
#include "vlb2bclientd/SettingsManager.h"

#include "testing/LogCapture.h"
#include "testing/ManagementServerScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestCA.h"
#include "testing/TestHttpsServer.h"

#include <gtest/gtest.h>

#include <Poco/RegularExpression.h>

#include <atomic>

using namespace B2B;
using VeltraTesting::HttpAnswer;
using VeltraTesting::ManagementServerScenario;
using VeltraTesting::TestHttpsServer;

namespace {

// These values are global because the host creates its modules through factories without
// arguments. The fixture's constructor resets them before the modules are initialised.
std::atomic<int> g_exchanges{0};
std::atomic<bool> g_exchangeResult{true};
std::atomic<int> g_relaySyncs{0};
// The module made last by MakeConnection(), for SyncingModule to stop. The pointer does not own
// it.
HQSConnect* g_module = nullptr;
// The stopping module stops the connection module from within a synchronisation.
std::atomic<bool> g_stopDuringSync{false};

// Stands in for the configuration exchange and sends nothing. A call is counted before the
// connection is looked at, so one with a null connection counts too, although it returns false.
class FakeExchange : public IConfigurationExchange {
public:
    bool Init() override { return false; }
    bool Update(VELTRA::HQSSrvConnection* connection) override
    {
        ++g_exchanges;
        return connection && g_exchangeResult;
    }
};

// Without its thread the module does nothing by itself: a wake happens when a test calls pass(),
// so tests need not wait for minutes.
IClientModule* MakeConnection()
{
    HQSConnect::Options options;
    options.exchange = [](IHost*) { return std::make_unique<FakeExchange>(); };
    options.startThread = false;
    auto* module = new HQSConnect(options);
    g_module = module;
    return module;
}

// A module whose synchronisation succeeds. Only SMB counts as installed, and only AVCC and RSSR
// are counted, so a complete synchronisation raises g_relaySyncs by 2.
template <unsigned int Id>
class SyncingModule : public IClientModule, public IB2BModule {
public:
    void init(IHost*) override {}
    void stop() override {}
    unsigned int get_type_id() override { return Id; }
    void settings_changed(unsigned int, REASON_ENUM, void*) override {}
    bool is_installed() override { return Id == ModuleId::SMB; }
    bool sync_setting() override
    {
        // The stop arrives on the thread that is running the synchronisation, in the middle of its
        // walk through the modules.
        if (Id == ModuleId::LIAG && g_stopDuringSync)
            g_module->stop();
        if (Id == ModuleId::AVCC || Id == ModuleId::RSSR)
            ++g_relaySyncs;
        return true;
    }
    bool update_setting(const ConfRespMsg&) override { return true; }
    std::shared_ptr<VELTRA::IConnectorWrapper> Connection() override { return {}; }
};

class ConnectionModuleTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { s_ca = std::make_unique<VeltraTesting::TestCA>(); }
    static void TearDownTestSuite() { s_ca.reset(); }

protected:
    ConnectionModuleTest()
    {
        g_exchanges = 0;
        g_exchangeResult = true;
        g_relaySyncs = 0;
        g_stopDuringSync = false;
        PointAt(server);
        host.InitModules();
        module = dynamic_cast<HQSConnect*>(host.get_module_from_id(ModuleId::HQSC).get());
    }

    // Replaces the whole file, so a token stored in it is lost and the server named next has to
    // enrol the machine again.
    void PointAt(const TestHttpsServer& target)
    {
        root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = localhost:" + std::to_string(target.port()) + "\n");
    }
    std::size_t MachinePosts() const { return hqs.machineInfos().size(); }
    // Hands the interval to the module directly, because FakeExchange does not pass any answer on.
    void Answer(unsigned int interval)
    {
        ConfRespMsg answer;
        answer.mutable_config_volatile()->set_sync_interval_seconds(interval);
        ASSERT_TRUE(module->update_setting(answer));
    }
    // Runs wakes and tells after each whether it synchronised.
    std::string Wakes(int count)
    {
        std::string result;
        for (int i = 0; i < count; ++i) {
            // A dot means that no exchange was reached. That covers a wake that was not due as
            // well as one that failed earlier, for instance for want of a server.
            const int before = g_exchanges;
            module->pass();
            result += g_exchanges > before ? 'S' : '.';
        }
        return result;
    }

    static inline std::unique_ptr<VeltraTesting::TestCA> s_ca;
    VeltraTesting::TempRoot root;
    VeltraTesting::TestCA::TrustScope trust{*s_ca};
    TestHttpsServer server{*s_ca};
    ManagementServerScenario hqs{server};
    B2BHost host{{&module_factory<SyncingModule<ModuleId::AVCC>>, &module_factory<SyncingModule<ModuleId::LIAG>>,
                  &MakeConnection, &module_factory<SyncingModule<ModuleId::RSSR>>,
                  &module_factory<SyncingModule<ModuleId::SMB>>},
                 std::make_shared<SettingsManager>()};
    HQSConnect* module = nullptr;
};

TEST_F(ConnectionModuleTest, FirstWakeOpensEnrolsAndSynchronises)
{
    EXPECT_FALSE(module->Connection());
    module->pass();
    EXPECT_TRUE(module->connected());
    EXPECT_TRUE(module->lastSyncOk());
    EXPECT_EQ(g_exchanges, 1);
    // One for AVCC and one for RSSR.
    EXPECT_EQ(g_relaySyncs, 2);
    // Enrolment on the first refusal, then the machine information.
    std::vector<std::string> paths;
    for (const auto& request : server.requests())
        paths.push_back(request.path);
    EXPECT_EQ(paths, (std::vector<std::string>{ManagementServerScenario::MachinePath,
                                               ManagementServerScenario::TokenPath,
                                               ManagementServerScenario::MachinePath}));
    // The default is the opposite of the expected value, so a missing entry fails the check.
    EXPECT_TRUE(host.get_settings_manager()->Setting(GroupId::CSTA)->getBool("HQSConnected", false));
    // Modules borrow the connection, with the token of the file.
    auto connection = module->Connection();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->Post("veltra/hqs/api/linux/report", "r"), 200);
    // A single authorisation means that the borrowed connection sent the token at its first
    // attempt and was not refused first.
    EXPECT_EQ(hqs.authorizations(ManagementServerScenario::ReportPath),
              std::vector<std::string>{"Bearer " + hqs.lastToken()});
    EXPECT_EQ(connection->Ip(), "127.0.0.1");
}

TEST_F(ConnectionModuleTest, IntervalIsCountedInWholeMinutes)
{
    struct Case {
        unsigned int interval;
        std::string wakes;
    };
    // One wake stands for one minute. 300 seconds give a synchronisation at every fifth wake, 90
    // seconds are rounded up to two wakes, and both 60 and 0 synchronise at every wake.
    const Case cases[] = {{300, "S....S....S"}, {90, "S.S.S"}, {60, "SSS"}, {0, "SSS"}};
    for (const auto& c : cases) {
        g_exchanges = 0;
        module->settings_changed(ModuleId::AVCC, REASON_SERVER_CHANGED, nullptr); // start afresh
        // This wake is the first "S" of the expected text, which is why Wakes() below runs one
        // time fewer than the text has characters. The interval is set after it and governs the
        // wakes that follow.
        module->pass();
        Answer(c.interval);
        EXPECT_EQ("S" + Wakes(static_cast<int>(c.wakes.size()) - 1), c.wakes) << c.interval;
    }
}

TEST_F(ConnectionModuleTest, FailedSynchronisationIsRepeatedAtTheNextWake)
{
    g_exchangeResult = false;
    VeltraTesting::LogCapture log("HQSConnect");
    module->pass();
    // With a five-minute interval the next wakes would normally be quiet. The three "S" therefore
    // come from the failures; once an exchange succeeds, the usual four quiet wakes return.
    Answer(300);
    EXPECT_EQ(Wakes(3), "SSS");
    EXPECT_FALSE(host.get_settings_manager()->Setting(GroupId::CSTA)->getBool("HQSConnected", true));
    EXPECT_TRUE(log.contains("hqs_connector_task::runTask sync_settings() ERROR"));
    g_exchangeResult = true;
    EXPECT_EQ(Wakes(6), "S....S");
}

TEST_F(ConnectionModuleTest, NoticesForceReopenOrSendAtOnce)
{
    module->pass();
    Answer(300);
    EXPECT_EQ(Wakes(2), "..");
    // The light agent asks for a synchronisation: the next wake has one, the count goes on.
    host.notify_modules(ModuleId::LIAG, ModuleId::HQSC, REASON_SYNC_REQUEST, nullptr);
    // The requested synchronisation is not counted as a wake of the interval: two quiet wakes
    // before it and two after it make up the four that lie between regular ones.
    EXPECT_EQ(Wakes(4), "S..S");

    // The program update: the machine information at once, on the caller's thread.
    const auto before = MachinePosts();
    host.notify_modules(ModuleId::PUPD, ModuleId::HQSC, REASON_SYNC_REQUEST, nullptr);
    // No wake has run since the notice, so the post must have been made before notify_modules()
    // returned. The exchange count stays at 3: the first wake, the requested one and the regular
    // one.
    EXPECT_EQ(MachinePosts(), before + 1);
    EXPECT_EQ(g_exchanges, 3);

    // A server change reported by the relay: reopened and synchronised at the next wake.
    TestHttpsServer other(*s_ca);
    ManagementServerScenario otherHqs(other);
    PointAt(other);
    host.notify_modules(ModuleId::AVCC, ModuleId::HQSC, REASON_SERVER_CHANGED, nullptr);
    // The last synchronisation was one wake ago, so only the notice can have caused this one.
    EXPECT_EQ(Wakes(1), "S");
    // The rewritten file holds no token: the new server enrols the machine.
    EXPECT_EQ(otherHqs.authorizations(ManagementServerScenario::MachinePath),
              (std::vector<std::string>{"", "Bearer " + otherHqs.lastToken()}));
}

TEST_F(ConnectionModuleTest, ChangedServerAddressIsFollowedAtOnce)
{
    module->pass();
    Answer(300);
    TestHttpsServer other(*s_ca);
    ManagementServerScenario otherHqs(other);
    // Only the file changes and no notice is sent. The module has to discover the added secondary
    // server itself at the next wake, long before the 300 seconds are over.
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = localhost:" + std::to_string(server.port()) +
                                              "\nSecondaryHQS = localhost:" + std::to_string(other.port()) + "\n");
    EXPECT_EQ(Wakes(1), "S");
    EXPECT_EQ(otherHqs.authorizations(ManagementServerScenario::MachinePath).back(), "Bearer " + otherHqs.lastToken());
    // The move to the other server does not cause repeated synchronisations; the interval applies
    // again at once.
    EXPECT_EQ(Wakes(1), ".");
}

TEST_F(ConnectionModuleTest, MissingServerFailsEveryWake)
{
    // A token without any server name. No connection can be made from it, so both wakes end before
    // the exchange and the test server must see no request.
    root.writeFile("/etc/veltra/hqs.cfg", "Token = Bearer x\n");
    VeltraTesting::LogCapture log("HQSConnect");
    EXPECT_EQ(Wakes(2), "..");
    EXPECT_FALSE(module->lastSyncOk());
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "can not parse HQS Address due to"));
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "Could not parse HQS server address: "));
    EXPECT_TRUE(log.contains("HQS Server connection is null"));
    EXPECT_FALSE(module->Connection());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ConnectionModuleTest, StopEndsASynchronisationBetweenModules)
{
    g_stopDuringSync = true;
    module->pass();
    // Stopped while the light agent synchronised: the remote scan server is not reached,
    // the configuration is not exchanged, and the synchronisation counts as done.
    EXPECT_EQ(g_relaySyncs, 1);
    EXPECT_EQ(g_exchanges, 0);
    EXPECT_TRUE(module->lastSyncOk());
}

TEST_F(ConnectionModuleTest, AnswerSetsTheIntervalAndTheSyncTime)
{
    // An answer without the volatile part is refused and leaves the interval at its initial 60
    // seconds.
    ConfRespMsg none;
    EXPECT_FALSE(module->update_setting(none));
    EXPECT_EQ(module->syncInterval(), 60);
    Answer(120);
    EXPECT_EQ(module->syncInterval(), 120);
    // Taking in an answer also records the time, in a form such as "2024-05-01T12:00:00Z", with no
    // fraction of a second.
    const std::string stamp = host.get_settings_manager()->Setting(GroupId::CSTA)->getString("LastSyncTime", "");
    EXPECT_TRUE(Poco::RegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(stamp)) << stamp;
}

} // namespace
