/*
 * Checks a blocking queue's contract through what its calls answer. Push gives 0 when it takes a
 * value, 1 when a bounded queue is full and 2 once Close has been called. Pop waits on an open,
 * empty queue, hands out what a closed one still holds, and then gives nullopt.
 */
#include "vlavclientd/SemQueue.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

namespace {

TEST(SemQueue, BoundedQueueRefusesBeyondItsCapacityAndEveryPushAfterClose)
{
    SemQueue<int, 4, std::mutex> queue;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(queue.Push(i), 0);
    EXPECT_EQ(queue.Push(4), 1);
    queue.Close();
    EXPECT_EQ(queue.Push(5), 2);
    SemQueue<int> unbounded;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(unbounded.Push(i), 0);
}

TEST(SemQueue, DrainingQueueHandsOutWhatItHoldsInOrderThenCloses)
{
    SemQueue<int> queue;
    for (int i = 1; i <= 3; ++i)
        queue.Push(i);
    queue.Close();
    EXPECT_EQ(queue.state(), (SemQueue<int>::Draining));
    EXPECT_EQ(queue.Push(9), 2);
    EXPECT_EQ(queue.Pop(), 1);
    EXPECT_EQ(queue.Pop(), 2);
    EXPECT_FALSE(queue.IsClosed());
    EXPECT_EQ(queue.Pop(), 3);
    // The state follows the last value, not the call to Close: after 1 and 2 are taken the queue
    // is still draining, and the Pop that answers 3 closes it.
    EXPECT_TRUE(queue.IsClosed());
    EXPECT_EQ(queue.Pop(), std::nullopt);
    EXPECT_EQ(queue.Pop(), std::nullopt);
}

TEST(SemQueue, ClosingAnEmptyQueueReleasesEveryWaitingConsumer)
{
    SemQueue<int> queue;
    std::vector<std::future<std::optional<int>>> consumers;
    for (int i = 0; i < 3; ++i)
        consumers.push_back(std::async(std::launch::async, [&queue] { return queue.Pop(); }));
    // A consumer may reach Pop before or after this close; both must end with nullopt, so the test
    // needs no wait for the threads to start.
    queue.Close();
    for (auto& consumer : consumers) {
        ASSERT_EQ(consumer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(consumer.get(), std::nullopt);
    }
}

TEST(SemQueue, ConsumerBlockedOnAnEmptyQueueTakesTheNextValue)
{
    SemQueue<std::string> queue;
    auto consumer = std::async(std::launch::async, [&queue] { return queue.Pop(); });
    queue.Push("socket");
    ASSERT_EQ(consumer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(consumer.get(), "socket");
}

} // namespace
