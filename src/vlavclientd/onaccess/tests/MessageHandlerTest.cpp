// The message handler on its own thread against a fake on-access daemon: the connection
// push, states, detections, cache clears, reconnection and stopping.
#include "OnAccessTestSupport.h"

#include "vlavclientd/ClientIds.h"
#include "vlavclientd/SettingsManager.h"
#include "vlavclientd/onaccess/EndpointSecurityControlClient.h"
#include "vlavclientd/onaccess/MessageHandler.h"
#include "vlavclientintf/KeyTables.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "testing/TestScanServer.h"

#include <gtest/gtest.h>

#include <Poco/NotificationCenter.h>
#include <Poco/Thread.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace VELTRA;
using namespace VELTRA::RealTimeProtection;
using OnAccessTest::FakeOnAccessDaemon;
using OnAccessTest::Frame;
using OnAccessTest::FrameBytes;
using OnAccessTest::Eventually;
using OnAccessTest::Header;

namespace {

const std::string DefaultExclusions = R"({"ExcludePath":["/dev","/private/var/db","/private/var/folders","/var/folders"]})";

class HandlerConnection : public testing::Test {
protected:
    void SetUp() override
    {
        root.writeFile("/etc/veltra/avclient.properties", "ReportSocket = /nowhere\n");
        settings->Init();
    }
    void TearDown() override
    {
        if (handler) {
            handler->Cancel();
            if (thread.isRunning()) {
                EXPECT_TRUE(thread.tryJoin(OnAccessTest::WaitMilliseconds));
            }
            handler.reset();
        }
        settings->Stop();
    }

    MessageHandler::Options Fast() { return OnAccessTest::FastOptions(root); }
    std::unique_ptr<ControlInterface> Client()
    {
        return std::make_unique<EndpointSecurity::ControlClient>(
            root("/var/run/veltra/vlesclientsock"),
            EndpointSecurity::ControlClient::RtpProcess{root("/var/run/rtp.pid"), "/usr/sbin/VLESClientDaemon"}, 500);
    }
    void Start(MessageHandler::Options options, std::unique_ptr<ControlInterface> backend = nullptr)
    {
        handler = std::make_unique<MessageHandler>(
            std::make_unique<SOAReportSender>(root("/var/run/veltra/avclient"), &cache), settings,
            backend ? std::move(backend) : Client(), std::move(options));
        thread.start(*handler);
    }
    void Start() { Start(Fast()); }

    // The frames of one connection, in order.
    std::vector<Frame> FramesOf(int connection)
    {
        std::vector<Frame> frames;
        for (const auto& frame : daemon.Frames())
            if (frame.connection == connection)
                frames.push_back(frame);
        return frames;
    }
    // Waits for the connection push of `connection`: the exclusions, then the switch.
    void ExpectPush(int connection, bool enabled = true)
    {
        ASSERT_TRUE(daemon.WaitForFrame([&](const Frame& f) { return f.connection == connection && f.type == 2; }))
            << "connection " << connection;
        const auto frames = FramesOf(connection);
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames[0].header, Header(1, static_cast<uint32_t>(DefaultExclusions.size())));
        EXPECT_EQ(frames[0].body, DefaultExclusions);
        const std::string body = enabled ? R"({"Enabled":true})" : R"({"Enabled":false})";
        EXPECT_EQ(frames[1].header, Header(2, static_cast<uint32_t>(body.size())));
        EXPECT_EQ(frames[1].body, body);
    }
    int RecordedStatus() { return settings->Setting(GroupId::CSCF)->getInt32(MonitorSettingKeys.at(3), -1); }

    VeltraTesting::TempRoot root;
    FakeOnAccessDaemon daemon{root("/var/run/veltra/vlesclientsock")};
    VeltraTesting::FakeScanServer scanServer{root("/var/run/veltra/avsock"), OnAccessTest::ScanServerAnswer};
    VeltraTesting::TestScanServer reports{root("/var/run/veltra/avclient")};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    SOAInodeCache cache;
    VeltraTesting::LogCapture log{"OnAccess-MacOS.MessageHandler"};
    std::unique_ptr<MessageHandler> handler;
    Poco::Thread thread;
};

TEST_F(HandlerConnection, PushesTheSettingsRecordsStatesAndPassesDetectionsOn)
{
    Start();
    ExpectPush(1);
    EXPECT_TRUE(Eventually([&] { return handler->ConnectionPushes() == 1; }));
    // The scan server's profile was brought in line.
    EXPECT_TRUE(scanServer.waitForRequests(3));
    EXPECT_EQ(scanServer.requests()[0], "pid");

    ASSERT_TRUE(daemon.Send(FrameBytes(3, R"({"Status":3})")));
    EXPECT_TRUE(Eventually([&] { return RecordedStatus() == SOA_STATUS_ON; }));
    ASSERT_TRUE(daemon.Send(FrameBytes(3, R"({"Status":1})")));
    EXPECT_TRUE(Eventually([&] { return RecordedStatus() == SOA_STATUS_NOT_PERMITTED; }));

    const std::string file = root("/home/user/eicar.com");
    root.writeFile("/home/user/eicar.com", "detected");
    ASSERT_TRUE(daemon.Send(FrameBytes(
        4, R"({"FileName":")" + file + R"(","ReportResponse":"INFECTED\tEngineA : )" + file + R"( : EICAR-Test-File","UserID":0})")));
    const auto requests = reports.exchanges(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request, "REPORT\nSOA-0\t" + file + "\tINFECTED\tEngineA : " + file + " : EICAR-Test-File");

    // New signatures: the back end is told to clear its cache.
    Poco::NotificationCenter::defaultCenter().postNotification(new SignaturesUpdated);
    Frame clear;
    ASSERT_TRUE(daemon.WaitForFrame([](const Frame& f) { return f.type == 6; }, &clear));
    EXPECT_EQ(clear.header, Header(6, 2));
    EXPECT_EQ(clear.body, "{}");

    EXPECT_FALSE(handler->Enabled(false)); // the daemon still reports "not permitted"
    ASSERT_TRUE(daemon.WaitForFrame([](const Frame& f) { return f.body == R"({"Enabled":false})"; }));
    EXPECT_EQ(daemon.Connections(), 1);
}

TEST_F(HandlerConnection, ABackEndThatIsDownAtStartIsWaitedForAndPushedToOnce)
{
    daemon.Stop();
    Start();
    // Not running: the state is recorded as "off" while the handler waits.
    EXPECT_TRUE(Eventually([&] { return RecordedStatus() == SOA_STATUS_OFF; }));
    daemon.Start();
    ExpectPush(1);
    EXPECT_TRUE(Eventually([&] { return handler->ConnectionPushes() == 1; }));
    EXPECT_EQ(FramesOf(1).size(), 2u);
    EXPECT_TRUE(log.contains("MessageHandler::TryReconnect successfully connected", Poco::Message::PRIO_INFORMATION));
}

TEST_F(HandlerConnection, AfterTheBackEndLeftANewConnectionGetsEverythingAgain)
{
    Start();
    ExpectPush(1);
    ASSERT_TRUE(daemon.Send(FrameBytes(5, "{}")));
    ExpectPush(2);
    EXPECT_TRUE(log.contains("Real Time Protection backend is exiting.", Poco::Message::PRIO_INFORMATION));

    // The daemon restarts: it forgot the exclusions, and gets them again although they
    // did not change.
    daemon.Stop();
    EXPECT_TRUE(Eventually([&] { return RecordedStatus() == SOA_STATUS_OFF; }));
    daemon.Start();
    ExpectPush(3);
}

TEST_F(HandlerConnection, ABrokenFrameIsLoggedAndTheConnectionRenewed)
{
    const std::pair<std::string, std::string> cases[] = {
        {Header(4, 10485761), "Receive failed: Failed to read message"},
        {FrameBytes(1, "{}"), "Received an invalid message type."},
    };
    Start();
    ExpectPush(1);
    int connection = 1;
    for (const auto& [bytes, text] : cases) {
        ASSERT_TRUE(daemon.Send(bytes)) << text;
        ExpectPush(++connection);
        EXPECT_TRUE(log.contains("A Real Time Protection backend communication error has occurred: " + text +
                                     " - trying to reconnect.",
                                 Poco::Message::PRIO_ERROR))
            << text;
    }
}

// A report that arrives whole but cannot be read costs neither the connection nor the
// detection sent behind it.
TEST_F(HandlerConnection, AReportThatCannotBeReadIsDroppedAloneAndTheNextOneSent)
{
    Start();
    ExpectPush(1);
    const std::string file = root("/data/after.com");
    ASSERT_TRUE(daemon.Send(FrameBytes(4, "{\"FileName\":")));
    ASSERT_TRUE(daemon.Send(FrameBytes(4, R"({"FileName":")" + file +
                                              R"(","ReportResponse":"INFECTED\tEngineA : )" + file +
                                              R"( : EICAR-Test-File","UserID":0})")));
    const auto sent = reports.exchanges(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request,
              "REPORT\nSOA-0\t" + file + "\tINFECTED\tEngineA : " + file + " : EICAR-Test-File");
    EXPECT_EQ(daemon.Connections(), 1);
    EXPECT_FALSE(log.containsPart("trying to reconnect"));
}

TEST_F(HandlerConnection, CancelEndsAReconnectWaitAtOnce)
{
    daemon.Stop();
    auto options = Fast();
    options.firstReconnectPauseMilliseconds = 600000;
    options.reconnectPauseMilliseconds = 600000;
    Start(std::move(options));
    handler->Cancel();
    EXPECT_TRUE(thread.tryJoin(OnAccessTest::WaitMilliseconds));
    EXPECT_EQ(daemon.Connections(), 0);
}

TEST_F(HandlerConnection, CancelEndsAWaitForTheNextMessageAtOnce)
{
    auto options = Fast();
    options.receiveTimeoutSeconds = 600;
    Start(std::move(options));
    ExpectPush(1);
    handler->Cancel();
    EXPECT_TRUE(thread.tryJoin(OnAccessTest::WaitMilliseconds));
    EXPECT_TRUE(daemon.WaitForClientGone());
    EXPECT_EQ(daemon.Connections(), 1);
}

TEST_F(HandlerConnection, RunsOnlyOnce)
{
    Start();
    ExpectPush(1);
    handler->run();
    EXPECT_TRUE(log.contains("MessageHandler started twice. Exiting.", Poco::Message::PRIO_WARNING));
}

// The back end's client, passed through: the delays below override what they hold up.
class ForwardingClient : public ControlInterface {
public:
    explicit ForwardingClient(std::unique_ptr<ControlInterface> client) : m_client(std::move(client)) {}
    void Connect() override { m_client->Connect(); }
    void Disconnect() override { m_client->Disconnect(); }
    int ReceiveMessage(VirusInfo& info, int timeoutSeconds) override
    {
        return m_client->ReceiveMessage(info, timeoutSeconds);
    }
    void SetExcludeDirs(const std::set<std::string>& paths) override { m_client->SetExcludeDirs(paths); }
    void ExcludePid(int pid) override { m_client->ExcludePid(pid); }
    void ClearExcludePids() override { m_client->ClearExcludePids(); }
    void EnableOnAccessScanning() override { m_client->EnableOnAccessScanning(); }
    void DisableOnAccessScanning() override { m_client->DisableOnAccessScanning(); }
    ScanOnAccessStatus Status() override { return m_client->Status(); }
    void ClearCache() override { m_client->ClearCache(); }
    bool IsRtpRunning() override { return m_client->IsRtpRunning(); }

protected:
    std::unique_ptr<ControlInterface> m_client;
};

// The back end's client with one delay: the reading of the thread that switches
// protection off is taken when it asks and handed back only once the receiving thread has
// recorded the back end's newer state (or after `Hold`, when that cannot happen): an
// order a busy machine may choose. A reading the switching thread takes after the newer
// state was recorded is that newer state.
class StateReadLateAfterSwitch : public ForwardingClient {
public:
    static constexpr auto Hold = std::chrono::seconds(2);

    StateReadLateAfterSwitch(std::unique_ptr<ControlInterface> client, std::function<bool()> newerRecorded)
        : ForwardingClient(std::move(client)), m_newerRecorded(std::move(newerRecorded))
    {
    }
    void DisableOnAccessScanning() override
    {
        m_switcher = std::this_thread::get_id();
        m_client->DisableOnAccessScanning();
    }
    ScanOnAccessStatus Status() override
    {
        if (std::this_thread::get_id() != m_switcher)
            return m_client->Status();
        m_switcher = std::thread::id();
        const ScanOnAccessStatus reading = m_client->Status();
        const auto end = std::chrono::steady_clock::now() + Hold;
        while (!m_newerRecorded() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return reading;
    }

private:
    std::function<bool()> m_newerRecorded;
    std::atomic<std::thread::id> m_switcher{};
};

// The on-access daemon answers a switch with its new state while the switching thread
// still records what it read before: the newer state must be the one that stays.
TEST_F(HandlerConnection, TheStateTheBackEndReportsAfterASwitchIsNotOverwrittenByAnOlderReading)
{
    Start(Fast(), std::make_unique<StateReadLateAfterSwitch>(
                      Client(), [&] { return RecordedStatus() == SOA_STATUS_OFF; }));
    ExpectPush(1);
    ASSERT_TRUE(daemon.Send(FrameBytes(3, R"({"Status":3})")));
    ASSERT_TRUE(Eventually([&] { return RecordedStatus() == SOA_STATUS_ON; }));

    // The daemon answers the switch at once.
    std::thread answer([&] {
        if (daemon.WaitForFrame([](const Frame& f) { return f.body == R"({"Enabled":false})"; }))
            daemon.Send(FrameBytes(3, R"({"Status":2})"));
    });
    handler->Enabled(false);
    answer.join();
    EXPECT_TRUE(Eventually([&] { return RecordedStatus() == SOA_STATUS_OFF; })) << RecordedStatus();
}

// The back end's client with one delay: the switch of the thread marked `held` is sent
// only once another switch has reached the on-access daemon (or after `Hold`, when that
// cannot happen): an order a busy machine may choose.
class SwitchHeldForAnother : public ForwardingClient {
public:
    static constexpr auto Hold = std::chrono::seconds(2);

    SwitchHeldForAnother(std::unique_ptr<ControlInterface> client, std::function<bool()> anotherSent)
        : ForwardingClient(std::move(client)), m_anotherSent(std::move(anotherSent))
    {
    }
    void EnableOnAccessScanning() override
    {
        if (std::this_thread::get_id() == held.load()) {
            holding = true;
            const auto end = std::chrono::steady_clock::now() + Hold;
            while (!m_anotherSent() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_client->EnableOnAccessScanning();
    }

    std::atomic<std::thread::id> held{};
    std::atomic<bool> holding{false};

private:
    std::function<bool()> m_anotherSent;
};

// A settings push that read "enabled" is slow to send it while the user switches
// protection off: the switch that reaches the on-access daemon last is the user's.
TEST_F(HandlerConnection, ASettingsPushThatReadOlderSettingsCannotUndoANewerOne)
{
    const std::string off = R"({"Enabled":false})";
    auto owned = std::make_unique<SwitchHeldForAnother>(Client(), [&] {
        return !daemon.Frames().empty() && daemon.Frames().back().body == off;
    });
    SwitchHeldForAnother& backend = *owned;
    Start(Fast(), std::move(owned));
    ExpectPush(1);
    // The switches (frames of type 2) the on-access daemon has received.
    const auto switches = [&] {
        std::vector<std::string> bodies;
        for (const auto& frame : daemon.Frames())
            if (frame.type == 2)
                bodies.push_back(frame.body);
        return bodies;
    };
    const std::size_t before = switches().size();
    std::thread older([&] {
        backend.held = std::this_thread::get_id();
        handler->SendSettingsToBackend(); // reads "enabled"
    });
    ASSERT_TRUE(Eventually([&] { return backend.holding.load(); }));
    settings->Setting(GroupId::CSCF)->setBool(MonitorSettingKeys.at(2), false);
    std::thread newer([&] { handler->SendSettingsToBackend(); });
    older.join();
    newer.join();
    // Both pushes have written their switch; the on-access daemon reads them on a thread
    // of its own, so the last one may not have arrived yet.
    ASSERT_TRUE(Eventually([&] { return switches().size() >= before + 2; })) << switches().size() - before;
    EXPECT_EQ(switches().back(), off);
}

// A push that read the settings before the on-access profile changed sends what it read,
// however slowly: the change's own push then sends the switch and the new exclusions, in
// the order it made them, and the on-access daemon ends with the newest of both.
TEST_F(HandlerConnection, APushSendsTheFramesOfOneConfigurationInTheOrderTheyWereMade)
{
    std::atomic<bool> changed{false};
    auto owned = std::make_unique<SwitchHeldForAnother>(Client(), [&] { return changed.load(); });
    SwitchHeldForAnother& backend = *owned;
    Start(Fast(), std::move(owned));
    ExpectPush(1);
    ASSERT_TRUE(Eventually([&] { return handler->ConnectionPushes() == 1; }));
    const std::size_t before = daemon.Frames().size();
    std::thread older([&] {
        backend.held = std::this_thread::get_id();
        handler->SendSettingsToBackend(); // reads the profile without exclusions of its own
    });
    ASSERT_TRUE(Eventually([&] { return backend.holding.load(); }));
    settings->Setting(GroupId::CSOA)->setString(ScanProfileSettingKeys.at(15), "/data");
    changed = true;
    std::thread newer([&] { handler->SendSettingsToBackend(); });
    older.join();
    newer.join();

    const std::string enabled = R"({"Enabled":true})";
    const std::string exclusions = R"({"ExcludePath":["/data","/dev","/private/var/db","/private/var/folders","/var/folders"]})";
    ASSERT_TRUE(daemon.WaitForFrames(before + 3));
    std::vector<std::pair<std::string, std::string>> sent;
    for (std::size_t i = before; i < before + 3; ++i)
        sent.emplace_back(daemon.Frames()[i].header, daemon.Frames()[i].body);
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                        {Header(2, static_cast<uint32_t>(enabled.size())), enabled},
                        {Header(2, static_cast<uint32_t>(enabled.size())), enabled},
                        {Header(1, static_cast<uint32_t>(exclusions.size())), exclusions}}));
}

} // namespace
