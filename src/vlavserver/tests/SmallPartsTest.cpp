/*
 * Checks two helpers of the scan server: an in-memory connection that keeps the last text sent,
 * and an observer that ends the process when a task fails. The observer runs once with a recording
 * function in place of the exit, so the test can see the status, and once with its real exit in a
 * child process.
 */
#include "vlavserver/FakeSocket.h"
#include "vlavserver/TaskFailedExitObserver.h"

#include <Poco/Exception.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Observer.h>
#include <Poco/Task.h>
#include <Poco/TaskManager.h>
#include <Poco/ThreadPool.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

std::atomic<int> g_exitStatus{-1};
// Stands in for the process exit; it runs on the pool's thread, hence the atomic status.
void recordExit(int status)
{
    g_exitStatus = status;
}

class FailingTask : public Poco::Task {
public:
    FailingTask() : Poco::Task("failing") {}
    void runTask() override { throw Poco::IOException("bound to fail"); }
};

} // namespace

TEST(FakeSocket, KeepsTheLastSentTextAndReadsItBackRepeatedly)
{
    auto socket = std::make_shared<VELTRA::FakeSocket>();
    std::string text = "untouched";
    EXPECT_EQ(socket->Read(text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(socket->Send("first"), 0);
    EXPECT_EQ(socket->Send("second reply"), 0);
    for (int i = 0; i < 2; ++i) {
        // The 12 is the length of "second reply"; reading does not use the text up.
        EXPECT_EQ(socket->Read(text), 12);
        EXPECT_EQ(text, "second reply");
    }
}

TEST(TaskFailedExitObserver, AFailedTaskEndsTheProcessWithStatusOne)
{
    Poco::ThreadPool pool(1, 2);
    Poco::TaskManager manager(pool);
    VELTRA::TaskFailedExitObserver observer(&recordExit);
    manager.addObserver(Poco::Observer<VELTRA::TaskFailedExitObserver, Poco::TaskFailedNotification>(
        observer, &VELTRA::TaskFailedExitObserver::HandleTaskFailed));
    g_exitStatus = -1;
    manager.start(new FailingTask);
    // Waits for the failed task, so its notification has been handled before the status is read.
    manager.joinAll();
    EXPECT_EQ(g_exitStatus.load(), 1);
}

TEST(TaskFailedExitObserverDeathTest, RealExitUsesStatusOne)
{
    EXPECT_EXIT(
        {
            VELTRA::TaskFailedExitObserver observer;
            observer.HandleTaskFailed(nullptr);
        },
        testing::ExitedWithCode(1), "");
}
