/*
 * Exercises the worker pool's limits, capacity, thread reuse, idle shrinking and destruction. Jobs
 * block on a shared gate event, so a test can hold threads busy while it checks the pool's counts,
 * then open the gate and call joinAll before reading the results. Counts that may settle a little
 * after the jobs finish are polled through eventually instead of being read once.
 */
#include "WorkerPool.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <Poco/Thread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using VELTRA::WorkerPool;

namespace {

// Records the thread it ran on, then holds it until the gate opens; throws when told to.
struct GatedJob : Poco::Runnable {
    explicit GatedJob(Poco::Event& gate, bool fail = false) : gate(gate), fail(fail) {}
    void run() override
    {
        thread = Poco::Thread::currentTid();
        started.set();
        gate.wait();
        // Counted after the gate and before the throw, so a failing job still shows as run and a
        // job held at the gate does not.
        ++runs;
        if (fail)
            throw Poco::RuntimeException("job failed");
    }

    // Held by reference: the event must outlive every job that waits on it.
    Poco::Event& gate;
    const bool fail;
    Poco::Event started{Poco::Event::EVENT_MANUALRESET};
    std::atomic<int> runs{0};
    std::atomic<Poco::Thread::TID> thread{};
};

constexpr long Bound = 20000; // milliseconds for any one event

TEST(WorkerPool, LimitsAreChecked)
{
    // In turn: a minimum of zero, a minimum above the maximum, and an idle time of zero.
    const int bad[][3] = {{0, 1, 1}, {2, 1, 1}, {1, 1, 0}};
    for (const auto& b : bad)
        EXPECT_THROW(WorkerPool(b[0], b[1], b[2], 0), Poco::InvalidArgumentException);
}

TEST(WorkerPool, RunsJobsUpToItsCapacityAndRefusesMore)
{
    WorkerPool pool(1, 2, 60, 0);
    EXPECT_EQ(pool.capacity(), 2);
    EXPECT_EQ(pool.available(), 2);
    // Manual reset lets one set() release both waiting jobs; an auto-reset event would let only
    // one through and leave joinAll waiting.
    Poco::Event gate(Poco::Event::EVENT_MANUALRESET);
    GatedJob a(gate), b(gate), c(gate);
    pool.start(a).wake();
    pool.start(b).wake();
    ASSERT_TRUE(a.started.tryWait(Bound));
    ASSERT_TRUE(b.started.tryWait(Bound));
    EXPECT_NE(a.thread.load(), b.thread.load());
    EXPECT_EQ(pool.available(), 0);
    EXPECT_THROW((void)pool.start(c), Poco::NoThreadAvailableException);
    gate.set();
    pool.joinAll();
    EXPECT_EQ(a.runs + b.runs, 2);
    EXPECT_EQ(c.runs, 0);
    ASSERT_TRUE(eventually([&] { return pool.available() == 2; }));
}

// The thread idle for the shortest time gets the next job, and a failing job does not
// end its thread.
TEST(WorkerPool, ReusesTheLatestIdleThreadAfterAFailure)
{
    WorkerPool pool(2, 2, 60, 0);
    Poco::Event gate(Poco::Event::EVENT_MANUALRESET);
    // Opened in advance, so the jobs in this test run straight through.
    gate.set();
    GatedJob first(gate, true);
    pool.start(first).wake();
    pool.joinAll();
    ASSERT_EQ(first.runs, 1);
    GatedJob second(gate);
    pool.start(second).wake();
    pool.joinAll();
    EXPECT_EQ(second.runs, 1);
    EXPECT_EQ(second.thread.load(), first.thread.load());
}

TEST(WorkerPool, ThreadsAboveTheMinimumEndWhenIdle)
{
    WorkerPool pool(1, 3, 1, 0);
    EXPECT_EQ(pool.threads(), 1);
    Poco::Event gate(Poco::Event::EVENT_MANUALRESET);
    std::vector<std::unique_ptr<GatedJob>> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(std::make_unique<GatedJob>(gate));
        pool.start(*jobs.back()).wake();
    }
    for (auto& job : jobs)
        ASSERT_TRUE(job->started.tryWait(Bound));
    std::set<Poco::Thread::TID> threads;
    for (auto& job : jobs)
        threads.insert(job->thread.load());
    // All three jobs started while the gate was shut, so no thread could have finished one and
    // taken another.
    EXPECT_EQ(threads.size(), 3u);
    gate.set();
    pool.joinAll();
    EXPECT_EQ(pool.threads(), 3);
    // Two threads end after a second without work; their places can be taken again.
    ASSERT_TRUE(eventually([&] { return pool.threads() == 1; }));
    // Availability counts threads that may still be created: one is alive, yet three jobs fit.
    EXPECT_EQ(pool.available(), 3);
    Poco::Event held(Poco::Event::EVENT_MANUALRESET);
    std::vector<std::unique_ptr<GatedJob>> again;
    for (int i = 0; i < 3; ++i) {
        again.push_back(std::make_unique<GatedJob>(held));
        pool.start(*again.back()).wake();
    }
    EXPECT_EQ(pool.threads(), 3);
    held.set();
    pool.joinAll();
    for (auto& job : again)
        EXPECT_EQ(job->runs, 1);
}

TEST(WorkerPool, EndsWithJobsRunning)
{
    Poco::Event gate(Poco::Event::EVENT_MANUALRESET);
    GatedJob job(gate);
    // Declared outside the block so that it can be joined after the pool's destructor, which needs
    // this thread to open the gate.
    std::thread opener;
    {
        WorkerPool pool(1, 2, 60, 0);
        pool.start(job).wake();
        ASSERT_TRUE(job.started.tryWait(Bound));
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gate.set();
        });
    } // waits for the job
    EXPECT_EQ(job.runs, 1);
    opener.join();
}

} // namespace
