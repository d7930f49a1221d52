/*
 * Checks scan requests against a local server whose replies each test scripts: how answers become
 * action bits, how requests are worded, and how unusable, late or missing answers and a raised
 * stop signal all end in an empty string. The later tests drive the availability check, which
 * turns the server's answers into a configuration condition. There an observer stores each change
 * with a copy of the requests seen so far, under a mutex shared with the server's handler, so the
 * tests can tell what was sent before a change.
 */
#include "ParallelScanServer.h"

#include "vlesclientd/AVScan/Scan.h"
#include "vlesclientd/AVScan/ScanServerAvailability.h"
#include "vlesclientd/AVScan/StopSignal.h"
#include "vlesclientd/EnablingConditions.h"
#include "vlesclientd/Notification/EnablingConditionChanged.h"
#include "vlesclientd/Notification/Observer.h"

#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <Poco/NotificationCenter.h>
#include <Poco/Util/Application.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using AVScanTest::ParallelScanServer;
using AVScanTest::Frame;
using Veltra::AVScan::Scan;
using Veltra::AVScan::ScanServerAvailability;
using FileAction = Scan::FileAction;

namespace {

class ScanTest : public ::testing::Test {
protected:
    // Constructing a Poco Application makes it the one Application::instance() returns, so each
    // test starts with a configuration of its own.
    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    VeltraTesting::TempDir folder;
    // Built from folder, so it must stay declared after it.
    std::string socket = folder / "avsock";
    Poco::Timespan timeout{5, 0};
};

} // namespace

TEST_F(ScanTest, AnswerWordsBecomeActionsOnlyAtTheStart)
{
    // The expected sums fix the single bits: Allow is 1, Cache 2 and Report 4, so Allow with Cache
    // is 3 and Cache with Report, the denial, is 6.
    const unsigned allowCache = Scan::FileActionBits({FileAction::Allow, FileAction::Cache});
    const unsigned allowReport = Scan::FileActionBits({FileAction::Allow, FileAction::Report});
    const unsigned deny = Scan::FileActionBits({FileAction::Cache, FileAction::Report});
    const unsigned allow = Scan::FileActionBits({FileAction::Allow});
    EXPECT_EQ(allowCache, 3u);
    EXPECT_EQ(allowReport, 5u);
    EXPECT_EQ(deny, 6u);
    EXPECT_EQ(allow, 1u);
    // Matching is case-sensitive and anchored at the first character: " OK" gives 1, not 3.
    // Whatever is not recognised, an empty answer included, allows the open but is neither cached
    // nor reported.
    const std::pair<const char*, unsigned> cases[] = {
        {"OK\t/a", allowCache},
        {"CURED\t/a\tEngineA : /a : Eicar", allowReport},
        {"INFECTED\t/a\tEngineA : /a : Eicar", deny},
        {"SUSPICIOUS\t/a", deny},
        {"ERROR\nno such profile\n", allow},
        {"", allow},
        {"SKIP", allow},
        {" OK", allow},
        {"NOT INFECTED", allow},
        {"ok", allow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scan::ParseResult(c.first), c.second) << '"' << c.first << '"';
}

TEST_F(ScanTest, RequestsAreFramedOnAConnectionEach)
{
    // Echoing the request shows in one comparison both what was sent and that the answer comes
    // back without its frame.
    ParallelScanServer server(socket, [](const std::string& request) { return Frame("answer to " + request); });
    Scan scan(socket, timeout);
    EXPECT_EQ(scan.ScanFile("/data/a b"), "answer to SOA#scan:/data/a b");
    EXPECT_EQ(scan.CoreInfo(), "answer to coreinfo");
    // The settings go out ordered by key, whatever order they are given in; an empty profile is
    // still sent, as the bare prefix.
    scan.SetScanProfile({{"common.b", "2"}, {"common.a", "1"}});
    scan.SetScanProfile({});
    EXPECT_EQ(server.Requests(4),
              (std::vector<std::string>{"SOA#scan:/data/a b", "coreinfo", "SOA#set:common.a=1|common.b=2", "SOA#set:"}));
}

TEST_F(ScanTest, AnUnusableAnswerIsNoAnswer)
{
    struct Case {
        const char* path;
        std::string reply;
        const char* logged;
    };
    // The explicit size is needed because the third byte is zero, where a plain C string would
    // end. The length is read with the highest byte first.
    const std::string bigLength("\x06\x40\x00\x01", 4); // 104857601
    // An answer cut short must not pass for a verdict: /cut announces 13 bytes but delivers only
    // "INFE", the first 8 bytes of the frame being 4 of length and 4 of text.
    const std::vector<Case> cases = {
        {"/zero", std::string(4, '\0'), "Message length are not valid 0"},
        {"/huge", bigLength, "Message length are not valid 104857601"},
        {"/cut", Frame("INFECTED\t/cut").substr(0, 8), "can not read Message from the socket"},
        {"/closed", "", "can not read Message length from the socket"},
        {"/short", std::string(2, '\0'), "can not read Message length from the socket"},
    };
    // The handler refers to cases, which is declared before the server and so outlives it.
    ParallelScanServer server(socket, [&](const std::string& request) {
        for (const Case& c : cases)
            if (request == std::string("SOA#scan:") + c.path)
                return c.reply;
        return std::string();
    });
    Scan scan(socket, timeout);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh capture for each case, since /closed and /short expect the same text and one
        // could otherwise satisfy the other.
        VeltraTesting::LogCapture log("ScanServerSubsystem");
        EXPECT_EQ(scan.ScanFile(c.path), "");
        EXPECT_TRUE(log.contains(c.logged, Poco::Message::PRIO_ERROR)) << log.count();
    }
}

TEST_F(ScanTest, NoServerOrASilentOneGivesNoAnswer)
{
    {
        // Nothing listens on the socket yet, so the request fails at connecting; the exception is
        // logged and becomes an empty answer instead of reaching the caller.
        VeltraTesting::LogCapture log("AVScan.Scan");
        EXPECT_EQ(Scan(socket, timeout).CoreInfo(), "");
        EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "Exception while starting: "));
    }
    AVScanTest::Gate gate;
    ParallelScanServer server(socket, [&](const std::string&) {
        gate.Wait();
        return Frame("OK");
    });
    // 200000 microseconds, a fifth of a second, while the gate keeps the server from answering at
    // all.
    const Poco::Timespan shortTimeout(0, 200000);
    EXPECT_EQ(Scan(socket, shortTimeout).ScanFile("/slow"), "") << "the receive time-out ends the request";
    gate.Open();
}

TEST_F(ScanTest, ARaisedStopSignalEndsARequestAtOnceAndLaterOnesAtTheirFirstWait)
{
    AVScanTest::Gate gate;
    ParallelScanServer server(socket, [&](const std::string&) {
        gate.Wait();
        return Frame("OK");
    });
    // Ten minutes, so that a request that returns promptly can only have been ended by the signal.
    const Poco::Timespan longTimeout(600, 0);
    Veltra::AVScan::StopSignal stop;
    ASSERT_GE(stop.Descriptor(), 0);
    EXPECT_FALSE(stop.Raised());
    {
        VeltraTesting::LogCapture log("ScanServerSubsystem");
        // ScanFile blocks this thread, so another raises the signal, and only once the server
        // holds the request; raised earlier, it would not test the interruption of a wait in
        // progress.
        std::thread raiser([&] {
            if (server.WaitForServing(1))
                stop.Raise();
        });
        EXPECT_EQ(Scan(socket, longTimeout, stop.Descriptor()).ScanFile("/held"), "");
        raiser.join();
        EXPECT_TRUE(stop.Raised());
        EXPECT_EQ(server.Serving(), 1) << "given up while the server still held it";
        // The signal stays raised after ending one request, so the next one on the same descriptor
        // gives up too.
        EXPECT_EQ(Scan(socket, longTimeout, stop.Descriptor()).CoreInfo(), "");
        EXPECT_TRUE(log.contains("can not read Message length from the socket: the daemon stops",
                                 Poco::Message::PRIO_INFORMATION));
        for (const auto& entry : log.entries())
            EXPECT_NE(entry.priority, Poco::Message::PRIO_ERROR) << entry.text;
    }
    gate.Open();
}

namespace {

// Counts the condition's changes and the requests seen when each happened.
class AvailabilityTest : public ScanTest {
protected:
    using Observer = Veltra::Notification::Observer<AvailabilityTest, Veltra::Notification::EnablingConditionChanged>;
    void SetUp() override
    {
        app->config().setString("AVScan.ScanServerSocketPath", socket);
        // Registered before a test starts its check, so that the first change is not missed.
        Poco::NotificationCenter::defaultCenter().addObserver(Observer(*this, &AvailabilityTest::OnChanged));
    }
    void TearDown() override
    {
        // The default centre outlives the fixture and would otherwise call a destroyed object. An
        // equal observer, built from the same object and method, identifies the one to remove.
        Poco::NotificationCenter::defaultCenter().removeObserver(Observer(*this, &AvailabilityTest::OnChanged));
    }
    void OnChanged(const Poco::AutoPtr<Veltra::Notification::EnablingConditionChanged>&)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copies the request list as it stands now; requests that arrive later do not alter what
        // was recorded for this change.
        changes.push_back({Available(), requests});
        m_changed.notify_all();
    }
    static std::optional<bool> Available()
    {
        auto& config = Poco::Util::Application::instance().config();
        const std::string key = "EndpointSecurityClient.EnablingConditions.ScanServerAvailable";
        // An unset condition is kept apart from a false one, so a test can tell "not checked yet"
        // from "unavailable".
        if (!config.has(key))
            return std::nullopt;
        return config.getBool(key);
    }
    bool WaitForChanges(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate counts changes already recorded, so one that came before the call is not
        // lost. False means the count was not reached in 20 seconds.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return changes.size() >= count; });
    }
    struct Change {
        std::optional<bool> available;
        std::vector<std::string> requests;
    };
    std::vector<Change> changes;
    std::vector<std::string> requests; // guarded by m_mutex

    std::string Answer(const std::string& request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the reply goes out, so a change caused by this answer finds its request
        // already in the list.
        requests.push_back(request);
        return up ? Frame("OK\nVersion: 1.0") : Frame("ERROR");
    }
    bool up = true; // guarded by m_mutex
    std::mutex m_mutex;

private:
    std::condition_variable m_changed;
};

} // namespace

TEST_F(AvailabilityTest, TheConditionFallsAtTheEleventhFailureAndRisesAfterTheTimeOutIsSent)
{
    app->config().setUInt("EndpointEvent.TimeoutMilliSeconds", 2500);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        up = false;
    }
    ParallelScanServer server(socket, [this](const std::string& request) { return Answer(request); });
    ScanServerAvailability availability(60000, 1);
    availability.Setup();
    ASSERT_TRUE(WaitForChanges(1));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_EQ(changes[0].available, false);
        // Ten failures in a row change nothing; the copy taken at the first change holds exactly
        // eleven requests.
        EXPECT_EQ(changes[0].requests, std::vector<std::string>(11, "coreinfo"));
        up = true;
    }
    ASSERT_TRUE(WaitForChanges(2));
    availability.TearDown();
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_EQ(changes[1].available, true);
    // Eleven failed checks, at least one good one and the profile request make 13; more are
    // possible if further checks failed before the server was switched to up.
    ASSERT_GE(changes[1].requests.size(), 13u);
    // The profile request is the last one seen when the condition rises, so it was sent before the
    // change was announced. 2500 ms becomes 2, the fraction being dropped.
    EXPECT_EQ(changes[1].requests.back(), "SOA#set:common.ScanTimeoutSeconds=2") << "the time-out goes first";
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(AvailabilityTest, AGoodFirstAnswerSendsNoProfileAndTheTimeOutIsInWholeSeconds)
{
    app->config().setUInt("EndpointEvent.TimeoutMilliSeconds", 999);
    ParallelScanServer server(socket, [this](const std::string& request) { return Answer(request); });
    ScanServerAvailability availability(60000, 1);
    availability.Setup();
    ASSERT_TRUE(WaitForChanges(1));
    availability.TearDown();
    EXPECT_EQ(changes[0].available, true);
    EXPECT_EQ(changes[0].requests, std::vector<std::string>{"coreinfo"});
    // Called directly, the profile is sent even though the check has been torn down; 999 ms is
    // less than a whole second and gives 0.
    availability.SetScanProfile();
    EXPECT_EQ(server.Requests(2).back(), "SOA#set:common.ScanTimeoutSeconds=0");
}

TEST_F(AvailabilityTest, ATearDownEndsACheckTheServerHolds)
{
    // With so long a time-out, only the tear-down can end the held check in reasonable time.
    app->config().setInt("AVScan.RequestSocketTimeoutInSeconds", 600);
    AVScanTest::Gate gate;
    ParallelScanServer server(socket, [&](const std::string&) {
        gate.Wait();
        return Frame("Version 1");
    });
    ScanServerAvailability availability(60000, 1);
    availability.Setup();
    ASSERT_TRUE(server.WaitForServing(1));
    availability.TearDown();
    EXPECT_EQ(server.Serving(), 1) << "the check ended while the server still held it";
    // The gate stays open from here on, so the check begun by the second Setup is answered without
    // waiting.
    gate.Open();
    // A new start checks again.
    availability.Setup();
    ASSERT_TRUE(WaitForChanges(1));
    availability.TearDown();
    EXPECT_TRUE(changes[0].available);
}
