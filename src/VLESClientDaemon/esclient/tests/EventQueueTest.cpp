/*
 * Follows an event from its notification to its answer. EventQueueHolder takes in posted messages,
 * its dispatch thread sorts them, and regular files with content go on to the scan queues, which a
 * probe stands for here. Opens are also entered with EventTimeoutMonitor, which allows them when
 * their time runs out or too many are waiting. Scan and monitor share a MessageWrapper, which
 * passes on only the first answer and allows the open when its last owner lets go. Tests use a 60
 * s timeout where the deadline must not interfere.
 */
#include "EventSource.h"

#include "vlesclientd/EndpointSecurityClient/EventQueueHolder.h"
#include "vlesclientd/EndpointSecurityClient/EventTimeoutMonitor.h"
#include "vlesclientd/EndpointSecurityClient/MessageWrapper.h"
#include "vlesclientd/EndpointSecurityClient/WrittenFileVerdicts.h"
#include "vlesclientd/Notification/AVScanAuthenticationEvent.h"
#include "vlesclientd/Notification/AVScanNotifyEvent.h"
#include "vlesclientd/Notification/EndpointSecurityMessage.h"

#include "testing/LogCapture.h"
#include "vlavcommon/EscapingChannel.h"

#include <Poco/Channel.h>
#include <Poco/NObserver.h>
#include <Poco/NotificationCenter.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using Veltra::EndpointSecurityClient::EventQueueHolder;
using Veltra::EndpointSecurityClient::EventTimeoutMonitor;
using Veltra::EndpointSecurityClient::MessageWrapper;
namespace Notification = Veltra::Notification;
using namespace std::chrono_literals;

namespace {

constexpr uint64_t Millisecond = 1000000; // stand-in clock units (nanoseconds)

class EventQueueTest : public ::testing::Test {
protected:
    // Hands the caller the only owner of the wrapper, so dropping the result at once makes the
    // wrapper answer.
    std::shared_ptr<MessageWrapper> Wrap(std::shared_ptr<EsTest::ES::Message> message)
    {
        return std::make_shared<MessageWrapper>(std::move(message));
    }
    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    EsTest::EventSource source;
};

} // namespace

TEST_F(EventQueueTest, AWrapperAnswersOnceAndItsLastOwnerAllowsWhatIsLeftOpen)
{
    auto first = source.Open("/data/a", S_IFREG | 0644, 77);
    auto wrapper = Wrap(first);
    EXPECT_EQ(wrapper->FileName(), "/data/a");
    EXPECT_EQ(wrapper->UserID(), 77u);
    EXPECT_TRUE(S_ISREG(wrapper->FileStat().st_mode));
    EXPECT_TRUE(wrapper->IsAuthenticationRequest());
    // A denial, unlike what the wrapper's end would give, so a later answer that replaced it would
    // show.
    wrapper->AllowOpen(false, true);
    wrapper->AllowOpen(true, false); // too late
    wrapper.reset();
    ASSERT_TRUE(source.AnswerOf(first));
    EXPECT_FALSE(source.AnswerOf(first)->allowed);
    // Three chances to answer, one answer: neither the late call nor the end of the wrapper
    // reached the port.
    EXPECT_EQ(source.port->Answers().size(), 1u);

    auto second = source.Open("/data/b");
    // The temporary is the sole owner, so reset() ends the wrapper unanswered, and its end allows
    // the open without remembering it.
    Wrap(second).reset();
    ASSERT_TRUE(source.AnswerOf(second));
    EXPECT_TRUE(source.AnswerOf(second)->allowed);
    EXPECT_FALSE(source.AnswerOf(second)->cache);

    // A close is released once: found clean, its file is left to the platform.
    auto closed = source.Close("/data/c");
    auto close = Wrap(closed);
    EXPECT_EQ(close->FileName(), "/data/c");
    EXPECT_FALSE(close->IsAuthenticationRequest());
    close->AllowOpen(true, true);
    close->AllowOpen(false, false); // too late
    EXPECT_TRUE(close->IsAuthorized());
    close.reset();
    ASSERT_TRUE(source.AnswerOf(closed));
    EXPECT_TRUE(source.AnswerOf(closed)->cache);
    // Let go of unanswered: released, nothing left to the platform.
    auto dropped = source.Close("/data/d");
    Wrap(dropped).reset();
    ASSERT_TRUE(source.AnswerOf(dropped));
    EXPECT_FALSE(source.AnswerOf(dropped)->cache);
    // One answer for each of the four messages: the denied open, the dropped open, the released
    // close and the dropped close.
    EXPECT_EQ(source.port->Answers().size(), 4u);
}

TEST_F(EventQueueTest, AnAuthorisationNotAnsweredInTimeIsAllowedAtItsTimeout)
{
    app->config().setUInt("EndpointEvent.TimeoutMilliSeconds", 100);
    // Capturing starts before the monitor is made, because the monitor logs its timeout while it
    // is constructed.
    VeltraTesting::LogCapture log("EndpointSecurityClient.EventTimeoutMonitor");
    EventTimeoutMonitor monitor;
    EXPECT_TRUE(log.contains("timeout to be used: 100"));
    auto message = source.Open("/data/slow");
    auto wrapper = Wrap(message);
    monitor.InsertEvent(wrapper);
    ASSERT_TRUE(source.port->WaitForAnswers(1, 10s));
    const auto answer = source.AnswerOf(message);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->allowed);
    EXPECT_FALSE(answer->cache);
    // 100 * 1,000,000 units make 100 ms. Only the lower bound is checked: the answer must not come
    // early, while a loaded machine may delay it.
    EXPECT_GE(answer->machTime - message->MachTime(), 100 * Millisecond);
    EXPECT_TRUE(wrapper->IsAuthorized());
    // The line follows the answer (it is written once the monitor's lock is let go).
    const auto logged = std::chrono::steady_clock::now() + 10s;
    while (!log.containsPart("just allow /data/slow") && std::chrono::steady_clock::now() < logged)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(log.containsPart("configured timeout 100 almost reached or too many messages - just allow /data/slow"));
    wrapper->AllowOpen(false, true); // the verdict that came too late
    // The late denial changes nothing, since the timeout had already answered through the same
    // wrapper.
    EXPECT_EQ(source.port->Answers().size(), 1u);
}

TEST_F(EventQueueTest, OnlyUnansweredAuthorisationsCountTowardsTheMaximum)
{
    // With a minute to go, only the maximum of 3 can push an open through during this test.
    app->config().setUInt("EndpointEvent.TimeoutMilliSeconds", 60000);
    app->config().setUInt("EndpointEvent.MaxMessageCount", 3);
    EventTimeoutMonitor monitor;
    // Quickly scanned opens leave no trace that would push later ones through unscanned.
    for (int i = 0; i < 10; ++i) {
        auto wrapper = Wrap(source.Open("/data/scanned" + std::to_string(i)));
        monitor.InsertEvent(wrapper);
        // Answered before the next one is inserted. If answered opens counted, the maximum of 3
        // would be passed within this loop.
        wrapper->AllowOpen(true, true);
    }
    std::vector<std::shared_ptr<EsTest::ES::Message>> waiting;
    // Held as a scan under way would hold them, so the first one's answer comes from the monitor
    // and not from a wrapper that ends.
    std::vector<std::shared_ptr<MessageWrapper>> wrappers;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(source.Open("/data/waiting" + std::to_string(i)));
        wrappers.push_back(Wrap(waiting.back()));
        monitor.InsertEvent(wrappers.back());
    }
    // The fourth unanswered one is one too many: the oldest goes through at once.
    ASSERT_TRUE(source.port->WaitForAnswers(11, 10s));
    // Eleven answers are the ten scanned opens and the one pushed through.
    ASSERT_TRUE(source.AnswerOf(waiting[0]));
    EXPECT_TRUE(source.AnswerOf(waiting[0])->allowed);
    EXPECT_EQ(monitor.Pending(), 3u);
    for (size_t i = 1; i < waiting.size(); ++i)
        EXPECT_FALSE(source.AnswerOf(waiting[i])) << i;
}

TEST_F(EventQueueTest, MalformedDeadlineSettingsFallBackToTheDefaults)
{
    // The count is present but not a number, and the timeout is absent: both end in the default,
    // with a warning each.
    app->config().setString("EndpointEvent.MaxMessageCount", "many");
    VeltraTesting::LogCapture log("EndpointSecurityClient.EventTimeoutMonitor");
    EventTimeoutMonitor monitor;
    EXPECT_EQ(monitor.MaxMessageCount(), 100u);
    EXPECT_EQ(monitor.Timeout(), 3000u);
    EXPECT_TRUE(log.contains("No user defined max message count set, will use the default size 100",
                             Poco::Message::PRIO_WARNING));
    EXPECT_TRUE(log.contains("No user defined timeout set, will use the default value 3000", Poco::Message::PRIO_WARNING));
    EXPECT_TRUE(log.contains("timeout to be used: 3000"));
}

TEST_F(EventQueueTest, TheElapsedTimeFollowsThePlatformClockAndItsUnit)
{
    source.port->SetMachTime(10000);
    source.port->SetTimebase({125, 3}); // one unit is 125/3 ns
    EventTimeoutMonitor monitor;
    // 2,400,000 units * 125 / 3 = 100,000,000 ns, which is 100 ms.
    source.port->SetMachTime(10000 + 2400000); // 100 ms later
    EXPECT_EQ(EventTimeoutMonitor::ElaspsedTimeInMs(10000), 100u);
    // The start lies one unit ahead of the clock. A plain unsigned difference would wrap to a huge
    // time, so the result has to be held at 0.
    EXPECT_EQ(EventTimeoutMonitor::ElaspsedTimeInMs(10000 + 2400001), 0u) << "a time in the future";
}

namespace {

// Records what the event queue hands to the scan queues.
class ScanQueueProbe {
public:
    // A probe has to be registered before the holder hands on an event, or the event passes
    // unrecorded. Tests declare it before the holder, so it also outlives the holder.
    ScanQueueProbe()
    {
        auto& center = Poco::NotificationCenter::defaultCenter();
        center.addObserver(AuthObserver(*this, &ScanQueueProbe::OnAuth));
        center.addObserver(NotifyObserver(*this, &ScanQueueProbe::OnNotify));
    }
    ~ScanQueueProbe()
    {
        auto& center = Poco::NotificationCenter::defaultCenter();
        center.removeObserver(AuthObserver(*this, &ScanQueueProbe::OnAuth));
        center.removeObserver(NotifyObserver(*this, &ScanQueueProbe::OnNotify));
    }
    // Waits (bounded) for `count` events; "auth <file>" or "notify <file>" each.
    std::vector<std::string> Events(size_t count)
    {
        // On a timeout the events so far are returned all the same, so a test fails on its
        // comparison instead of hanging. The list is copied under the lock.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, 10s, [&] { return m_events.size() >= count; });
        return m_events;
    }
    // Shares ownership of each event received: while a wrapper is here, its open is not allowed by
    // the wrapper's end, just as with a scan in progress.
    std::vector<std::shared_ptr<MessageWrapper>> wrappers;

private:
    using AuthObserver = Poco::NObserver<ScanQueueProbe, Notification::AVScanAuthenticationEvent>;
    using NotifyObserver = Poco::NObserver<ScanQueueProbe, Notification::AVScanNotifyEvent>;
    void OnAuth(const Poco::AutoPtr<Notification::AVScanAuthenticationEvent>& n) { Add("auth", n->MessageWrapperPointer()); }
    void OnNotify(const Poco::AutoPtr<Notification::AVScanNotifyEvent>& n) { Add("notify", n->MessageWrapperPointer()); }
    // Poco runs observers on the thread that posts, which need not be the test's, hence the lock
    // shared with Events().
    void Add(const std::string& kind, std::shared_ptr<MessageWrapper> wrapper)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(kind + " " + wrapper->FileName());
        wrappers.push_back(std::move(wrapper));
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

// postNotification() takes over the reference to the new notification and returns after the
// observers have run, so messages go in in the order of the calls.
void Post(std::shared_ptr<EsTest::ES::Message> message)
{
    Poco::NotificationCenter::defaultCenter().postNotification(new Notification::EndpointSecurityMessage(message));
}

} // namespace

TEST_F(EventQueueTest, RegularFilesGoToTheirScanQueueAndEverythingElseIsAllowed)
{
    app->config().setUInt("EndpointEvent.TimeoutMilliSeconds", 60000);
    ScanQueueProbe probe;
    EventQueueHolder holder;
    holder.Initialize();
    auto folder = source.Open("/data/folder", S_IFDIR | 0755);
    auto pipe = source.Open("/data/pipe", S_IFIFO | 0644);
    auto unnamed = source.Open("");
    auto empty = source.Open("/data/new", S_IFREG | 0644, 501, 0);
    auto file = source.Open("/data/file");
    Post(folder);
    Post(pipe);
    Post(unnamed);
    Post(empty);
    Post(source.Close("/data/emptied", true, 501, 0));
    Post(file);
    Post(source.Close("/data/written"));
    // These two are posted after the other events, or in the case of the emptied file just after
    // it, so an earlier event passed on to a scan would stand in this list as well.
    EXPECT_EQ(probe.Events(2), (std::vector<std::string>{"auth /data/file", "notify /data/written"}));
    ASSERT_TRUE(source.port->WaitForAnswers(4, 10s));
    ASSERT_TRUE(source.AnswerOf(empty));
    EXPECT_TRUE(source.AnswerOf(empty)->allowed);
    EXPECT_TRUE(source.AnswerOf(empty)->cache) << "an empty file holds nothing to find until it is written";
    for (const auto& message : {folder, pipe}) {
        ASSERT_TRUE(source.AnswerOf(message));
        EXPECT_TRUE(source.AnswerOf(message)->allowed);
        EXPECT_FALSE(source.AnswerOf(message)->cache);
    }
    ASSERT_TRUE(source.AnswerOf(unnamed));
    EXPECT_TRUE(source.AnswerOf(unnamed)->cache) << "an event without a file name is allowed and remembered";
    EXPECT_FALSE(source.AnswerOf(file)) << "waits for its scan";
    // Seven events went in. The answered opens no longer count and the close of /data/written is
    // not under the deadline, which leaves /data/file.
    EXPECT_EQ(holder.Monitor().Pending(), 1u) << "only the open authorisation is under the deadline";
}

TEST_F(EventQueueTest, AnOpenOfAFileStateFoundCleanIsAllowedUnscannedUntilTheFileIsWrittenAgain)
{
    app->config().setUInt("EndpointEvent.TimeoutMilliSeconds", 60000);
    using Veltra::EndpointSecurityClient::WrittenFileVerdicts;
    auto& verdicts = WrittenFileVerdicts::Instance();
    // The verdicts are a process-wide instance, so they are emptied before and after to keep tests
    // apart.
    verdicts.Clear();
    ScanQueueProbe probe;
    EventQueueHolder holder;
    holder.Initialize();
    // One inode for the messages below makes them speak of the same file, whatever name they
    // carry.
    source.inode = 7;
    auto known = source.Open("/data/known");
    // The temporary wrapper ends with this statement and so allows this first open. That is why a
    // second one is made on the next line, and why the wait below is for 2 answers.
    const struct stat state = Wrap(known)->FileStat();
    known = source.Open("/data/known");
    ASSERT_TRUE(verdicts.RememberClean(state, {state.st_ctim.tv_sec + 10, 0}, true));
    Post(known);
    ASSERT_TRUE(source.port->WaitForAnswers(2, 10s));
    ASSERT_TRUE(source.AnswerOf(known));
    EXPECT_TRUE(source.AnswerOf(known)->allowed);
    EXPECT_TRUE(source.AnswerOf(known)->cache) << "the platform remembers it from here on";

    // Written again (even to the very same state): scanned at its close and its next open
    // (by another name, which the platform has not remembered; the verdict is the file's).
    Post(source.Close("/data/known"));
    auto again = source.Open("/data/renamed");
    ASSERT_TRUE(again);
    Post(again);
    EXPECT_EQ(probe.Events(2), (std::vector<std::string>{"notify /data/known", "auth /data/renamed"}));
    // The stat is the one remembered above, so it is the close after a write that withdrew the
    // verdict.
    EXPECT_FALSE(verdicts.IsClean(state));
    EXPECT_FALSE(source.AnswerOf(again)) << "waits for its scan";
    verdicts.Clear();
}

TEST_F(EventQueueTest, StoppingAllowsWhatTheDeadlineStillHolds)
{
    app->config().setUInt("EndpointEvent.TimeoutMilliSeconds", 60000);
    auto message = source.Open("/data/held");
    {
        ScanQueueProbe probe;
        EventQueueHolder holder;
        holder.Initialize();
        Post(message);
        // Waits until the event has reached the probe, so that the clear below really drops the
        // scan's share of the wrapper.
        ASSERT_EQ(probe.Events(1).size(), 1u);
        probe.wrappers.clear(); // the scan let go: only the deadline monitor holds it
        ASSERT_EQ(holder.Monitor().Pending(), 1u);
        // Uninitialize() leaves the open waiting. The answer comes when the holder ends with this
        // block and the last owner of the wrapper lets go.
        holder.Uninitialize();
        EXPECT_FALSE(source.AnswerOf(message));
    }
    ASSERT_TRUE(source.AnswerOf(message));
    EXPECT_TRUE(source.AnswerOf(message)->allowed);
}

namespace {

// A log channel whose writes of "just allow" lines wait until released: a log on a
// stalled disk.
class StuckChannel : public Poco::Channel {
public:
    // Records the line before it blocks, so a test can wait until the writer is stuck. Other lines
    // pass at once.
    void log(const Poco::Message& message) override
    {
        if (message.getText().find("just allow") == std::string::npos)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_lines.push_back(message.getText());
        m_changed.notify_all();
        // Waiting gives up the mutex, so the test can call WaitForLines(), Lines() and Release()
        // while the writer hangs here.
        m_changed.wait(lock, [&] { return m_released; });
    }
    bool WaitForLines(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_lines.size() >= count; });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stays set, so lines written after the release no longer wait. Writers and WaitForLines()
        // share one condition, so all waiters are woken.
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_released = false;
};

} // namespace

TEST_F(EventQueueTest, ALogWriteThatHangsHoldsUpNoOtherOpen)
{
    app->config().setUInt("EndpointEvent.TimeoutMilliSeconds", 100);
    Poco::Logger& logger = Poco::Logger::get("EndpointSecurityClient.EventTimeoutMonitor");
    Poco::AutoPtr<StuckChannel> channel(new StuckChannel);
    // Poco's loggers are process-wide: channel and level are put back at the end so that later
    // tests log as before.
    auto saved = logger.getChannel();
    const int level = logger.getLevel();
    // Behind the escaping every program's logging set-up puts in front of its channels.
    logger.setChannel(new Veltra::EscapingChannel(channel));
    // The level must let the line through, or the channel never sees it and nothing hangs.
    logger.setLevel(Poco::Message::PRIO_INFORMATION);
    {
        EventTimeoutMonitor monitor;
        // Released before the monitor ends, also when an assertion ends the test early.
        const std::shared_ptr<void> release(nullptr, [&](void*) { channel->Release(); });
        // Written as it is, the newline in the name would split the log line in two; the check
        // below looks for a backslash and an n instead.
        auto late = source.Open("/data/late\nforged line");
        // The monitor is left as the wrapper's owner, so the answer can come only through it.
        monitor.InsertEvent(Wrap(late));
        ASSERT_TRUE(channel->WaitForLines(1));
        // The open is answered before its line is written, and the line is one line.
        ASSERT_TRUE(source.AnswerOf(late));
        EXPECT_TRUE(source.AnswerOf(late)->allowed);
        EXPECT_NE(channel->Lines()[0].find("just allow /data/late\\nforged line"), std::string::npos)
            << channel->Lines()[0];
        // While the line hangs, the next open still goes in (the thread that inserts it is
        // the one that answers every open that needs no scan).
        auto next = Wrap(source.Open("/data/next"));
        // Run on another thread, so that an insertion that blocks shows as a timeout of wait_for()
        // and not as a hanging test.
        auto inserted = std::async(std::launch::async, [&] { monitor.InsertEvent(next); });
        EXPECT_EQ(inserted.wait_for(10s), std::future_status::ready) << "the insertion waited for the log";
        // The late open is answered already, so only the new one counts.
        EXPECT_EQ(monitor.Pending(), 1u);
        // Comes before the wait below, so that an insertion stuck behind the log could still
        // finish.
        channel->Release();
        inserted.wait();
        next->AllowOpen(true, true);
    }
    // The monitor has ended with the block above, so the channel is no longer needed to hold its
    // lines.
    logger.setChannel(saved);
    logger.setLevel(level);
}

TEST_F(EventQueueTest, AnOpenStillQueuedForDispatchIsAllowedAtItsTimeout)
{
    app->config().setUInt("EndpointEvent.TimeoutMilliSeconds", 100);
    ScanQueueProbe probe;
    EventQueueHolder holder; // its dispatch thread not started: every event waits in its queue
    auto message = source.Open("/data/waiting");
    // Even without Initialize() the holder takes the message in and puts it under the deadline:
    // the time runs while the event waits in the queue, not only from its dispatch.
    Post(message);
    ASSERT_TRUE(source.port->WaitForAnswers(1, 10s));
    ASSERT_TRUE(source.AnswerOf(message));
    EXPECT_TRUE(source.AnswerOf(message)->allowed);
    EXPECT_FALSE(source.AnswerOf(message)->cache);
    // Asking for 0 events returns at once with whatever has been recorded.
    EXPECT_TRUE(probe.Events(0).empty()) << "it never reached a scan queue";
}
