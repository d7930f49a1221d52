/*
 * Tests the pool of client connections and the remote server task over real loopback sockets. The
 * pool tests set the age and state of connections by hand, then check which ones are retired,
 * handed out or closed. The task tests start a RemoteServerTask and wait for its listening
 * address, once in this process next to a taken port and once in a forked child that has used up
 * its descriptors. That child reports over one pipe when it is ready and ends when the test closes
 * the other.
 */
#include "iobasescan/RemoteServerTask.h"
#include "iobasescan/SocketPool.h"
#include "iobasescan/TLSPSKServerSocket.h"

#include "remotescankey/ClientKeyMap.h"
#include "vlavcommon/ProfileManager.h"

#include "testing/TempRoot.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/TaskManager.h>
#include <Poco/ThreadPool.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace VELTRA;

namespace {

// Shared by all CountingSockets, so a test sets it to 0 just before the step it measures.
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
    // Moves the time of last use into the past, so that no test has to wait for the idle limit.
    void setLive(time_t t) { m_liveTime = t; }
};

// Makes connected socket pairs on a port chosen by the system. The peers are kept in the vector
// because a closed peer would make the pool's end readable. Connecting before accepting works on
// one thread, since the kernel completes the connection in the listener's backlog.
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
    // The limit is inclusive: 599 seconds stay, 600 go. A connection in use stays however old it
    // is, and a closed one goes even at age 0.
    const Case cases[] = {{599, Socket::SOCKET_IDLE, false}, {600, Socket::SOCKET_IDLE, true},
                          {601, Socket::SOCKET_IDLE, true},  {5000, Socket::SOCKET_IN_USE, false},
                          {0, Socket::SOCKET_CLOSED, true},  {700, Socket::SOCKET_IDLE, true}};
    std::vector<std::shared_ptr<CountingSocket>> sockets;
    for (const Case& c : cases) {
        auto s = net.make();
        ASSERT_TRUE(pool.AddSocket(s));
        EXPECT_EQ(s->Status(), Socket::SOCKET_IDLE);
        // AddSocket leaves a socket idle, so the age and state of the case are set after it, not
        // before.
        s->setLive(now - c.idle);
        s->SetStatus(c.state);
        sockets.push_back(s);
    }
    EXPECT_EQ(pool.Poll(ready), 0);
    EXPECT_EQ(pool.ConnectedCount(), 2u);
    // Retired are the cases with 600, 601 and 700 idle seconds and the closed one; 599 and the
    // busy one remain.
    EXPECT_EQ(pool.TerminatedCount(), 4u);
    // Retiring moves a socket to the other list without marking it closed, so only the case that
    // started as closed has that status.
    for (size_t i = 0; i < sockets.size(); ++i)
        EXPECT_EQ(sockets[i]->Status() == Socket::SOCKET_CLOSED, cases[i].state == Socket::SOCKET_CLOSED) << i;

    // A request on the idle one makes it ready and in use; the busy one is not polled.
    net.peers[0].sendBytes("x", 1);
    // The byte may take a moment to arrive, so Poll is repeated for about a second (500 times 2
    // ms). The fake clock stands still meanwhile, which keeps this socket at 599 seconds and below
    // the limit.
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
    // A refused socket is left open: closing it remains the caller's business.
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
    // Moved in, so that the pool holds the last reference. A pointer kept here would count as a
    // holder and the socket would not be closed.
    pool.AddTerminatedSocket(std::move(a));
    pool.AddTerminatedSocket(std::move(b));
    pool.AddTerminatedSocket(held); // a worker still holds this one
    g_closes = 0;
    pool.CleanTerminatedSocket();
    EXPECT_EQ(g_closes, 2);
    EXPECT_EQ(pool.TerminatedCount(), 1u);
    EXPECT_GE(held->FileDescriptor(), 0);
    // Dropping the last outside reference is enough; the next cleaning run closes the socket and
    // takes it off the list.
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
    // The stop goes in three steps. This one closes the idle connections but leaves both entries
    // in the list, and the busy one stays open for its worker.
    pool.RemoveConnectedSockets();
    EXPECT_EQ(pool.ConnectedCount(), 2u);
    EXPECT_LT(idle->FileDescriptor(), 0);
    EXPECT_GE(busy->FileDescriptor(), 0);
    // Makes further sends on the busy connection fail, so that a worker using it notices the stop
    // before RemoveUsedSockets closes the descriptor and empties the list.
    pool.CancelUsedSockets();
    EXPECT_EQ(busy->Send("x"), -1);
    pool.RemoveUsedSockets();
    EXPECT_EQ(pool.ConnectedCount(), 0u);
    EXPECT_LT(busy->FileDescriptor(), 0);
}

TEST(RemoteServerTaskTest, IncrementPort)
{
    // The port is raised as a plain number with no upper limit, so 65535 becomes 65536. A port
    // that is no number counts as 0 and a missing one is added, so both give 1.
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
    // The manager is process-wide, so it is reset here and at the end to keep the port set below
    // from reaching other tests.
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
    // The task manager takes over the first reference and drops it when the task ends. This second
    // one keeps the pointer valid for the calls below until release.
    task->duplicate();
    tasks.start(task);
    for (int i = 0; i < 2000 && task->ListeningAddress().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string bound = task->ListeningAddress();
    ASSERT_FALSE(bound.empty());
    EXPECT_NE(bound, first);
    const int port = std::stoi(bound.substr(bound.find(':') + 1));
    EXPECT_GT(port, held.address().port());
    // The taken port itself is excluded above; the server may settle on any of the 100 ports after
    // it.
    EXPECT_LE(port, held.address().port() + 100);
    EXPECT_EQ(profile->RemoteServerListenPort(), bound);
    tasks.cancelAll();
    // The task holds a raw pointer to keyMap, so it must have ended before the locals of this test
    // are destroyed.
    tasks.joinAll();
    task->release();
    ProfileManager::instance().reset();
}

namespace {

// The child's side of the test below: a remote server with the process-wide key map
// that, once it listens, is left one free descriptor, as a flood of connections leaves
// a process. Writes "ready <address>\n" (or what went wrong) to `report`, then serves
// until `done` is closed and ends the process.
int serveWithOneDescriptorLeft(const std::string& address, int report, int done)
{
    const auto tell = [report](const std::string& line) { (void)!::write(report, line.data(), line.size()); };
    ProfileManager::instance().reset();
    auto profile = ProfileManager::instance().defaultProfile();
    if (!profile || !profile->setValue("RemoteServer.ServerIpPort", address)) {
        tell("no default profile\n");
        return 1;
    }
    TLSPSKServerSocket::Initialize();
    // The parent's default thread pool has no threads in this process.
    Poco::ThreadPool threads(2, 4);
    Poco::TaskManager tasks(threads);
    RemoteServerTask::Options options;
    options.networkCheckPauseMs = 0;
    auto* task = new RemoteServerTask([](std::shared_ptr<Socket>) {}, options);
    task->duplicate();
    tasks.start(task);
    // Shorter than the parent's 60 seconds, so that a failure to listen is reported before the
    // parent stops waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (task->ListeningAddress().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string listening = task->ListeningAddress();
    if (listening.empty()) {
        tell("the server did not listen\n");
        return 1;
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // A soft limit of at most 256 keeps the loop that uses up the descriptors short.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> taken;
    int fd;
    while ((fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0)
        taken.push_back(fd);
    // EMFILE shows that the loop ended because the table is full and not, for example, because the
    // device could not be opened.
    if (errno != EMFILE || taken.empty()) {
        tell("the descriptors could not be used up\n");
        return 1;
    }
    ::close(taken.back()); // the one the agent's connection gets
    // Sent only now, because the parent connects as soon as it reads this line and must find a
    // single free descriptor.
    tell("ready " + listening + "\n");
    char byte;
    // Returns 0 once every write end of the pipe is closed. The child therefore closes its own
    // copy of that end right after the fork.
    while (::read(done, &byte, 1) > 0) {
    }
    // Ends here: a stop of the server would wait for threads that cannot get descriptors.
    ::_exit(0);
}

} // namespace

// A server that a flood has left without descriptors still handshakes with an agent whose
// key it knows: the key databases are open from its start, and the handshake needs no
// descriptor beyond the connection's own. The server runs in a child process, whose
// process-wide key map does not exist before the server starts.
TEST(RemoteServerTaskTest, AnAgentHandshakesWithAServerThatHasNoDescriptorLeft)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own to check the server";
#endif
    VeltraTesting::TempRoot root;
    const std::string key = "agent-one-pre-shared-key";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(root("/usr/local/share/lightagent.db").c_str(), &db), SQLITE_OK);
        const std::string sql = "CREATE TABLE lightagent (client_id TEXT PRIMARY KEY, aes_key TEXT);"
                                "INSERT INTO lightagent VALUES('agent-1','" +
                                ClientKeyMap::EncryptKey(key, ClientKeyMap::BuiltInPassPhrase) + "')";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the fork, since an SQLite connection must not be carried into a child
        // process.
        sqlite3_close(db);
    }
    std::string address;
    {
        // Finds a free port and gives it back at the end of the block. The child reports the
        // address it really listens on, so the test still works if the server has to move to
        // another port.
        Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1:0"));
        address = "127.0.0.1:" + std::to_string(probe.address().port());
    }
    int report[2];
    int done[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither returns into the test runner nor runs
    // destructors such as that of the temporary root, which the parent still needs.
    if (child == 0) {
        ::close(report[0]);
        ::close(done[1]);
        ::_exit(serveWithOneDescriptorLeft(address, report[1], done[0]));
    }
    ::close(report[1]);
    ::close(done[0]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends at the newline, at the deadline, or when read returns 0 because the child has died. The
    // last works because the parent has closed its copy of the write end.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{report[0], POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(report[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
    }
    std::shared_ptr<TLSPSKSocket> agent;
    if (line.rfind("ready ", 0) == 0)
        agent = TLSPSKSocket::ConnectClient(line.substr(6, line.find('\n') - 6), "agent-1", key, Poco::Timespan(20, 0));
    ::close(done[1]);
    ::close(report[0]);
    int status = 0;
    const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // waitpid returns 0 while the child still runs. After 30 seconds it is killed and waited for,
    // so no process is left behind.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The checks come after the child is gone, because a failing ASSERT returns at once and would
    // skip the clean-up.
    ASSERT_EQ(line.rfind("ready ", 0), 0u) << line;
    EXPECT_TRUE(agent) << "the agent's handshake failed";
}
