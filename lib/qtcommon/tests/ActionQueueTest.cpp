/*
 * Checks the order, merging, limit and closing of ActionQueue. A table of pushes states the result
 * expected of each push and what must come out afterwards; two further tests cover the queue after
 * Close and consumers that block in Pop on other threads.
 */
#include "qtcommon/ActionQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

struct Push {
    int code;
    bool periodic;
    std::string payload;
    ActionQueue::PushResult expected;
};

struct QueueCase {
    const char* name;
    std::vector<Push> pushes;
    std::vector<std::pair<int, std::string>> waiting; // what Pop then hands out, in order
};

// Closing first is what ends the loop: Pop still hands out the waiting actions and then returns
// nothing, whereas on an open, empty queue it would block for good.
std::vector<std::pair<int, std::string>> drain(ActionQueue& queue)
{
    queue.Close();
    std::vector<std::pair<int, std::string>> out;
    while (auto action = queue.Pop())
        out.emplace_back(action->code, action->payload);
    return out;
}

// A push whose code is already waiting is merged and takes no new place. With 12 "old", 11 and 12
// "new", the first entry becomes 12 "new" and 11 stays second. Only a periodic push with a new
// code can be refused for lack of room.
TEST(ActionQueue, MergesRepeatedCodesAndRefusesOnlyPeriodicRefreshes)
{
    using R = ActionQueue::PushResult;
    const QueueCase cases[] = {
        {"in order", {{1, false, "a", R::Queued}, {5, false, "b", R::Queued}}, {{1, "a"}, {5, "b"}}},
        {"a repeated user action carries the later payload in its place",
         {{12, false, "old", R::Queued}, {11, false, "", R::Queued}, {12, false, "new", R::Merged}},
         {{12, "new"}, {11, ""}}},
        {"periodic refreshes collapse into one",
         {{2, true, "", R::Queued}, {2, true, "", R::Merged}, {2, true, "", R::Merged}},
         {{2, ""}}},
        {"a periodic refresh never changes a waiting user action",
         {{2, false, "user", R::Queued}, {2, true, "", R::Merged}},
         {{2, "user"}}},
        {"four waiting: a periodic refresh is refused, user actions are not",
         {{1, false, "", R::Queued},
          {4, false, "", R::Queued},
          {5, false, "", R::Queued},
          {6, false, "", R::Queued},
          {2, true, "", R::Full},
          {7, false, "", R::Queued},
          {8, false, "", R::Queued}},
         {{1, ""}, {4, ""}, {5, ""}, {6, ""}, {7, ""}, {8, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionQueue queue;
        for (const auto& p : c.pushes)
            EXPECT_EQ(queue.Push({p.code, p.payload}, p.periodic), p.expected) << p.code;
        EXPECT_EQ(drain(queue), c.waiting);
    }
}

TEST(ActionQueue, CloseLetsTheWaitingActionsOutAndRefusesNewOnes)
{
    ActionQueue queue;
    ASSERT_EQ(queue.Push({1, ""}), ActionQueue::Queued);
    ASSERT_EQ(queue.Push({4, ""}), ActionQueue::Queued);
    queue.Close();
    // Draining lasts as long as actions are waiting; IsClosed is checked only after both have been
    // taken out.
    EXPECT_EQ(queue.state(), ActionQueue::Draining);
    EXPECT_EQ(queue.Push({5, ""}), ActionQueue::Closed);
    EXPECT_EQ(queue.Push({2, ""}, true), ActionQueue::Closed);
    EXPECT_EQ(queue.Pop()->code, 1);
    EXPECT_EQ(queue.Pop()->code, 4);
    EXPECT_TRUE(queue.IsClosed());
    EXPECT_FALSE(queue.Pop());
    // Asked a second time, a closed queue must again return at once.
    EXPECT_FALSE(queue.Pop());
}

TEST(ActionQueue, AWaitingConsumerWakesForAnActionAndForTheClose)
{
    // Declared before the futures, so it is destroyed after them: a future from std::async waits
    // for its thread when destroyed, and that thread still uses the queue.
    ActionQueue queue;
    auto first = std::async(std::launch::async, [&] { return queue.Pop(); });
    // Nothing has been pushed yet, so a slow machine cannot make this check fail. The 20 seconds
    // further down are only an upper bound, since wait_for returns as soon as the result is there.
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    queue.Push({7, "x"});
    ASSERT_EQ(first.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(first.get()->payload, "x");

    // Every consumer waiting on an empty queue sees the close.
    auto a = std::async(std::launch::async, [&] { return queue.Pop(); });
    auto b = std::async(std::launch::async, [&] { return queue.Pop(); });
    // The close may come before or after either consumer has reached Pop; both orders must give an
    // empty result.
    queue.Close();
    ASSERT_EQ(a.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_EQ(b.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(a.get());
    EXPECT_FALSE(b.get());
}

} // namespace
