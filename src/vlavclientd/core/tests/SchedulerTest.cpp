#include "vlavclientd/Scheduler.h"

#include "vlavclientdtest/FakeSchedulerClock.h"
#include "vlavclientdtest/LocalTime.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>

using namespace VELTRA;
using namespace VeltraTesting;

namespace {

constexpr long kStart = 1800000000; // 2027-01-15 08:00:00 UTC

// Records every firing by name; firings of names in the blocked set wait inside
// Invoke until the test releases them.
class RecordingItem : public IScheduledItem {
public:
    enum class Throw { Nothing, StdException, Other };

    void Invoke(std::string name) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_calls.push_back(name);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_blocked.count(name) == 0; });
        ++m_returned;
        m_changed.notify_all();
        if (m_throw == Throw::StdException)
            throw std::runtime_error("disk full");
        if (m_throw == Throw::Other)
            throw 42;
    }

    void block(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocked.insert(name);
    }
    void release(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocked.erase(name);
        m_changed.notify_all();
    }
    void throwOnReturn(Throw kind)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_throw = kind;
    }

    bool waitForCalls(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kEventTimeout, [&] { return m_calls.size() >= count; });
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::size_t count(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<std::size_t>(std::count(m_calls.begin(), m_calls.end(), name));
    }
    int returned() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_returned;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    std::multiset<std::string> m_blocked;
    int m_returned = 0;
    Throw m_throw = Throw::Nothing;
};

// Keeps the texts logged by one logger while it lives.
class LogCapture : public Poco::Channel {
public:
    explicit LogCapture(const std::string& loggerName) : m_logger(Poco::Logger::get(loggerName))
    {
        m_previous = m_logger.getChannel();
        m_logger.setChannel(Poco::Channel::Ptr(this, true)); // the logger shares it
    }
    void detach() { m_logger.setChannel(m_previous); }
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(message.getText());
    }
    std::vector<std::string> texts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

private:
    Poco::Logger& m_logger;
    Poco::Channel::Ptr m_previous;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// A clock whose date can be set, as a time service sets it, while its steady clock goes
// on undisturbed. It keeps the length of the loop's latest wait.
class SettableDateClock : public FakeSchedulerClock {
public:
    using FakeSchedulerClock::FakeSchedulerClock;
    long now() const override { return FakeSchedulerClock::now() + m_dateShift; }
    long steadyNow() const override { return FakeSchedulerClock::now(); }
    void waitFor(long milliseconds) override
    {
        m_lastWait = milliseconds;
        FakeSchedulerClock::waitFor(milliseconds);
    }
    void setDate(long shiftSeconds)
    {
        m_dateShift = shiftSeconds;
        wake();
    }
    long lastWait() const { return m_lastWait; }

private:
    std::atomic<long> m_dateShift{0};
    std::atomic<long> m_lastWait{-1};
};

// A clock that, once armed, holds the next thread that reads it just after the reading,
// until the test lets it go on: the test can move the time between the loop's look at
// the clock and the wait the loop works out from that look.
class PausingClock : public FakeSchedulerClock {
public:
    using FakeSchedulerClock::FakeSchedulerClock;
    long now() const override
    {
        const long seconds = FakeSchedulerClock::now();
        std::unique_lock<std::mutex> lock(m_pauseMutex);
        if (m_armed) {
            m_armed = false;
            m_paused = true;
            m_pauseChanged.notify_all();
            m_pauseChanged.wait(lock, [this] { return !m_paused; });
        }
        return seconds;
    }
    void arm()
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_armed = true;
    }
    bool waitUntilPaused()
    {
        std::unique_lock<std::mutex> lock(m_pauseMutex);
        return m_pauseChanged.wait_for(lock, kEventTimeout, [this] { return m_paused; });
    }
    void resume()
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_paused = false;
        m_pauseChanged.notify_all();
    }

private:
    mutable std::mutex m_pauseMutex;
    mutable std::condition_variable m_pauseChanged;
    mutable bool m_armed = false;
    mutable bool m_paused = false;
};

class SchedulerTest : public testing::Test {
protected:
    void makeScheduler(int firingThreads = Scheduler::kMaxFiringThreads)
    {
        scheduler = std::make_unique<Scheduler>(clock, firingThreads);
    }
    void SetUp() override { makeScheduler(); }
    void TearDown() override
    {
        // Nothing may stay blocked, or stop() would wait for ever.
        for (const char* name : {"job", "long", "tick", "a", "b", "c"})
            item.release(name);
        scheduler.reset();
    }

    // Each ending firing wakes the loop: these wait until `firings` firings have
    // ended and the loop is waiting again, so a firing that is still running
    // cannot make the next due time be skipped.
    void startAndSettle(int firings)
    {
        const auto wakes = clock->wakes();
        scheduler->start();
        ASSERT_TRUE(clock->waitUntilIdle(wakes + firings));
    }
    void advanceAndSettle(long seconds, int firings)
    {
        const auto wakes = clock->wakes();
        clock->advance(seconds);
        ASSERT_TRUE(clock->waitUntilIdle(wakes + firings));
    }
    void releaseAndSettle(const std::string& name)
    {
        const auto wakes = clock->wakes();
        item.release(name);
        ASSERT_TRUE(clock->waitUntilIdle(wakes + 1));
    }

    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>(kStart);
    RecordingItem item;
    std::unique_ptr<Scheduler> scheduler;
};

TEST_F(SchedulerTest, IdsStartAtZeroAndStepByTwo)
{
    EXPECT_EQ(0u, scheduler->addItem(60, &item, "a"));
    EXPECT_EQ(2u, scheduler->addSingleCall(kStart + 10, &item, "b"));
    EXPECT_EQ(4u, scheduler->addItem(ScheduleTimeSpecification{}, &item, "c"));
    EXPECT_TRUE(scheduler->isItemAvailable(2));
    EXPECT_FALSE(scheduler->isItemAvailable(1));
}

TEST_F(SchedulerTest, IdsWrapAfterTheHighestAndNeverRepeatAHeldId)
{
    auto addAndRemoveUntilHighest = [&] {
        unsigned long id = 0;
        do {
            id = scheduler->addSingleCall(kStart + 100, &item, "x");
            ASSERT_TRUE(scheduler->removeItem(id));
        } while (id < Scheduler::kHighestTaskId);
        EXPECT_EQ(Scheduler::kHighestTaskId, id);
    };
    EXPECT_EQ(0u, scheduler->addSingleCall(kStart + 100, &item, "keeps 0"));
    addAndRemoveUntilHighest();
    // After the highest id the count starts over; 1 is skipped, 0 stays taken.
    EXPECT_EQ(2u, scheduler->addSingleCall(kStart + 100, &item, "keeps 2"));
    addAndRemoveUntilHighest();
    // The count lands on 2 again, which a task still holds.
    EXPECT_EQ(3u, scheduler->addSingleCall(kStart + 100, &item, "gets 3"));
}

TEST_F(SchedulerTest, PeriodicTaskFiresAtOnceThenKeepsItsRhythm)
{
    scheduler->addItem(10, &item, "tick");
    startAndSettle(1);
    EXPECT_EQ(1u, item.calls().size());

    struct Step {
        long advance;
        int fires;
    } steps[] = {
        {9, 0},  // kStart+9: not yet
        {1, 1},  // kStart+10
        {15, 1}, // kStart+25: late, the next stays kStart+30
        {4, 0},  // kStart+29
        {1, 1},  // kStart+30
        {25, 1}, // kStart+55: kStart+40 and +50 have passed, the next is now+10
        {9, 0},  // kStart+64
        {1, 1},  // kStart+65
    };
    std::size_t total = 1;
    for (const Step& step : steps) {
        advanceAndSettle(step.advance, step.fires);
        total += step.fires;
        EXPECT_EQ(total, item.calls().size()) << "at +" << clock->now() - kStart;
    }
}

// An interval is time that passes, not a date: a date set back an hour does not hold the
// task back for the hour, and one set forward does not fire it early.
TEST_F(SchedulerTest, PeriodicTaskKeepsItsIntervalWhenTheDateIsSet)
{
    for (long shift : {-3600L, 3600L}) {
        SCOPED_TRACE(shift);
        scheduler.reset();
        RecordingItem ticks;
        auto dated = std::make_shared<SettableDateClock>(kStart);
        clock = dated;
        makeScheduler();
        scheduler->addItem(10, &ticks, "tick");
        startAndSettle(1);
        advanceAndSettle(4, 0);
        const auto wakes = clock->wakes();
        dated->setDate(shift);
        ASSERT_TRUE(clock->waitUntilIdle(wakes + 1));
        // The loop waits for the rest of the interval: it neither fired early nor waits
        // for the step.
        EXPECT_EQ(6000, dated->lastWait());
        advanceAndSettle(6, 1);
        EXPECT_EQ(2u, ticks.calls().size());
        advanceAndSettle(10, 1);
        EXPECT_EQ(3u, ticks.calls().size());
        scheduler.reset();
    }
}

TEST_F(SchedulerTest, DueTasksFireByTimeThenById)
{
    makeScheduler(1); // one firing at a time makes the order visible
    scheduler->addSingleCall(kStart + 3, &item, "c");
    scheduler->addSingleCall(kStart + 1, &item, "x");
    scheduler->addSingleCall(kStart + 1, &item, "y");
    scheduler->addSingleCall(kStart + 2, &item, "w");
    scheduler->start();
    ASSERT_TRUE(clock->waitUntilIdle());
    EXPECT_TRUE(item.calls().empty());
    clock->advance(5);
    ASSERT_TRUE(item.waitForCalls(4));
    EXPECT_EQ((std::vector<std::string>{"x", "y", "w", "c"}), item.calls());
}

TEST_F(SchedulerTest, OneTimeTaskInThePastFiresAtOnceAndTimeZeroNever)
{
    const auto past = scheduler->addSingleCall(kStart - 100, &item, "past");
    const auto zero = scheduler->addSingleCall(0, &item, "zero");
    const auto wakes = clock->wakes();
    scheduler->start();
    ASSERT_TRUE(item.waitForCalls(1));
    ASSERT_TRUE(clock->waitUntilIdle(wakes + 1)); // the firing's end
    EXPECT_EQ(std::vector<std::string>{"past"}, item.calls());
    EXPECT_FALSE(scheduler->isItemAvailable(past));
    EXPECT_FALSE(scheduler->isItemAvailable(zero));
}

TEST_F(SchedulerTest, TaskStillRunningWhenDueIsSkipped)
{
    item.block("tick");
    const auto id = scheduler->addItem(10, &item, "tick");
    scheduler->start();
    ASSERT_TRUE(item.waitForCalls(1));

    clock->advance(10);
    ASSERT_TRUE(clock->waitUntilIdle());
    EXPECT_EQ(1u, item.calls().size());
    // A running task can be neither removed nor started again.
    EXPECT_FALSE(scheduler->removeItem(id));
    EXPECT_TRUE(scheduler->isItemAvailable(id));
    EXPECT_TRUE(scheduler->callImmediate(id));
    EXPECT_TRUE(scheduler->removeItem(424242)); // nobody holds it

    releaseAndSettle("tick");
    EXPECT_EQ(1u, item.calls().size());
    clock->advance(9); // the skipped firing moved the next one to kStart+20
    ASSERT_TRUE(clock->waitUntilIdle());
    EXPECT_EQ(1u, item.calls().size());
    advanceAndSettle(1, 1);
    EXPECT_EQ(2u, item.calls().size());
    EXPECT_TRUE(scheduler->removeItem(id));
    EXPECT_FALSE(scheduler->isItemAvailable(id));
    clock->advance(30);
    ASSERT_TRUE(clock->waitUntilIdle());
    EXPECT_EQ(2u, item.calls().size());
}

TEST_F(SchedulerTest, CallImmediateFiresNowAndKeepsTheScheduledFiring)
{
    makeScheduler(1);
    EXPECT_FALSE(scheduler->callImmediate(7)); // unknown id
    item.block("job");
    const auto job = scheduler->addSingleCall(kStart + 100, &item, "job");
    const auto other = scheduler->addSingleCall(kStart + 200, &item, "other");
    scheduler->start();

    EXPECT_TRUE(scheduler->callImmediate(job));
    ASSERT_TRUE(item.waitForCalls(1));
    EXPECT_TRUE(scheduler->callImmediate(job)); // running: no second run
    EXPECT_FALSE(scheduler->callImmediate(other)); // the only firing thread is busy
    releaseAndSettle("job");
    EXPECT_EQ(std::vector<std::string>{"job"}, item.calls());

    advanceAndSettle(100, 1); // the scheduled firing still follows
    EXPECT_EQ((std::vector<std::string>{"job", "job"}), item.calls());
    EXPECT_FALSE(scheduler->isItemAvailable(job));
    EXPECT_TRUE(scheduler->isItemAvailable(other));
}

// The loop waits from the time it last read; a step of the time made while it works out
// that wait (as a test steps it right after changing a schedule) must not push the end
// of the wait out by the step, past the firing due at its end.
TEST_F(SchedulerTest, TimeMovedOnWhileTheLoopWorksOutItsWaitDoesNotPutOffTheFiring)
{
    auto pausing = std::make_shared<PausingClock>(kStart);
    clock = pausing;
    makeScheduler();
    scheduler->addSingleCall(kStart + 3600, &item, "job");
    startAndSettle(0);
    pausing->arm();
    pausing->wake();
    ASSERT_TRUE(pausing->waitUntilPaused()); // the loop has read kStart
    pausing->advance(3599);
    pausing->resume();
    ASSERT_TRUE(pausing->waitUntilIdle());
    EXPECT_TRUE(item.calls().empty());
    advanceAndSettle(1, 1);
    EXPECT_EQ((std::vector<std::string>{"job"}), item.calls());
}

TEST_F(SchedulerTest, DueTaskWaitsForAFreeFiringThread)
{
    makeScheduler(2);
    for (const char* name : {"a", "b", "c"}) {
        item.block(name);
        scheduler->addSingleCall(kStart + 1, &item, name);
    }
    scheduler->start();
    clock->advance(1);
    ASSERT_TRUE(item.waitForCalls(2));
    ASSERT_TRUE(clock->waitUntilIdle());
    auto running = item.calls(); // two threads: either may record first
    std::sort(running.begin(), running.end());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), running);

    item.release("a"); // no time passes: the freed thread alone starts "c"
    ASSERT_TRUE(item.waitForCalls(3));
    EXPECT_EQ("c", item.calls().back());
}

TEST_F(SchedulerTest, LongOneTimeFiringDoesNotHoldBackOtherTasks)
{
    item.block("long");
    const auto longJob = scheduler->addSingleCall(kStart, &item, "long");
    scheduler->addItem(10, &item, "tick");
    startAndSettle(1); // "tick" ends, "long" goes on
    for (std::size_t ticks = 2; ticks <= 4; ++ticks) {
        advanceAndSettle(10, 1);
        EXPECT_EQ(ticks, item.count("tick"));
    }
    EXPECT_TRUE(scheduler->isItemAvailable(longJob));
    releaseAndSettle("long");
    EXPECT_FALSE(scheduler->isItemAvailable(longJob));
}

TEST_F(SchedulerTest, EarlierTaskAndRescheduledTaskFireAtTheirNewTimes)
{
    const auto late = scheduler->addSingleCall(kStart + 100, &item, "late");
    scheduler->start();
    ASSERT_TRUE(clock->waitUntilIdle());

    // The loop waits for kStart+100; an earlier addition must shorten that wait.
    scheduler->addSingleCall(kStart + 5, &item, "early");
    clock->advance(5);
    ASSERT_TRUE(item.waitForCalls(1));
    EXPECT_EQ(std::vector<std::string>{"early"}, item.calls());

    // Rescheduling is removal and a new addition.
    ASSERT_TRUE(scheduler->removeItem(late));
    scheduler->addSingleCall(kStart + 7, &item, "moved");
    clock->advance(2);
    ASSERT_TRUE(item.waitForCalls(2));
    clock->advance(200);
    ASSERT_TRUE(clock->waitUntilIdle());
    EXPECT_EQ((std::vector<std::string>{"early", "moved"}), item.calls());
}

TEST_F(SchedulerTest, ItemFailureIsLoggedAndTheTaskFiresAgain)
{
    struct {
        RecordingItem::Throw kind;
        const char* logged;
    } cases[] = {
        {RecordingItem::Throw::StdException, "Error starting scheduled item job: disk full"},
        {RecordingItem::Throw::Other, "Error starting scheduled item job: unknown exception"},
    };
    for (const auto& c : cases) {
        makeScheduler();
        RecordingItem failing;
        failing.throwOnReturn(c.kind);
        Poco::AutoPtr<LogCapture> log(new LogCapture("Core.Scheduler.exectask"));
        scheduler->addItem(10, &failing, "job");
        startAndSettle(1);
        advanceAndSettle(10, 1);
        EXPECT_EQ(2u, failing.calls().size()) << c.logged;
        scheduler->stop();
        log->detach();
        const auto texts = log->texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(c.logged, texts.front());
        scheduler.reset();
    }
}

TEST_F(SchedulerTest, PatternTaskWithNoMomentLeftIsDroppedAndTheLoopGoesOn)
{
    ScopedTimeZone utc("UTC0");
    clock = std::make_shared<FakeSchedulerClock>(localTime("2026-12-31 23:59:58"));
    makeScheduler();
    ScheduleTimeSpecification thisYear;
    thisYear.yearEntry = ScheduleTimeSpecification::TimeEntry::one(2026);
    const auto yearEnd = scheduler->addItem(thisYear, &item, "year-end");
    scheduler->addItem(60, &item, "tick");
    Poco::AutoPtr<LogCapture> log(new LogCapture("Core.Scheduler"));
    startAndSettle(1);
    advanceAndSettle(1, 1); // 23:59:59, the rule's last moment
    EXPECT_FALSE(scheduler->isItemAvailable(yearEnd));
    advanceAndSettle(59, 1);
    EXPECT_EQ((std::vector<std::string>{"tick", "year-end", "tick"}), item.calls());
    scheduler->stop();
    log->detach();
    EXPECT_EQ(std::vector<std::string>{"Scheduled item year-end dropped: std::exception"}, log->texts());
}

TEST_F(SchedulerTest, StopWaitsForTheRunningFiringAndEndsTheLoop)
{
    item.block("job");
    scheduler->addItem(10, &item, "job");
    scheduler->start();
    ASSERT_TRUE(item.waitForCalls(1));

    const auto wakes = clock->wakes();
    auto stopped = std::async(std::launch::async, [&] {
        scheduler->stop();
        return item.returned();
    });
    ASSERT_TRUE(clock->waitForWakes(wakes + 1)); // stop() has begun
    item.release("job");
    EXPECT_EQ(1, stopped.get()); // stop() returned only after Invoke had

    scheduler->addSingleCall(kStart, &item, "after stop");
    clock->advance(100);
    EXPECT_EQ(std::vector<std::string>{"job"}, item.calls());
}

} // namespace
