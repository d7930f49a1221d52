#include "SocketQueue.h"

#include "Eventually.h"

#include "vlutil/MonotonicSeconds.h"

#include <gtest/gtest.h>

#include <Poco/Event.h>
#include <Poco/Exception.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using VELTRA::Socket;
using VELTRA::SocketQueue;

namespace {

// A connection of a chosen kind that records how it was ended; its client may be silent.
class KindSocket : public Socket {
public:
    KindSocket(int kind, int id) : m_kind(kind), id(id) {}
    int Type() override { return m_kind; }
    void Close() override { closed = true; }
    void Cancel() override { cut = true; }
    bool PeerSilent() override { return silent; }

    const int m_kind;
    const int id;
    std::atomic<bool> closed{false};
    std::atomic<bool> cut{false};
    std::atomic<bool> silent{false};
};

// What the workers of one queue did.
struct Log {
    std::mutex mutex;
    std::vector<int> served;
    Poco::Event gate{Poco::Event::EVENT_MANUALRESET};
    std::atomic<int> running{0};

    std::vector<int> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return served;
    }
};

// Records its connection, then holds its thread until the gate opens (or it is
// cancelled); a connection with a negative id makes it fail.
class HoldingWorker : public Poco::Task {
public:
    HoldingWorker(std::shared_ptr<Socket> socket, Log& log)
        : Poco::Task("worker"), m_socket(std::static_pointer_cast<KindSocket>(socket)), m_log(log)
    {
    }
    void runTask() override
    {
        {
            std::lock_guard<std::mutex> lock(m_log.mutex);
            m_log.served.push_back(m_socket->id);
        }
        if (m_socket->id < 0)
            throw Poco::RuntimeException("worker failed");
        ++m_log.running;
        while (!isCancelled() && !m_log.gate.tryWait(2)) {
        }
        --m_log.running;
    }

private:
    std::shared_ptr<KindSocket> m_socket;
    Log& m_log;
};

// Connections of root unless a test tells their peers apart.
SocketQueue::Options options(Log& log, unsigned maxQueue)
{
    SocketQueue::Options o;
    o.makeWorker = [&log](std::shared_ptr<Socket> s) -> Poco::Task* { return new HoldingWorker(s, log); };
    o.maxQueueSize = [maxQueue] { return maxQueue; };
    o.peerOf = [](const std::shared_ptr<Socket>&) { return SocketQueue::Peer{"uid:0", true}; };
    return o;
}

// The peer of a connection by its id: ids from 100 on belong to user 100 + (id - 100) / 100
// ("user 1" for 100..199, "user 2" for 200..299), smaller ones to root.
SocketQueue::Options sharedOptions(Log& log, unsigned maxQueue)
{
    SocketQueue::Options o = options(log, maxQueue);
    o.peerOf = [](const std::shared_ptr<Socket>& s) {
        const int id = std::static_pointer_cast<KindSocket>(s)->id;
        return id < 100 ? SocketQueue::Peer{"uid:0", true} : SocketQueue::Peer{"uid:" + std::to_string(id / 100), false};
    };
    return o;
}

TEST(SocketQueue, OneWorkerServesInArrivalOrder)
{
    Log log;
    SocketQueue queue(1, 1, options(log, 100));
    std::vector<std::shared_ptr<KindSocket>> sockets;
    for (int id = 1; id <= 5; ++id) {
        sockets.push_back(std::make_shared<KindSocket>(1, id));
        queue.DispatchSocket(sockets.back());
    }
    ASSERT_TRUE(eventually([&] { return log.running == 1; }));
    EXPECT_EQ(log.snapshot(), std::vector<int>{1});
    EXPECT_EQ(queue.QueuedCount(), 4u);
    log.gate.set();
    ASSERT_TRUE(eventually([&] { return log.snapshot().size() == 5; }));
    EXPECT_EQ(log.snapshot(), (std::vector<int>{1, 2, 3, 4, 5}));
    for (auto& s : sockets)
        EXPECT_FALSE(s->closed);
}

// A full queue ends the connection without serving it, in the way of its kind.
TEST(SocketQueue, FullQueueRejectsByKind)
{
    struct Case {
        unsigned maxQueue;
        int kind;
    } cases[] = {{1, 1}, {1, 2}, {1, 3}, {0, 1}, {0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "queue " << c.maxQueue << " kind " << c.kind);
        Log log;
        SocketQueue queue(1, 1, options(log, c.maxQueue));
        auto busy = std::make_shared<KindSocket>(c.kind, 1);
        auto waiting = std::make_shared<KindSocket>(c.kind, 2);
        auto rejected = std::make_shared<KindSocket>(c.kind, 3);
        queue.DispatchSocket(busy);
        if (c.maxQueue > 0) {
            ASSERT_TRUE(eventually([&] { return log.running == 1; }));
            queue.DispatchSocket(waiting);
        }
        queue.DispatchSocket(rejected);
        const bool remote = c.kind != 1;
        EXPECT_EQ(rejected->closed, !remote);
        EXPECT_EQ(rejected->Status(), Socket::SOCKET_CLOSED);
        if (remote) {
            EXPECT_FALSE(rejected->closed);
        }
        log.gate.set();
        if (c.maxQueue > 0) {
            ASSERT_TRUE(eventually([&] { return log.snapshot().size() == 2; }));
            EXPECT_EQ(log.snapshot(), (std::vector<int>{1, 2}));
        } else {
            EXPECT_TRUE(busy->closed || busy->Status() == Socket::SOCKET_CLOSED);
            EXPECT_TRUE(log.snapshot().empty());
        }
    }
}

TEST(SocketQueue, ConnectionThatWaitedTooLongIsEndedUnserved)
{
    Log log;
    auto o = options(log, 100);
    o.now = [] { return Veltra::MonotonicSeconds() + SocketQueue::MaxWaitSeconds; };
    SocketQueue queue(1, 2, o);
    auto old = std::make_shared<KindSocket>(1, 1);
    queue.DispatchSocket(old);
    ASSERT_TRUE(eventually([&] { return old->closed.load(); }));
    EXPECT_TRUE(log.snapshot().empty());
}

TEST(SocketQueue, FailedWorkerFreesItsPlace)
{
    Log log;
    log.gate.set();
    SocketQueue queue(1, 1, options(log, 100));
    queue.DispatchSocket(std::make_shared<KindSocket>(1, -1));
    queue.DispatchSocket(std::make_shared<KindSocket>(1, 2));
    ASSERT_TRUE(eventually([&] { return log.snapshot().size() == 2; }));
    EXPECT_EQ(log.snapshot(), (std::vector<int>{-1, 2}));
}

TEST(SocketQueue, NeverRunsMoreWorkersThanTheMaximum)
{
    Log log;
    SocketQueue queue(1, 3, options(log, 100));
    for (int id = 1; id <= 6; ++id)
        queue.DispatchSocket(std::make_shared<KindSocket>(1, id));
    ASSERT_TRUE(eventually([&] { return log.running == 3; }));
    EXPECT_EQ(queue.QueuedCount(), 3u);
    EXPECT_EQ(log.snapshot().size(), 3u);
    log.gate.set();
    ASSERT_TRUE(eventually([&] { return log.snapshot().size() == 6; }));
}

TEST(SocketQueue, PoolLimitsAreChecked)
{
    Log log;
    const std::pair<int, int> bad[] = {{0, 1}, {2, 1}, {0, 0}};
    for (const auto& [min, max] : bad)
        EXPECT_THROW(SocketQueue(min, max, options(log, 1)), Poco::Exception) << min << " " << max;
}

// A stop closes the waiting connections at once, and those handed over while it runs,
// without serving them; the worker under way finishes. Cut off (cancelled, its connection
// cut) is only a worker whose remote client has been silent for its read time-out, and
// one still running when the stop's time is up.
TEST(SocketQueue, StopClosesWaitingConnectionsAndLetsTheWorkersUnderWayFinish)
{
    struct Case {
        const char* label;
        int kind;
        bool silent;
        std::chrono::milliseconds limit;
        bool cut;
    } cases[] = {
        {"local worker", 1, false, SocketQueue::StopLimit, false},
        {"remote worker whose client answers", 3, false, SocketQueue::StopLimit, false},
        {"remote worker whose client is silent", 3, true, SocketQueue::StopLimit, true},
        {"worker still running when the time is up", 1, false, std::chrono::milliseconds(200), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Log log;
        auto o = options(log, 100);
        o.stopLimit = c.limit;
        o.silenceCheckInterval = std::chrono::milliseconds(5);
        SocketQueue queue(1, 1, o);
        auto running = std::make_shared<KindSocket>(c.kind, 1);
        running->silent = c.silent;
        auto queued = std::make_shared<KindSocket>(1, 2);
        queue.DispatchSocket(running);
        ASSERT_TRUE(eventually([&] { return log.running == 1; }));
        queue.DispatchSocket(queued);

        auto stopped = std::async(std::launch::async, [&] { queue.Stop(); });
        ASSERT_TRUE(eventually([&] { return queued->closed.load(); })) << "closed while the worker runs";
        auto late = std::make_shared<KindSocket>(1, 3);
        queue.DispatchSocket(late);
        EXPECT_TRUE(late->closed) << "handed over during the stop";
        if (!c.cut) {
            EXPECT_EQ(log.running, 1);
            log.gate.set(); // the worker finishes its request
        }
        ASSERT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(log.running, 0);
        EXPECT_EQ(running->cut, c.cut);
        EXPECT_FALSE(running->closed) << "a worker's connection is the worker's to end";
        EXPECT_EQ(log.snapshot(), std::vector<int>{1});
        EXPECT_EQ(queue.QueuedCount(), 0u);
    }
}

// Two servers handing over connections at once never start more workers than the pool
// holds, and every connection is served (none is ended for want of a thread).
TEST(SocketQueue, ConcurrentDispatchersShareThePoolLimit)
{
    Log log;
    SocketQueue queue(1, 3, options(log, 100));
    std::vector<std::shared_ptr<KindSocket>> sockets;
    for (int id = 1; id <= 40; ++id)
        sockets.push_back(std::make_shared<KindSocket>(1, id));
    std::thread other([&] {
        for (int i = 1; i < 40; i += 2)
            queue.DispatchSocket(sockets[i]);
    });
    for (int i = 0; i < 40; i += 2)
        queue.DispatchSocket(sockets[i]);
    other.join();
    ASSERT_TRUE(eventually([&] { return log.running == 3; }));
    EXPECT_EQ(queue.QueuedCount(), 37u);
    EXPECT_EQ(log.snapshot().size(), 3u);
    log.gate.set();
    ASSERT_TRUE(eventually([&] { return log.snapshot().size() == 40; }));
    for (const auto& s : sockets)
        EXPECT_FALSE(s->closed);
}

// The ids served so far, whichever worker thread recorded first.
std::vector<int> sorted(std::vector<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A user holds at most half of the workers, users together leave one to root, and root's
// connection is served at once however many a user keeps waiting.
TEST(SocketQueue, EachUserHoldsItsShareOfTheWorkersAndRootIsAlwaysServed)
{
    Log log;
    SocketQueue queue(1, 4, sharedOptions(log, 100));
    for (int id = 100; id < 106; ++id)
        queue.DispatchSocket(std::make_shared<KindSocket>(1, id));
    ASSERT_TRUE(eventually([&] { return log.running == 2; }));
    EXPECT_EQ(sorted(log.snapshot()), (std::vector<int>{100, 101})) << "user 1 holds its two";
    EXPECT_EQ(queue.QueuedCount(), 4u);

    queue.DispatchSocket(std::make_shared<KindSocket>(1, 200));
    queue.DispatchSocket(std::make_shared<KindSocket>(1, 201));
    ASSERT_TRUE(eventually([&] { return log.running == 3; }));
    EXPECT_EQ(sorted(log.snapshot()), (std::vector<int>{100, 101, 200})) << "the last worker stays free for root";

    queue.DispatchSocket(std::make_shared<KindSocket>(1, 1));
    ASSERT_TRUE(eventually([&] { return log.running == 4; }));
    EXPECT_EQ(log.snapshot().back(), 1) << "root, ahead of the users' waiting connections";

    log.gate.set();
    ASSERT_TRUE(eventually([&] { return log.snapshot().size() == 9; }));
}

// A user keeps at most half of the queue waiting, users together three quarters: a user
// sending without end has the rest refused, root and other users are still taken.
TEST(SocketQueue, EachUserHoldsItsShareOfTheQueue)
{
    Log log;
    SocketQueue queue(1, 2, sharedOptions(log, 8));
    std::vector<std::shared_ptr<KindSocket>> first;
    for (int id = 100; id < 120; ++id) {
        first.push_back(std::make_shared<KindSocket>(1, id));
        queue.DispatchSocket(first.back());
    }
    ASSERT_TRUE(eventually([&] { return log.running == 1; }));
    EXPECT_EQ(queue.QueuedCount(), 4u) << "half of the queue";
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const auto& s) { return s->closed.load(); }), 15)
        << "one served, four waiting, the rest refused";

    std::vector<std::shared_ptr<KindSocket>> second;
    for (int id = 200; id < 205; ++id) {
        second.push_back(std::make_shared<KindSocket>(1, id));
        queue.DispatchSocket(second.back());
    }
    EXPECT_EQ(queue.QueuedCount(), 6u) << "users together three quarters";
    auto rootConnection = std::make_shared<KindSocket>(1, 1);
    queue.DispatchSocket(rootConnection);
    EXPECT_FALSE(rootConnection->closed);
    ASSERT_TRUE(eventually([&] { return log.running == 2; }));
    EXPECT_EQ(log.snapshot().back(), 1);
    log.gate.set();
    ASSERT_TRUE(eventually([&] { return log.snapshot().size() == 8; }));
}

} // namespace
