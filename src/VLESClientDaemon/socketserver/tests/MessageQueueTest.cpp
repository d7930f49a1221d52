/*
 * Exercises the queue alone, without a socket or a second thread. Frame() builds frames whose body
 * serves as a label, and Drain() empties the queue so that a test can compare the order in one
 * step. Type 3 stands for a protection state and type 4 for a detection, as in the queue's own
 * constants.
 */
#include "vlesclientd/SocketServer/MessageQueue.h"

#include "testing/LogCapture.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using Veltra::SocketServer::MessageQueue;
namespace Protocol = VELTRA::CommunicationProtocol;

namespace {

Protocol::MessageFrame Frame(int type, const std::string& body)
{
    Protocol::MessageFrame frame;
    frame.type = type;
    frame.body = body;
    frame.length = static_cast<int32_t>(body.size());
    return frame;
}

// Consumes the queue. Checking Available() before Next() is enough here, since no other thread
// takes frames.
std::vector<std::string> Drain(MessageQueue& queue)
{
    std::vector<std::string> bodies;
    while (queue.Available())
        bodies.push_back(queue.Next().body);
    return bodies;
}

} // namespace

TEST(MessageQueueTest, FramesLeaveOldestFirstAndAFailedOneGoesFirstAgain)
{
    MessageQueue queue;
    int calls = 0;
    auto callback = std::make_shared<std::function<void()>>([&] { ++calls; });
    queue.CallBack(callback);
    queue.EnqueueMessage(Frame(4, "a"), false);
    queue.EnqueueMessage(Frame(3, "b"), false);
    Protocol::MessageFrame first = queue.Next();
    queue.EnqueueMessage(std::move(first), true);
    // One call each for "a", for "b" and for the returned "a"; taking a frame calls nothing.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW(queue.Next(), Poco::NotFoundException);
    // This was the only strong reference, so the queue's weak one expires and the count stays at
    // 3.
    callback.reset();
    queue.EnqueueMessage(Frame(4, "c"), false);
    EXPECT_EQ(calls, 3) << "a released callback is not called";
}

TEST(MessageQueueTest, AFullQueueDropsSupersededStatesFirstAndNeverADetectionSilently)
{
    VeltraTesting::LogCapture log("SocketServer.MessageQueue");
    MessageQueue queue(4);
    queue.EnqueueMessage(Frame(3, "state1"), false);
    queue.EnqueueMessage(Frame(4, "report1"), false);
    queue.EnqueueMessage(Frame(3, "state2"), false);
    queue.EnqueueMessage(Frame(4, "report2"), false);
    queue.EnqueueMessage(Frame(4, "report3"), false); // state1 is superseded by state2
    // Five frames went in and state1 came out, without an error line.
    EXPECT_EQ(queue.Size(), 4u);
    queue.EnqueueMessage(Frame(3, "state3"), false); // and state2 by the new one
    EXPECT_EQ(log.count(), 0u);
    queue.EnqueueMessage(Frame(4, "report4"), false); // only one state left: a report goes
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "report1"));
    // Before report4 the queue held report1, report2, report3, state3. With a single state queued
    // and a report arriving, the oldest frame, report1, made room.
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"report2", "report3", "state3", "report4"}));
}

// Superseded states are dropped for room only: three frames are far below the default limit of
// 1000, so all of them stay.
TEST(MessageQueueTest, WaitingStatesAreKeptInOrderWhileThereIsRoom)
{
    MessageQueue queue;
    for (const char* body : {"2", "1", "3"})
        queue.EnqueueMessage(Frame(3, body), false);
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"2", "1", "3"}));
}

TEST(MessageQueueTest, AFrameNoSendCouldTakeIsRefusedAtOnce)
{
    VeltraTesting::LogCapture log("SocketServer.MessageQueue");
    MessageQueue queue;
    EXPECT_FALSE(queue.EnqueueMessage(Frame(4, std::string(10485761, 'x')), false));
    EXPECT_FALSE(queue.Available());
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "too large"));
    // The limit of 10485760 bytes is itself allowed; one byte more was refused above.
    EXPECT_TRUE(queue.EnqueueMessage(Frame(4, std::string(10485760, 'x')), false));
}
