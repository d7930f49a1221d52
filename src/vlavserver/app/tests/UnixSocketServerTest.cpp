#include "UnixSocketServer.h"

#include "testing/Eventually.h"
#include "testing/LogCapture.h"
#include "testing/TempRoot.h"
#include "vlavcommon/ProfileManager.h"
#include "vlsocket/ServerSocket.h"
#include "vlutil/SystemPath.h"

#include <gtest/gtest.h>

#include <Poco/Observer.h>
#include <Poco/TaskManager.h>
#include <Poco/TaskNotification.h>
#include <Poco/ThreadPool.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <mutex>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using VELTRA::SocketQueue;
using VELTRA::UnixSocketServer;

namespace {

// Connections the echo workers have closed, so a test can wait until the server holds no
// descriptor for an earlier connection.
std::atomic<int> closedConnections{0};

// Answers "pong:" and the request; a connection without a request just ends.
class EchoWorker : public Poco::Task {
public:
    explicit EchoWorker(std::shared_ptr<VELTRA::Socket> socket) : Poco::Task("echo"), m_socket(std::move(socket)) {}
    void runTask() override
    {
        std::string request;
        if (m_socket->Read(request) > 0)
            m_socket->Send("pong:" + request);
        m_socket->Close();
        ++closedConnections;
    }

private:
    std::shared_ptr<VELTRA::Socket> m_socket;
};

// Records the failures the server task announces.
struct FailureLog {
    void failed(Poco::TaskFailedNotification* n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(n->reason().message());
        n->release();
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

class LocalServer : public testing::Test {
protected:
    void useSocket(const std::string& path)
    {
        root.writeFile("/etc/veltra/vlav.ini", "Server.Socket = " + path + "\n");
        VELTRA::ProfileManager::instance().reset(Veltra::SystemPath("/etc/veltra/vlav.ini"));
    }
    void TearDown() override { VELTRA::ProfileManager::instance().reset(); }

    std::shared_ptr<SocketQueue> echoQueue()
    {
        SocketQueue::Options o;
        o.makeWorker = [](std::shared_ptr<VELTRA::Socket> s) -> Poco::Task* { return new EchoWorker(s); };
        o.maxQueueSize = [] { return 10u; };
        return std::make_shared<SocketQueue>(1, 2, o);
    }

    // Runs the server task on a task manager of its own until the test cancels it. An
    // accept waits far longer than any test: a stop must end that wait itself.
    void startServer(std::shared_ptr<SocketQueue> queue, UnixSocketServer::Options options = {})
    {
        options.listeningTimeoutSeconds = 3600;
        tasks.addObserver(Poco::Observer<FailureLog, Poco::TaskFailedNotification>(failures, &FailureLog::failed));
        tasks.start(new UnixSocketServer(std::move(queue), options));
    }
    void stopServer()
    {
        tasks.cancelAll();
        tasks.joinAll();
        tasks.removeObserver(
            Poco::Observer<FailureLog, Poco::TaskFailedNotification>(failures, &FailureLog::failed));
    }

    // Waits (bounded) until the server accepts connections at `path`.
    bool listening(const std::string& path)
    {
        const VeltraTesting::Deadline deadline(std::chrono::seconds(20));
        while (!deadline.Passed()) {
            VELTRA::Socket probe;
            if (std::filesystem::exists(path) && probe.Connect(path) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::string ask(const std::string& path, const std::string& request)
    {
        VELTRA::Socket client;
        client.SetTimeouts(Poco::Timespan(20, 0));
        if (client.Connect(path) != 0)
            return "(no connection)";
        client.Send(request);
        std::string reply;
        client.Read(reply);
        return reply;
    }

    VeltraTesting::TempRoot root;
    FailureLog failures;
    Poco::ThreadPool pool{1, 2};
    Poco::TaskManager tasks{pool};
};

TEST_F(LocalServer, ListensForEveryLocalUser)
{
    struct Case {
        std::string name;
        std::string path;
        bool staleSocket;
    } cases[] = {
        {"folder created", root("/run/new/folder/sock"), false},
        {"stale socket replaced", root("/run/stale.sock"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.staleSocket) {
            std::filesystem::create_directories(std::filesystem::path(c.path).parent_path());
            VELTRA::ServerSocket old;
            ASSERT_EQ(old.Bind(c.path, true), 0);
        }
        useSocket(c.path);
        startServer(echoQueue());
        ASSERT_TRUE(listening(c.path));
        EXPECT_EQ(ask(c.path, "ping"), "pong:ping");
        struct stat info {};
        ASSERT_EQ(::stat(c.path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, UnixSocketServer::SocketFileMode);
        stopServer();
        EXPECT_TRUE(failures.texts.empty());
    }
}

// A stop ends an accept that waits for a connection at once, and the socket is closed.
TEST_F(LocalServer, StopEndsTheWaitForAConnection)
{
    const std::string path = root("/run/sock");
    useSocket(path);
    startServer(echoQueue());
    ASSERT_TRUE(listening(path));
    EXPECT_EQ(ask(path, "first"), "pong:first");
    const auto start = std::chrono::steady_clock::now();
    stopServer();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_TRUE(failures.texts.empty());
    VELTRA::Socket late;
    EXPECT_NE(late.Connect(path), 0) << "nobody listens any more";
}

TEST_F(LocalServer, PathThatCannotBeBoundFailsTheTask)
{
    std::filesystem::create_directories(root("/taken"));
    useSocket(root("/taken"));
    startServer(echoQueue());
    tasks.joinAll();
    stopServer();
    ASSERT_EQ(failures.texts.size(), 1u);
    EXPECT_EQ(failures.texts[0], "Failed to bind local socket file");
}

// A connection that sends nothing ends at its read time-out and frees the only worker.
TEST_F(LocalServer, SilentConnectionEndsAtItsTimeout)
{
    const std::string path = root("/run/sock");
    useSocket(path);
    SocketQueue::Options o;
    o.makeWorker = [](std::shared_ptr<VELTRA::Socket> s) -> Poco::Task* { return new EchoWorker(s); };
    o.maxQueueSize = [] { return 10u; };
    UnixSocketServer::Options options;
    options.connectionTimeoutMilliseconds = 20;
    startServer(std::make_shared<SocketQueue>(1, 1, o), options);
    ASSERT_TRUE(listening(path));
    VELTRA::Socket silent;
    ASSERT_EQ(silent.Connect(path), 0);
    EXPECT_EQ(ask(path, "second"), "pong:second");
    EXPECT_EQ(ask(path, "third"), "pong:third");
    stopServer();
}

} // namespace

namespace {

// When accepting fails for lack of descriptors the server pauses instead of ending: the
// pending connection is served once descriptors are free again, and the log says so once
// per interval, not once per attempt.
TEST_F(LocalServer, OutOfDescriptorsPausesAccepting)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own to report";
#endif
    const std::string path = root("/run/sock");
    useSocket(path);
    VeltraTesting::LogCapture log(std::vector<std::string>{"vlavserver.UnixSocketServer", "vlsocket.serversocket"});
    UnixSocketServer::Options options;
    options.descriptorPauseMilliseconds = 5;
    const int closedBefore = closedConnections;
    startServer(echoQueue(), options);
    ASSERT_TRUE(listening(path));
    // The probe's connection must be closed on the server's side first: a descriptor it
    // freed later would let the server accept the client and the pause would never show.
    VeltraTesting::Eventually([&] { return closedConnections != closedBefore; }, std::chrono::seconds(20),
                              std::chrono::milliseconds(1));
    ASSERT_GT(closedConnections, closedBefore);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> filler;
    std::string reply;
    {
        // Use up every descriptor below a lowered limit, then free one for the client:
        // its connection is then pending while the server has none left to accept it.
        rlimit low = saved;
        low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 1024);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
            filler.push_back(fd);
        ASSERT_FALSE(filler.empty());
        ::close(filler.back());
        filler.pop_back();
        VELTRA::Socket client;
        client.SetTimeouts(Poco::Timespan(20, 0));
        const int connected = client.Connect(path);
        // Accepts fail (every few milliseconds) until the descriptors are back.
        VeltraTesting::Eventually([&] { return log.containsPart("Out of file descriptors"); }, std::chrono::seconds(20),
                                  std::chrono::milliseconds(1));
        for (int fd : filler)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        ASSERT_EQ(connected, 0);
        client.Send("late");
        client.Read(reply);
    }
    EXPECT_EQ(reply, "pong:late") << "served once descriptors were free";
    std::size_t reports = 0;
    for (const auto& text : log.texts())
        reports += text.find("ccept") != std::string::npos || text.find("descriptors") != std::string::npos;
    EXPECT_EQ(reports, 1u) << "one line for the whole time";
    stopServer();
    EXPECT_TRUE(failures.texts.empty()) << "the server went on";
}

} // namespace
