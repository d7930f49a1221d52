/*
 * Runs the whole Subsystem against a real Unix socket in a temporary folder. Client plays the
 * client daemon, Post() feeds notifications in, and the fixture's observer collects what the
 * server posts for frames it receives. Frames going out take the path from notification through
 * queue and sender to Client::Next(). Client and server share one process, so the tests have to
 * run as root: the server turns other users away.
 */
#include "vlesclientd/ControlPeer.h"
#include "vlesclientd/Notification/AVScanInfected.h"
#include "vlesclientd/Notification/Observer.h"
#include "vlesclientd/Notification/OnAccessScanningStateChanged.h"
#include "vlesclientd/Notification/ReceivedControlMessage.h"
#include "vlesclientd/SocketServer/Subsystem.h"

#include "vlesprotocol/ChangeStatus.h"
#include "vlesprotocol/ClearCacheMessage.h"
#include "vlesprotocol/CurrentStatus.h"
#include "vlesprotocol/ExcludePathMessage.h"
#include "vlesprotocol/MessageFactory.h"
#include "vlesprotocol/ReportMessage.h"
#include "vlesprotocol/ServiceShutdownMessage.h"
#include "vlesprotocol/SocketWrapper.h"

#include "testing/Eventually.h"
#include "testing/TempRoot.h"

#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Util/Application.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using Veltra::SocketServer::Subsystem;
namespace Protocol = VELTRA::CommunicationProtocol;
namespace RTP = VELTRA::CommunicationProtocol::RealTimeProtection;
namespace Notification = Veltra::Notification;
using State = Notification::OnAccessScanningStateChanged::State;

namespace {

// A connection as the client daemon holds it.
class Client {
public:
    explicit Client(const std::string& path)
    {
        // Returns once the kernel has taken the connection, not when the server begins to serve
        // it. That is how a second client can connect while the first holds the only thread.
        m_socket.connect(Poco::Net::SocketAddress(Poco::Net::SocketAddress::UNIX_LOCAL, path));
    }
    // "<type> <body>" of the next frame; "" when none came in time, "end" at the end.
    std::string Next(long milliseconds = 10000)
    {
        // A closed connection counts as readable too, so poll() succeeds and Read() then yields no
        // frame, which becomes "end". An empty string therefore means only that the time ran out.
        if (!m_socket.poll(Poco::Timespan(milliseconds * 1000), Poco::Net::Socket::SELECT_READ))
            return "";
        auto frame = Protocol::SocketWrapper::Read(m_socket);
        return frame ? std::to_string(frame->type) + " " + frame->body : "end";
    }
    bool Send(Protocol::Message& message)
    {
        Protocol::MessageFrame frame;
        frame.type = static_cast<int32_t>(message.Type());
        frame.body = message.Serialize();
        frame.length = static_cast<int32_t>(frame.body.size());
        return Protocol::SocketWrapper::Send(m_socket, frame);
    }
    // Bypasses the framing, so that a test can send bytes that Send() would not produce.
    void SendRaw(const std::string& bytes) { m_socket.sendBytes(bytes.data(), static_cast<int>(bytes.size())); }
    void Close() { m_socket.close(); }

private:
    Poco::Net::StreamSocket m_socket;
};

class SocketServerTest : public ::testing::Test {
protected:
    using FrameObserver = Notification::Observer<SocketServerTest, Notification::ReceivedControlMessage>;
    void SetUp() override
    {
        // Has to be set before a test calls initialize(), which reads the path from this
        // configuration.
        app->config().setString("SocketPath", path);
        Poco::NotificationCenter::defaultCenter().addObserver(FrameObserver(*this, &SocketServerTest::OnFrame));
    }
    void TearDown() override
    {
        Poco::NotificationCenter::defaultCenter().removeObserver(FrameObserver(*this, &SocketServerTest::OnFrame));
    }
    // Called on the connection's thread while the test runs on its own, hence the mutex.
    void OnFrame(const Poco::AutoPtr<Notification::ReceivedControlMessage>& notification)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        received.push_back(std::to_string(notification->Message().type) + " " + notification->Message().body);
        m_changed.notify_all();
    }
    bool WaitForReceived(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is checked before waiting, so frames that arrived earlier count. False
        // after ten seconds without enough frames.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return received.size() >= count; });
    }
    static void Post(Poco::Notification* notification)
    {
        // The center takes ownership of the notification, so callers pass a plain new.
        Poco::NotificationCenter::defaultCenter().postNotification(notification);
    }

    Poco::AutoPtr<Poco::Util::Application> app{new Poco::Util::Application};
    VeltraTesting::TempDir folder;
    // Built from folder, which must stay declared above it. The subfolders do not exist yet, so
    // initialize() has to create them.
    std::string path = folder / "run/veltra/vlesclientsock";
    std::vector<std::string> received;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace

TEST_F(SocketServerTest, TheSocketIsMadeAfreshForRootAlone)
{
    std::filesystem::create_directories(folder / "run/veltra");
    // An ordinary file in the socket's place would make bind() fail if initialize() left it there.
    std::ofstream(path) << "stale";
    Subsystem subsystem;
    subsystem.initialize(*app);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type and keeps all permission bits, so any access for group or
    // others would fail the test.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    Client client(path);
    subsystem.uninitialize();
}

TEST_F(SocketServerTest, FramesMadeWhileNobodyListensReachTheNextClientInOrder)
{
    Subsystem subsystem;
    subsystem.initialize(*app);
    Post(new Notification::AVScanInfected("/data/eicar.com", "INFECTED\t/data/eicar.com\tEICAR", 501));
    // In this order the states map to 2, 1, 3, 2, 2 and 2. The queue is not full, so none is
    // dropped although each later one supersedes those before.
    for (State state : {State::NotEntitled, State::NotPermitted, State::Running, State::Stopped, State::TooManyClients,
                        State::NotPrivileged})
        Post(new Notification::OnAccessScanningStateChanged(state));
    Client client(path);
    EXPECT_EQ(client.Next(), R"(4 {"FileName":"/data/eicar.com","ReportResponse":"INFECTED\t/data/eicar.com\tEICAR","UserID":501})");
    for (const char* status : {"2", "1", "3", "2", "2", "2"})
        EXPECT_EQ(client.Next(), std::string("3 {\"Status\":") + status + "}");
    // The seventh state frame comes from the connect callback, which repeats the last state,
    // NotPrivileged, as 2.
    EXPECT_EQ(client.Next(), R"(3 {"Status":2})") << "and, last, the state now";
    EXPECT_EQ(client.Next(50), "") << "nothing more";
    subsystem.uninitialize();
    // The shutdown frame arrives although the server is stopping, since the sender empties the
    // queue before the connection closes.
    EXPECT_EQ(client.Next(), "5 {}");
    EXPECT_EQ(client.Next(), "end");
}

TEST_F(SocketServerTest, WhatTheClientSendsIsPostedAndASecondClientWaitsItsTurn)
{
    Subsystem subsystem;
    subsystem.initialize(*app);
    Client first(path);
    RTP::ChangeStatus on;
    on.Enabled(true);
    ASSERT_TRUE(first.Send(on));
    // Besides making received[0] present, this shows that the first connection is past its connect
    // callback. No state was known then, so the state posted below reaches it once and not twice.
    ASSERT_TRUE(WaitForReceived(1));
    EXPECT_EQ(received[0], R"(2 {"Enabled":true})");

    Client second(path);
    Post(new Notification::OnAccessScanningStateChanged(State::Running));
    EXPECT_EQ(first.Next(), R"(3 {"Status":3})");
    EXPECT_EQ(second.Next(50), "") << "waits while the first is served";
    first.Close();
    // Nothing changed meanwhile: the second learns the state all the same.
    EXPECT_EQ(second.Next(), R"(3 {"Status":3})");
    Post(new Notification::OnAccessScanningStateChanged(State::Stopped));
    EXPECT_EQ(second.Next(), R"(3 {"Status":2})");
    subsystem.uninitialize();
}

// The client daemon is known by its process from before the first frame it is sent until
// its connection has ended.
TEST_F(SocketServerTest, TheClientsProcessIsKnownWhileItIsConnected)
{
    auto& peer = Veltra::ControlPeer::Instance();
    Subsystem subsystem;
    subsystem.initialize(*app);
    ASSERT_FALSE(peer.Current());
    Client client(path);
    Post(new Notification::OnAccessScanningStateChanged(State::Running));
    // A frame that has arrived proves that the peer is registered, because run() registers it
    // before starting the sender.
    EXPECT_EQ(client.Next(), R"(3 {"Status":3})");
    const auto known = peer.Current();
    ASSERT_TRUE(known);
    // The client's socket belongs to this very process, so its peer is the test itself.
    EXPECT_EQ(VELTRA::ESPort::AuditTokenToPid(*known), ::getpid());
    EXPECT_GT(VELTRA::ESPort::AuditTokenToPidVersion(*known), 0u);
    client.Close();
    // The entry goes only after the reader has noticed the close and the sender has finished, so
    // it has to be waited for.
    EXPECT_TRUE(VeltraTesting::Eventually([&] { return !peer.Current(); }, std::chrono::seconds(20)));
    subsystem.uninitialize();
}

TEST_F(SocketServerTest, StoppingWithAClientConnectedDoesNotWaitForIt)
{
    // A reader that looked for the stop only once a minute would hold the stop that long.
    Subsystem subsystem(Veltra::SocketServer::MessageQueue::DefaultMaxFrames, 60000);
    subsystem.initialize(*app);
    Post(new Notification::OnAccessScanningStateChanged(State::Running));
    Client client(path);
    EXPECT_EQ(client.Next(), R"(3 {"Status":3})");
    // The first frame waited in the queue and the second came from the connect callback. Reading
    // both leaves the shutdown message as the next frame.
    EXPECT_EQ(client.Next(), R"(3 {"Status":3})") << "the state now";
    const auto start = std::chrono::steady_clock::now();
    subsystem.uninitialize();
    // The connection polls for 60 seconds at a time, so a stop that waited for the poll would take
    // about twice this limit. Interrupt() ends the poll early by shutting the receiving side.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
        << "the stop waited for the connection's poll";
    // Sent before the server closed its end, so it is still in the socket's buffer and can be read
    // after the stop.
    EXPECT_EQ(client.Next(), "5 {}");
}

TEST_F(SocketServerTest, ABrokenFrameEndsOnlyThatConnection)
{
    Subsystem subsystem;
    subsystem.initialize(*app);
    Client broken(path);
    // The length is given because the bytes start with a zero, at which a plain C string would
    // end.
    broken.SendRaw(std::string("\0\0\0\2\0\0\0\2\0\0\0\2{}", 14)); // version 2
    EXPECT_EQ(broken.Next(), "end");
    Client next(path);
    Post(new Notification::OnAccessScanningStateChanged(State::Running));
    // The single server thread is free again, so the broken connection did not take the server
    // down with it.
    EXPECT_EQ(next.Next(), R"(3 {"Status":3})");
    // Read() gave no frame for the broken bytes, so nothing was posted for them.
    EXPECT_TRUE(received.empty());
    subsystem.uninitialize();
}

// Detections keep coming while the client daemon comes and goes: a connection that has
// ended is gone, and a detection queued at that moment must wake nothing of it.
TEST_F(SocketServerTest, DetectionsQueuedWhileClientsComeAndGoTouchNoEndedConnection)
{
    Subsystem subsystem;
    subsystem.initialize(*app);
    std::atomic<bool> posting{true};
    std::thread poster([&] {
        // Posts without a pause, so that frames are queued at every stage of a connection's life,
        // its end included.
        while (posting)
            Post(new Notification::AVScanInfected("/data/eicar.com", "INFECTED\t/data/eicar.com\tEICAR", 501));
    });
    for (int i = 0; i < 200; ++i) {
        Client client(path);
        // Any frame will do, and only ten seconds of silence fail. Closing right after the first
        // one often catches the sender in the middle of its work.
        EXPECT_NE(client.Next(), "") << "connection " << i << " got nothing";
        client.Close();
    }
    posting = false;
    // The thread refers to posting on this stack and queues into the subsystem, so it has to end
    // before either goes away.
    poster.join();
    subsystem.uninitialize();
}
