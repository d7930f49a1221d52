// The runner of local file-action jobs: each queued job runs once, in id order, and one
// job's failure does not stop the others.
#include "vlavclientd/FileActionJobRunner.h"

#include "JobTestSupport.h"

#include "testing/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/Thread.h>

#include <condition_variable>

namespace {

using JobTest::Eventually;
using JobTest::MakeJob;
using testing::ElementsAre;

// Records the jobs it is asked to build (by "JobName") and builds none; "throw" throws,
// "hold" waits until released.
class Factory {
public:
    FileActionJobRunner::JobFactory get()
    {
        return [this](const std::shared_ptr<VELTRA::ISettings>& job) -> std::unique_ptr<ScanJob> {
            const std::string name = job->getString("JobName", "");
            std::unique_lock<std::mutex> lock(m_mutex);
            m_ran.push_back(name);
            m_changed.notify_all();
            if (name == "throw")
                throw std::runtime_error("broken job");
            if (name == "hold")
                m_changed.wait(lock, [this] { return m_released; });
            return nullptr;
        };
    }
    std::vector<std::string> ran()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ran;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_ran;
    bool m_released = false;
};

std::shared_ptr<VELTRA::ISettings> Job(const std::string& id, const std::string& name)
{
    return MakeJob({{"JobID", id}, {"JobName", name}, {"JobType", "6"}});
}

class FileActionJobRunnerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        factory.release();
        runner.cancel();
        if (thread.isRunning())
            thread.join();
    }

    Factory factory;
    FileActionJobRunner runner{factory.get(), 5};
    Poco::Thread thread;
};

TEST_F(FileActionJobRunnerTest, EachQueuedJobRunsOnceInIdOrderEvenAfterAFailure)
{
    VeltraTesting::LogCapture log("AVClient.Scan.FileActionJobRunner");
    runner.AddNewJob("b", Job("b", "b-first"));
    runner.AddNewJob("b", Job("b", "b-later"));
    runner.AddNewJob("a", Job("a", "throw"));
    runner.AddNewJob("c", Job("c", "c"));
    runner.AddNewJob("d", nullptr);
    runner.AddNewJob("e", MakeJob({{"JobName", "no id"}}));
    EXPECT_EQ(runner.RetrieveJobs().size(), 4u);
    thread.start(runner);
    ASSERT_TRUE(Eventually([&] { return runner.RetrieveJobs().empty(); }));
    EXPECT_THAT(factory.ran(), ElementsAre("throw", "b-later", "c"));
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "file action job a failed: broken job"));

    // A job queued while the runner waits is taken at its next look.
    runner.AddNewJob("f", Job("f", "f"));
    EXPECT_TRUE(Eventually([&] { return factory.ran().size() == 4; }));
}

TEST_F(FileActionJobRunnerTest, JobsAreListedUntilTheyHaveRunAndAddingNeverWaitsForARun)
{
    runner.AddNewJob("a", Job("a", "hold"));
    thread.start(runner);
    ASSERT_TRUE(Eventually([&] { return factory.ran().size() == 1; }));
    // While "a" runs: listed, and a new job is queued at once.
    runner.AddNewJob("b", Job("b", "b"));
    EXPECT_EQ(runner.RetrieveJobs().size(), 2u);
    // Queued anew under the running job's id: runs after it.
    runner.AddNewJob("a", Job("a", "a-again"));
    factory.release();
    ASSERT_TRUE(Eventually([&] { return runner.RetrieveJobs().empty(); }));
    EXPECT_THAT(factory.ran(), ElementsAre("hold", "a-again", "b"));
}

TEST(FileActionJobRunner, CancelEndsAnIdleRunnerAtOnce)
{
    Factory factory;
    // A wait far longer than the test may take.
    FileActionJobRunner runner(factory.get(), 600000);
    Poco::Thread thread;
    thread.start(runner);
    ASSERT_TRUE(Eventually([&] { return thread.isRunning(); }));
    runner.cancel();
    EXPECT_TRUE(thread.tryJoin(20000));
}

} // namespace
