#include "EventPoster.h"
#include "ParallelScanServer.h"

#include "vlesclientd/AVScan/ScanTaskQueue.h"
#include "vlesclientd/AVScan/Subsystem.h"
#include "vlesclientd/EndpointSecurityClient/MessageWrapper.h"
#include "vlesclientd/EndpointSecurityClient/WrittenFileVerdicts.h"
#include "vlesclientd/Notification/AVScanInfected.h"
#include "vlesclientd/Notification/EnablingConditionChanged.h"
#include "vlesclientd/Notification/Observer.h"

#include "vlesclientd/EndpointSecurity/Client.h"

#include "endpointsecurity/StandInPort.h"
#include "testing/Eventually.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"

#include <Poco/Event.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Thread.h>
#include <Poco/Util/Application.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using AVScanTest::ParallelScanServer;
using AVScanTest::Frame;
using Veltra::AVScan::ScanTaskQueue;
using Veltra::AVScan::ScanTaskType;
using Veltra::EndpointSecurityClient::MessageWrapper;
using VELTRA::ESPort::StandInPort;
namespace ES = VELTRA::EndpointSecurity;
namespace Notification = Veltra::Notification;
using namespace std::chrono_literals;

namespace {

class ScanTaskQueueTest : public ::testing::Test {
protected:
    uint64_t Post(const std::string& path, bool open = true, std::shared_ptr<MessageWrapper>* keep = nullptr)
    {
        return events.Post(path, open, keep);
    }
    std::vector<std::string> Infected(size_t count) { return events.Infected(count); }

    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    AVScanTest::EventPoster events;
    std::shared_ptr<StandInPort> port = events.port;
    VeltraTesting::TempDir folder;
    std::string socket = folder / "avsock";
};

// Set whenever an enabling condition changes.
struct ConditionWatch {
    using ChangeObserver = Notification::Observer<ConditionWatch, Notification::EnablingConditionChanged>;
    ConditionWatch() { Poco::NotificationCenter::defaultCenter().addObserver(ChangeObserver(*this, &ConditionWatch::On)); }
    ~ConditionWatch()
    {
        Poco::NotificationCenter::defaultCenter().removeObserver(ChangeObserver(*this, &ConditionWatch::On));
    }
    void On(const Poco::AutoPtr<Notification::EnablingConditionChanged>&) { changed.set(); }
    Poco::Event changed;
};

// Runs a queue on a thread of its own, as the subsystem does.
class RunningQueue {
public:
    RunningQueue(const std::string& socket, ScanTaskType type) : queue(socket, type) { m_thread.start(queue); }
    ~RunningQueue()
    {
        queue.Stop();
        m_thread.join();
    }
    ScanTaskQueue queue;

private:
    Poco::Thread m_thread;
};

} // namespace

TEST_F(ScanTaskQueueTest, ThePoolSizeComesFromTheSettingOfItsKind)
{
    struct Case {
        const char* value;
        int threads;
    };
    for (const Case& c : {Case{"0", 4}, Case{"-3", 4}, Case{"1", 1}, Case{"7", 7}}) {
        app->config().setString("AVScan.AuthenticationTask.MaxThreadCount", c.value);
        EXPECT_EQ(ScanTaskQueue(socket, ScanTaskType::Authentication).MaxThreads(), c.threads) << c.value;
    }
    app->config().remove("AVScan.AuthenticationTask.MaxThreadCount");
    EXPECT_EQ(ScanTaskQueue(socket, ScanTaskType::Authentication).MaxThreads(), 20);
    EXPECT_EQ(ScanTaskQueue(socket, ScanTaskType::Notification).MaxThreads(), 4);
    app->config().setString("AVScan.NotificationTask.MaxThreadCount", "2");
    EXPECT_EQ(ScanTaskQueue(socket, ScanTaskType::Notification).MaxThreads(), 2);
}

TEST_F(ScanTaskQueueTest, VerdictsAnswerTheOpenAndDetectionsAreAnnounced)
{
    ParallelScanServer server(socket, [](const std::string& request) {
        const std::string path = request.substr(request.find(':') + 1);
        if (path == "/data/clean")
            return Frame("OK\t" + path);
        if (path == "/data/eicar")
            return Frame("INFECTED\t" + path + "\tEngineA : " + path + " : EICAR-Test-File");
        if (path == "/data/cured")
            return Frame("CURED\t" + path);
        if (path == "/data/written")
            return Frame("SUSPICIOUS\t" + path);
        return Frame("ERROR\nsomething failed\n");
    });
    RunningQueue authorisations(socket, ScanTaskType::Authentication);
    RunningQueue notifications(socket, ScanTaskType::Notification);
    const uint64_t clean = Post("/data/clean");
    const uint64_t eicar = Post("/data/eicar");
    const uint64_t cured = Post("/data/cured");
    const uint64_t failed = Post("/data/failed");
    const uint64_t written = Post("/data/written", false);
    ASSERT_TRUE(port->WaitForAnswers(5, 20s));
    const auto answerOf = [&](uint64_t id) { return *port->AnswerFor(id); };
    EXPECT_TRUE(answerOf(clean).allowed);
    EXPECT_TRUE(answerOf(clean).cache);
    EXPECT_FALSE(answerOf(eicar).allowed);
    EXPECT_TRUE(answerOf(eicar).cache);
    EXPECT_TRUE(answerOf(cured).allowed);
    EXPECT_FALSE(answerOf(cured).cache);
    EXPECT_TRUE(answerOf(failed).allowed);
    EXPECT_FALSE(answerOf(failed).cache);
    auto reports = Infected(3);
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{"/data/cured|CURED\t/data/cured|501",
                                                 "/data/eicar|INFECTED\t/data/eicar\tEngineA : /data/eicar : "
                                                 "EICAR-Test-File|501",
                                                 "/data/written|SUSPICIOUS\t/data/written|501"}));
    // A close is only released, its file not left to the platform unless found clean.
    EXPECT_FALSE(answerOf(written).cache);
    EXPECT_EQ(port->Answers().size(), 5u);
}

TEST_F(ScanTaskQueueTest, OneThreadScansOneOpenAtATimeInArrivalOrder)
{
    app->config().setInt("AVScan.AuthenticationTask.MaxThreadCount", 1);
    AVScanTest::Gate gate;
    ParallelScanServer server(socket, [&](const std::string&) {
        gate.Wait();
        return Frame("OK");
    });
    RunningQueue running(socket, ScanTaskType::Authentication);
    for (int i = 0; i < 5; ++i)
        Post("/data/" + std::to_string(i));
    ASSERT_TRUE(server.WaitForServing(1));
    EXPECT_EQ(running.queue.QueueSize(), 4u);
    gate.Open();
    ASSERT_TRUE(port->WaitForAnswers(5, 20s));
    EXPECT_EQ(server.MostServed(), 1);
    EXPECT_EQ(server.Requests(5), (std::vector<std::string>{"SOA#scan:/data/0", "SOA#scan:/data/1", "SOA#scan:/data/2",
                                                            "SOA#scan:/data/3", "SOA#scan:/data/4"}));
}

TEST_F(ScanTaskQueueTest, ScansRunInParallelUpToThePoolSize)
{
    app->config().setInt("AVScan.AuthenticationTask.MaxThreadCount", 3);
    AVScanTest::Gate gate;
    ParallelScanServer server(socket, [&](const std::string&) {
        gate.Wait();
        return Frame("OK");
    });
    RunningQueue running(socket, ScanTaskType::Authentication);
    for (int i = 0; i < 40; ++i)
        Post("/data/" + std::to_string(i));
    ASSERT_TRUE(server.WaitForServing(3));
    gate.Open();
    ASSERT_TRUE(port->WaitForAnswers(40, 20s));
    EXPECT_EQ(server.MostServed(), 3);
    EXPECT_TRUE(running.queue.QueueEmpty());
}

// A stop while the server holds every scan: the held requests are given up (their opens
// allowed, nothing kept) while the server still holds them, not at their time-out.
TEST_F(ScanTaskQueueTest, AStopEndsTheScansTheServerHoldsAndAllowsTheirOpens)
{
    app->config().setInt("AVScan.RequestSocketTimeoutInSeconds", 600);
    AVScanTest::Gate gate;
    ParallelScanServer server(socket, [&](const std::string&) {
        gate.Wait();
        return Frame("INFECTED");
    });
    {
        VeltraTesting::LogCapture log("ScanServerSubsystem");
        {
            RunningQueue running(socket, ScanTaskType::Authentication);
            for (int i = 0; i < 3; ++i)
                Post("/data/" + std::to_string(i));
            ASSERT_TRUE(server.WaitForServing(3));
        }
        EXPECT_EQ(server.Serving(), 3) << "the server still holds the requests";
        for (const auto& entry : log.entries())
            EXPECT_NE(entry.priority, Poco::Message::PRIO_ERROR) << "a stop is no failure of the server's: " << entry.text;
    }
    gate.Open();
    const auto answers = port->Answers();
    ASSERT_EQ(answers.size(), 3u);
    for (const auto& answer : answers) {
        EXPECT_TRUE(answer.allowed);
        EXPECT_FALSE(answer.cache);
    }
}

// Scans end while events keep arriving: an event queued behind a full pool must be started
// by the end of a scan, also when the loop was not woken for ends with nothing queued.
TEST_F(ScanTaskQueueTest, EventsArrivingWhileScansEndAreAllScanned)
{
    app->config().setInt("AVScan.AuthenticationTask.MaxThreadCount", 2);
    ParallelScanServer server(socket, [](const std::string&) { return Frame("OK"); });
    RunningQueue running(socket, ScanTaskType::Authentication);
    constexpr int Events = 300;
    for (int i = 0; i < Events; ++i)
        Post("/data/" + std::to_string(i));
    ASSERT_TRUE(port->WaitForAnswers(Events, 60s));
    EXPECT_LE(server.MostServed(), 2);
    EXPECT_TRUE(running.queue.QueueEmpty());
}

TEST_F(ScanTaskQueueTest, AnEventAnsweredBeforeItsScanIsNotScanned)
{
    std::shared_ptr<MessageWrapper> answered;
    {
        app->config().setInt("AVScan.AuthenticationTask.MaxThreadCount", 1);
        AVScanTest::Gate gate;
        ParallelScanServer slow(folder / "slow", [&](const std::string&) {
            gate.Wait();
            return Frame("OK");
        });
        RunningQueue running(folder / "slow", ScanTaskType::Authentication);
        Post("/data/first");
        ASSERT_TRUE(slow.WaitForServing(1));
        Post("/data/late", true, &answered);
        answered->AllowOpen(true, false); // the deadline came first
        Post("/data/after");
        gate.Open();
        ASSERT_TRUE(port->WaitForAnswers(3, 20s));
        EXPECT_EQ(slow.Requests(2), (std::vector<std::string>{"SOA#scan:/data/first", "SOA#scan:/data/after"}));
    }
}

TEST_F(ScanTaskQueueTest, AFileStateFoundCleanIsScannedOnceAndOnlyCleanVerdictsAreKept)
{
    using Veltra::EndpointSecurityClient::WrittenFileVerdicts;
    auto& verdicts = WrittenFileVerdicts::Instance();
    verdicts.Clear();
    ParallelScanServer server(socket, [](const std::string& request) {
        const std::string path = request.substr(request.find(':') + 1);
        if (path == "/data/eicar")
            return Frame("INFECTED\t" + path + "\tEngineA : " + path + " : EICAR-Test-File");
        if (path == "/data/failed")
            return Frame("ERROR\nsomething failed\n");
        return Frame("OK\t" + path);
    });
    std::shared_ptr<MessageWrapper> close;
    {
        RunningQueue authorisations(socket, ScanTaskType::Authentication);
        events.Post("/data/opened", true, nullptr, 11);
        ASSERT_TRUE(port->WaitForAnswers(1, 20s));
    } // its scan has ended
    {
        RunningQueue notifications(socket, ScanTaskType::Notification);
        // Scanned clean at the open: the close that follows in the same state needs no scan.
        events.Post("/data/opened", false, &close, 11);
        // Scanned clean after the close: kept for the next open (which the event queue answers).
        events.Post("/data/written", false, nullptr, 12);
        // Neither a detection nor a failed scan is kept.
        events.Post("/data/eicar", false, nullptr, 13);
        events.Post("/data/failed", false, nullptr, 14);
        ASSERT_EQ(Infected(1).size(), 1u);
        ASSERT_EQ(server.Requests(4).size(), 4u);
        // Every close answered, so no scan still waits for the server: a stop gives such a
        // scan up, and its verdict with it.
        ASSERT_TRUE(port->WaitForAnswers(5, 20s));
    } // the queues end once their scans have, verdicts kept
    auto requests = server.Requests();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"SOA#scan:/data/eicar", "SOA#scan:/data/failed",
                                                  "SOA#scan:/data/opened", "SOA#scan:/data/written"}));
    EXPECT_TRUE(close->IsAuthorized());
    struct stat state = close->FileStat();
    EXPECT_TRUE(verdicts.IsClean(state));
    for (ino_t inode : {12, 13, 14}) {
        state.st_ino = inode;
        EXPECT_EQ(verdicts.IsClean(state), inode == 12) << inode;
    }
    verdicts.Clear();
}

// A file read back right after it was written: its open comes while its close is scanned.
// The open waits for that scan and takes its clean verdict; a detection it does not take
// (it scans itself, and is denied); another file's open does not wait.
TEST_F(ScanTaskQueueTest, AnOpenWaitsForTheScanOfItsCloseInTheSameStateInsteadOfScanningAgain)
{
    using Veltra::EndpointSecurityClient::WrittenFileVerdicts;
    auto& verdicts = WrittenFileVerdicts::Instance();
    verdicts.Clear();
    AVScanTest::Gate gate;
    ParallelScanServer server(socket, [&](const std::string& request) {
        const std::string path = request.substr(request.find(':') + 1);
        if (path != "/data/other")
            gate.Wait();
        if (path == "/data/eicar")
            return Frame("INFECTED\t" + path + "\tEngineA : " + path + " : EICAR-Test-File");
        return Frame("OK\t" + path);
    });
    {
        RunningQueue authorisations(socket, ScanTaskType::Authentication);
        RunningQueue notifications(socket, ScanTaskType::Notification);
        events.Post("/data/written", false, nullptr, 31);
        events.Post("/data/eicar", false, nullptr, 33);
        ASSERT_TRUE(server.WaitForServing(2));
        const uint64_t written = events.Post("/data/written", true, nullptr, 31);
        const uint64_t eicar = events.Post("/data/eicar", true, nullptr, 33);
        const uint64_t other = events.Post("/data/other", true, nullptr, 32);
        ASSERT_TRUE(port->WaitForAnswers(1, 20s));
        EXPECT_EQ(port->Answers().front().messageId, other) << "an open of another file waits for nothing";
        gate.Open();
        ASSERT_TRUE(port->WaitForAnswers(5, 20s)); // the two closes and the three opens
        const auto writtenAnswer = port->AnswerFor(written);
        const auto eicarAnswer = port->AnswerFor(eicar);
        ASSERT_TRUE(writtenAnswer && eicarAnswer);
        EXPECT_TRUE(writtenAnswer->allowed);
        EXPECT_TRUE(writtenAnswer->cache);
        EXPECT_FALSE(eicarAnswer->allowed);
        ASSERT_EQ(Infected(2).size(), 2u);
    }
    auto requests = server.Requests();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"SOA#scan:/data/eicar", "SOA#scan:/data/eicar",
                                                  "SOA#scan:/data/other", "SOA#scan:/data/written"}));
    verdicts.Clear();
}

// The open of a file queued while its close was scanned, whose task begins only once that
// scan has ended (every scan of its queue was taken, as on a busy machine): it takes the
// verdict the close's scan left instead of scanning the same state again.
TEST_F(ScanTaskQueueTest, AnOpenWhoseTaskBeginsAfterItsClosesScanEndedTakesThatVerdict)
{
    using Veltra::EndpointSecurityClient::WrittenFileVerdicts;
    auto& verdicts = WrittenFileVerdicts::Instance();
    verdicts.Clear();
    app->config().setInt("AVScan.AuthenticationTask.MaxThreadCount", 1);
    AVScanTest::Gate busy;
    AVScanTest::Gate written;
    ParallelScanServer server(socket, [&](const std::string& request) {
        const std::string path = request.substr(request.find(':') + 1);
        (path == "/data/busy" ? busy : written).Wait();
        return Frame("OK\t" + path);
    });
    {
        RunningQueue authorisations(socket, ScanTaskType::Authentication);
        RunningQueue notifications(socket, ScanTaskType::Notification);
        events.Post("/data/busy", true, nullptr, 20); // takes the one scan of the opens
        events.Post("/data/written", false, nullptr, 21);
        ASSERT_TRUE(server.WaitForServing(2));
        const uint64_t open = events.Post("/data/written", true, nullptr, 21); // waits in the queue
        written.Open();
        ASSERT_TRUE(port->WaitForAnswers(1, 20s));
        ASSERT_TRUE(VeltraTesting::Eventually([&] { return verdicts.Size() == 1; }));
        busy.Open();
        ASSERT_TRUE(port->WaitForAnswers(3, 20s));
        const auto answer = port->AnswerFor(open);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->allowed);
        EXPECT_TRUE(answer->cache);
    }
    auto requests = server.Requests();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"SOA#scan:/data/busy", "SOA#scan:/data/written"}));
    verdicts.Clear();
}

TEST_F(ScanTaskQueueTest, TheSubsystemRunsBothQueuesAndStopsThem)
{
    app->config().setString("AVScan.ScanServerSocketPath", socket);
    ParallelScanServer server(socket, [](const std::string& request) {
        return Frame(request == "coreinfo" ? "Version 1" : "INFECTED\t" + request.substr(9));
    });
    // The availability check's first answer sets its condition; a stop before that first
    // check has run would leave the condition unset.
    ConditionWatch conditions;
    Veltra::AVScan::Subsystem subsystem(60000, 1);
    subsystem.initialize(*app);
    const uint64_t open = Post("/data/open");
    Post("/data/closed", false);
    ASSERT_EQ(Infected(2).size(), 2u);
    ASSERT_TRUE(port->AnswerFor(open));
    EXPECT_FALSE(port->AnswerFor(open)->allowed);
    ASSERT_TRUE(conditions.changed.tryWait(20000));
    subsystem.uninitialize();
    EXPECT_TRUE(app->config().getBool("EndpointSecurityClient.EnablingConditions.ScanServerAvailable"));
}
