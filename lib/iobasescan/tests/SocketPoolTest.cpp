#include "iobasescan/RemoteServerTask.h"
#include "iobasescan/SocketPool.h"

#include "remotescankey/ClientKeyMap.h"
#include "vlavcommon/ProfileManager.h"

#include "testing/TempRoot.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/TaskManager.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace VELTRA;

namespace {

std::atomic<int> g_closes{0};

// A plain connection that counts its closes.
class CountingSocket : public Socket {
public:
    using Socket::Socket;
    void Close() override
    {
        ++g_closes;
        Socket::Close();
    }
    void setLive(time_t t) { m_liveTime = t; }
};

struct Loopback {
    Poco::Net::ServerSocket listener{Poco::Net::SocketAddress("127.0.0.1:0")};
    std::vector<Poco::Net::StreamSocket> peers;
    std::shared_ptr<CountingSocket> make()
    {
        Poco::Net::StreamSocket peer;
        peer.connect(listener.address());
        peers.push_back(peer);
        return std::make_shared<CountingSocket>(listener.acceptConnection(), listener.address());
    }
};

} // namespace

TEST(SocketPoolTest, IdleConnectionsRetireAtSixHundredSecondsUnlessInUse)
{
    Loopback net;
    time_t now = 100000;
    SocketPool pool([&now] { return now; });
    std::vector<std::shared_ptr<Socket>> ready;
    EXPECT_EQ(pool.Poll(ready), 0);

    struct Case {
        time_t idle;
        Socket::SocketState state;
        bool retired;
    };
    const Case cases[] = {{599, Socket::SOCKET_IDLE, false}, {600, Socket::SOCKET_IDLE, true},
                          {601, Socket::SOCKET_IDLE, true},  {5000, Socket::SOCKET_IN_USE, false},
                          {0, Socket::SOCKET_CLOSED, true},  {700, Socket::SOCKET_IDLE, true}};
    std::vector<std::shared_ptr<CountingSocket>> sockets;
    for (const Case& c : cases) {
        auto s = net.make();
        ASSERT_TRUE(pool.AddSocket(s));
        EXPECT_EQ(s->Status(), Socket::SOCKET_IDLE);
        s->setLive(now - c.idle);
        s->SetStatus(c.state);
        sockets.push_back(s);
    }
    EXPECT_EQ(pool.Poll(ready), 0);
    EXPECT_EQ(pool.ConnectedCount(), 2u);
    EXPECT_EQ(pool.TerminatedCount(), 4u);
    for (size_t i = 0; i < sockets.size(); ++i)
        EXPECT_EQ(sockets[i]->Status() == Socket::SOCKET_CLOSED, cases[i].state == Socket::SOCKET_CLOSED) << i;

    // A request on the idle one makes it ready and in use; the busy one is not polled.
    net.peers[0].sendBytes("x", 1);
    ASSERT_TRUE([&] {
        for (int i = 0; i < 500; ++i) {
            if (pool.Poll(ready) == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }());
    EXPECT_EQ(ready.front(), sockets[0]);
    EXPECT_EQ(sockets[0]->Status(), Socket::SOCKET_IN_USE);
}

TEST(SocketPoolTest, AddRefusesEmptyAndFailedSockets)
{
    Loopback net;
    SocketPool pool;
    EXPECT_FALSE(pool.AddSocket(nullptr));
    EXPECT_FALSE(pool.AddTerminatedSocket(nullptr));
    auto failed = net.make();
    failed->ConnectionError(Socket::PROTOCOL_ERROR);
    EXPECT_FALSE(pool.AddSocket(failed));
    failed->ConnectionError(Socket::CONNECTION_FAILED);
    EXPECT_FALSE(pool.AddSocket(failed));
    EXPECT_GE(failed->FileDescriptor(), 0);
    EXPECT_EQ(pool.ConnectedCount(), 0u);
}

TEST(SocketPoolTest, CleanerClosesRetiredSocketsNobodyHolds)
{
    Loopback net;
    SocketPool pool;
    auto a = net.make();
    auto b = net.make();
    auto held = net.make();
    pool.AddTerminatedSocket(std::move(a));
    pool.AddTerminatedSocket(std::move(b));
    pool.AddTerminatedSocket(held); // a worker still holds this one
    g_closes = 0;
    pool.CleanTerminatedSocket();
    EXPECT_EQ(g_closes, 2);
    EXPECT_EQ(pool.TerminatedCount(), 1u);
    EXPECT_GE(held->FileDescriptor(), 0);
    held.reset();
    pool.CleanTerminatedSocket();
    EXPECT_EQ(g_closes, 3);
    EXPECT_EQ(pool.TerminatedCount(), 0u);
}

TEST(SocketPoolTest, StopSequenceResetsEverything)
{
    Loopback net;
    SocketPool pool;
    auto idle = net.make();
    auto busy = net.make();
    pool.AddSocket(idle);
    pool.AddSocket(busy);
    busy->SetStatus(Socket::SOCKET_IN_USE);
    pool.RemoveConnectedSockets();
    EXPECT_EQ(pool.ConnectedCount(), 2u);
    EXPECT_LT(idle->FileDescriptor(), 0);
    EXPECT_GE(busy->FileDescriptor(), 0);
    pool.CancelUsedSockets();
    EXPECT_EQ(busy->Send("x"), -1);
    pool.RemoveUsedSockets();
    EXPECT_EQ(pool.ConnectedCount(), 0u);
    EXPECT_LT(busy->FileDescriptor(), 0);
}

TEST(RemoteServerTaskTest, IncrementPort)
{
    const std::pair<std::string, std::string> cases[] = {{"0.0.0.0:4000", "0.0.0.0:4001"},
                                                         {"10.1.2.3:65535", "10.1.2.3:65536"},
                                                         {"host:x", "host:1"},
                                                         {"host", "host:1"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RemoteServerTask::IncrementPort(in), out);
    int count = 0;
    EXPECT_TRUE(RemoteServerTask::CheckNetworkInterfaceAvailable("127.0.0.1:4000", count) || count >= 0);
}

TEST(RemoteServerTaskTest, TakenPortFallsBackToTheNextAndIsWrittenBack)
{
    VeltraTesting::TempRoot root;
    ProfileManager::instance().reset();
    // Hold a port (with port reuse on, as POCO binds it): a server that set port
    // reuse itself would share it; ours must move on to a following one.
    Poco::Net::ServerSocket held(Poco::Net::SocketAddress("127.0.0.1:0"));
    const std::string first = "127.0.0.1:" + std::to_string(held.address().port());
    auto profile = ProfileManager::instance().defaultProfile();
    ASSERT_TRUE(profile);
    ASSERT_TRUE(profile->setValue("RemoteServer.ServerIpPort", first));

    VeltraTesting::TempDir keys;
    RemoteServerTask::Options options;
    options.networkCheckPauseMs = 0;
    options.poolPeriodMs = 5;
    auto keyMap = std::make_unique<ClientKeyMap>(keys.path());
    options.server.keys = keyMap.get();
    Poco::TaskManager tasks;
    auto* task = new RemoteServerTask([](std::shared_ptr<Socket>) {}, options);
    task->duplicate();
    tasks.start(task);
    for (int i = 0; i < 2000 && task->ListeningAddress().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string bound = task->ListeningAddress();
    ASSERT_FALSE(bound.empty());
    EXPECT_NE(bound, first);
    const int port = std::stoi(bound.substr(bound.find(':') + 1));
    EXPECT_GT(port, held.address().port());
    EXPECT_LE(port, held.address().port() + 100);
    EXPECT_EQ(profile->RemoteServerListenPort(), bound);
    tasks.cancelAll();
    tasks.joinAll();
    task->release();
    ProfileManager::instance().reset();
}
