/*
 * Tests how a command request gets from the socket to its answer: the parser that splits word from
 * payload, the dispatcher that reads requests from connected sockets, and the user name a command
 * task derives. The fixture gives each test its own settings manager, a host around it and a
 * server listening under a temporary root. A test connects a client, sends on that end and hands
 * the accepted end to DispatchRequest; the expected replies are taken from the same settings
 * manager, so they follow its defaults.
 */
#include "vlavclientdtest/BareHost.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/CommandTask.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientd/SocketDispatcher.h"

#include "testing/TempRoot.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlsocket/ServerSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <stdexcept>

using namespace VELTRA;

namespace {

struct ParseCase {
    std::string request;
    VLAVCLIENTCOMMAND_ENUM command;
    std::string payload;
    // In the table below 0 goes with the words for settings and other reads, 1 with the job words
    // and 2 with the report words.
    int kind;
};

TEST(SocketDispatcherParse, WordsAreRecognisedWholeAndPayloadsKeptByKind)
{
    // Only the first line feed separates word and payload, so "CONFIG\nabc\ndef" keeps "abc\ndef".
    // A word that takes no payload loses whatever follows it.
    const ParseCase cases[] = {
        {"GETCONFIG\nany trailing text", CMD_GETCONFIG, "", 0},
        {"GETCONFIG\n", CMD_GETCONFIG, "", 0},
        {"CONFIG\nabc\ndef", CMD_CONFIG, "abc\ndef", 0},
        {"LOGLEVEL\ndebug", CMD_LOGLEVEL, "debug", 0},
        {"GETREPORT\n1000", CMD_GETREPORT, "1000", 0},
        {"JOBTASK\njob", CMD_JOBTASK, "job", 1},
        {"JOBTASKLIST\nlist", CMD_JOBTASKLIST, "list", 1},
        {"REPORT\nr", CMD_REPORT, "r", 2},
        {"DELETEREPORT\nd", CMD_DELETEREPORT, "d", 2},
        {"GETUNINSTALLURL\nx", CMD_GETUNINSTALLURL, "", 0},
    };
    for (const auto& c : cases) {
        const auto parsed = SocketDispatcher::ParseCommand(c.request);
        EXPECT_EQ(parsed.command, c.command) << c.request;
        EXPECT_EQ(parsed.payload, c.payload) << c.request;
        EXPECT_EQ(parsed.kind, c.kind) << c.request;
    }
    // In turn: no line feed, a longer word that starts with a known one, nothing at all, an empty
    // word, the wrong case, and a leading blank.
    for (const std::string bad : {"GETCONFIG", "GETCONFIGX\n", "", "\n", "getconfig\n", " GETCONFIG\n"})
        EXPECT_THROW(SocketDispatcher::ParseCommand(bad), std::exception) << bad;
}

class CommandDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_shared<SettingsManager>(3600 * 1000);
        settings->Init();
        host = std::make_unique<BareHost>(settings);
        ASSERT_EQ(server.Bind(path, true), 0);
        ASSERT_EQ(server.Listen(8), 0);
    }
    void TearDown() override { settings->Stop(); }

    // A connected pair: the client's side and the accepted side.
    std::pair<std::shared_ptr<Socket>, std::shared_ptr<Socket>> Connect()
    {
        // Connecting before accepting on one thread works because the listening socket queues the
        // connection until Accept takes it.
        auto client = std::make_shared<Socket>();
        EXPECT_EQ(client->Connect(path), 0);
        return {client, server.Accept()};
    }

    VeltraTesting::TempRoot root;
    std::string path = root("/var/run/veltra/test.sock");
    ServerSocket server;
    std::shared_ptr<SettingsManager> settings;
    std::unique_ptr<BareHost> host;
};

TEST_F(CommandDispatchTest, SilentClientIsDroppedAfterTheReadTimeOutAndTheNextIsServed)
{
    // The second argument counts microseconds, so the time-out is 200 ms.
    SocketDispatcher dispatcher(host.get(), Poco::Timespan(0, 200 * 1000));
    auto [silent, silentServer] = Connect();
    auto read = std::async(std::launch::async, [&] { dispatcher.DispatchRequest(silentServer); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The test's own reference has to go too: the connection closes only when its last owner lets
    // go, and the read below waits for that close.
    silentServer.reset();
    std::string reply;
    silent->SetReceiveTimeout(Poco::Timespan(20, 0));
    EXPECT_LT(silent->Read(reply), 1); // closed without a reply

    auto [client, accepted] = Connect();
    ASSERT_GT(client->Send("GETSOACONFIG\n"), 0);
    dispatcher.DispatchRequest(accepted);
    accepted.reset();
    client->SetReceiveTimeout(Poco::Timespan(20, 0));
    ASSERT_GT(client->Read(reply), 0);
    EXPECT_EQ(reply, settings->toString(GroupId::CSOA));
}

TEST_F(CommandDispatchTest, TricklingClientIsDroppedAtTheDeadlineOfTheWholeRequest)
{
    const auto deadline = std::chrono::milliseconds(300);
    // A single argument is in microseconds: 300 * 1000 is 300 ms. With a byte every 20 ms, about
    // 15 arrive before the deadline.
    SocketDispatcher dispatcher(host.get(), Poco::Timespan(deadline.count() * 1000));
    // Each byte comes well within any receive time-out; the request never ends.
    DaemonTest::TricklingClient slow(path, 0, std::chrono::milliseconds(20));
    ASSERT_TRUE(slow.Connected());
    // Taken before the request is dispatched, so the time measured at the end can't come out
    // shorter than the dispatcher's own deadline.
    const auto start = std::chrono::steady_clock::now();
    dispatcher.DispatchRequest(server.Accept());

    // Meanwhile another client is served at once.
    auto [client, accepted] = Connect();
    ASSERT_GT(client->Send("GETSOACONFIG\n"), 0);
    dispatcher.DispatchRequest(accepted);
    accepted.reset();
    std::string reply;
    client->SetReceiveTimeout(Poco::Timespan(20, 0));
    ASSERT_GT(client->Read(reply), 0);
    EXPECT_EQ(reply, settings->toString(GroupId::CSOA));

    while (!slow.Dropped() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(slow.Dropped());
    // A drop before the deadline would mean that something other than the limit on the whole
    // request ended it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, deadline);
}

TEST_F(CommandDispatchTest, RequestsQueuedBeforeTheDispatcherEndsAreStillServed)
{
    std::vector<std::shared_ptr<Socket>> clients;
    {
        SocketDispatcher dispatcher(host.get());
        for (int i = 0; i < 20; ++i) {
            auto [client, accepted] = Connect();
            // Neighbouring clients ask for different settings, so a reply sent to the wrong
            // connection shows up.
            ASSERT_GT(client->Send(i % 2 ? "GETSODCONFIG\n" : "GETSOACONFIG\n"), 0);
            dispatcher.DispatchRequest(accepted);
            clients.push_back(client);
        }
    } // the dispatcher's end waits for every request
    for (std::size_t i = 0; i < clients.size(); ++i) {
        std::string reply;
        clients[i]->SetReceiveTimeout(Poco::Timespan(20, 0));
        ASSERT_GT(clients[i]->Read(reply), 0) << i;
        EXPECT_EQ(reply, settings->toString(i % 2 ? GroupId::CSOD : GroupId::CSOA)) << i;
    }
}

TEST_F(CommandDispatchTest, UpdateUserNameIsMadeFitForFileNames)
{
    // Each character that is awkward in a file name becomes one underscore, so the length stays
    // the same; an empty name stays empty.
    const struct {
        std::string stored;
        std::string expected;
    } cases[] = {
        {"dom/ain:user", "dom_ain_user"},
        {"a<b>c\"d\\e|f?g*h", "a_b_c_d_e_f_g_h"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) {
        settings->Setting(GroupId::CSUP)->setString(AccountSettingKeys.at(0), UglyCryptor::Encrypt(c.stored));
        // The task is never run and needs no socket: only the name it derives from the stored,
        // encrypted setting is looked at.
        CommandTask task(nullptr, "", CMD_SYSTEMINFO, host.get());
        EXPECT_EQ(task.UserCredentialName(), c.expected) << c.stored;
    }
}

} // namespace
