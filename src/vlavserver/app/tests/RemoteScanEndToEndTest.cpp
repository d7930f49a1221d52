// The real vlavserver as a remote scan server on loopback, with light-agent
// clients (and openssl as an outside peer) connecting over TLS with pre-shared keys.
#include "DemoRoot.h"
#include "ServerProcess.h"

#include "iobasescan/PMSerializer.h"
#include "iobasescan/ProtocolHandler.h"
#include "remotescankey/ClientKeyMap.h"
#include "testing/Eventually.h"
#include "testing/RemoteTestClient.h"
#include "testing/TempRoot.h"
#include "vlsocket/Socket.h"
#include "vlutil/SystemPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Poco/JSON/Parser.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <thread>
#include <utility>

#include <sys/stat.h>

using testing::HasSubstr;
using testing::StartsWith;
using VeltraTesting::RemoteTestClient;

namespace {

const std::string AgentKey = "agent-one-pre-shared-key";

std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class RemoteScanServer : public testing::Test {
protected:
    void SetUp() override
    {
        data = root("/data");
        std::filesystem::create_directories(data);
        std::ofstream(data + "/clean.txt") << "nothing to see here\n";
        std::ofstream(data + "/eicar.com") << VeltraTesting::EicarString();
        addKeys({{"agent-1", AgentKey}});
    }

    // Rows of the agent's key database below the test root, encrypted with `passPhrase`.
    void addKeys(const std::vector<std::pair<std::string, std::string>>& rows,
                 const std::string& passPhrase = VELTRA::ClientKeyMap::BuiltInPassPhrase)
    {
        const std::string folder = Veltra::SystemPath("/usr/local/share");
        std::filesystem::create_directories(folder);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder + "/lightagent.db").c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS lightagent (client_id TEXT PRIMARY KEY, aes_key TEXT)", nullptr,
                     nullptr, nullptr);
        for (const auto& [id, key] : rows) {
            const std::string sql = "INSERT OR REPLACE INTO lightagent VALUES('" + id + "','" +
                                    VELTRA::ClientKeyMap::EncryptKey(key, passPhrase) +
                                    "')";
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        sqlite3_close(db);
    }

    // The BD engine alone, so a clean remote result is complete and can be cached. With a
    // `launcher` (prlimit, say) the server is started through it.
    void start(const std::string& address, std::vector<std::string> launcher = {}, const std::string& settings = {})
    {
        const auto engines = VeltraDemo::BuiltEngines();
        VeltraDemo::PrepareRoot(root.path(), engines,
                                "ScanServerTypeName = RSS\nRemoteServer.ServerIpPort = " + address +
                                    "\nScanCacheClient.Type = 1\nEngineA.LibPath = " + engines.bdPlugin +
                                    "\nEngineB.LibPath =\n" + settings);
        // The time of the last signature update is part of every cache entry.
        std::ofstream(root("/var/lib/bdav/update.txt")) << "Update time: Tue Feb 21 16:26:44 2023\n";
        server = StartThrough(std::move(launcher), VLAVSERVER_PROGRAM, {}, root("/server.out"), root("/server.err"));
        const VeltraTesting::Deadline deadline(std::chrono::seconds(30));
        while (!deadline.Passed()) {
            remote = ask("remoteserveripport");
            if (!remote.empty() && remote != "(no connection)")
                return;
            ASSERT_TRUE(server->running()) << ReadFile(root("/server.err"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "the remote server did not start listening";
    }

    std::string ask(const std::string& request)
    {
        return AskOnce(Veltra::SystemPath("/var/run/veltra/avsock"), request);
    }

    // One member of one request type of the server's statistics, once it has reached
    // `expected` (bounded): a worker records a request after the client has its answer.
    long statistic(const std::string& type, const std::string& member, long expected)
    {
        const VeltraTesting::Deadline deadline(std::chrono::seconds(10));
        long value = statistic(type, member);
        while (value != expected && !deadline.Passed()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            value = statistic(type, member);
        }
        return value;
    }

    // One member of one request type of the server's statistics.
    long statistic(const std::string& type, const std::string& member)
    {
        const std::string json = ask("statistics");
        auto root = Poco::JSON::Parser().parse(json).extract<Poco::JSON::Object::Ptr>();
        if (!root->has(type))
            return 0;
        return root->getObject(type)->getValue<long>(member);
    }

    static std::string freeLoopbackAddress()
    {
        Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1:0"));
        return "127.0.0.1:" + std::to_string(probe.address().port());
    }

    int stop()
    {
        server->signal(SIGTERM);
        return server->wait();
    }

    // Connections to the remote server from another loopback address that never say a word.
    std::vector<Poco::Net::StreamSocket> silentConnections(int count, int firstHost = 2, int perHost = 30)
    {
        std::vector<Poco::Net::StreamSocket> sockets;
        for (int i = 0; i < count; ++i) {
            Poco::Net::StreamSocket socket(Poco::Net::SocketAddress::IPv4);
            socket.impl()->bind(Poco::Net::SocketAddress("127.0.0." + std::to_string(firstHost + i / perHost), 0));
            try {
                socket.connect(Poco::Net::SocketAddress(remote), Poco::Timespan(1, 0));
            } catch (const Poco::Exception&) {
                continue; // the backlog is full: the server holds enough of them
            }
            sockets.push_back(socket);
        }
        return sockets;
    }

    VeltraTesting::TempRoot root;
    std::string data;
    std::string remote;
    std::unique_ptr<ChildProcess> server;
};

} // namespace

TEST_F(RemoteScanServer, LightAgentScansCleanAndInfectedFilesAndRepeatsFromTheCache)
{
    start(freeLoopbackAddress());
    RemoteTestClient agent(remote, "agent-1", AgentKey);
    ASSERT_TRUE(agent.connected()) << ReadFile(root("/server.err"));

    const auto clean = agent.scan(data + "/clean.txt", 11);
    EXPECT_EQ(clean.state, 2);
    EXPECT_EQ(clean.result, "OK");
    EXPECT_NE(clean.contentHash, 0u);
    const auto infected = agent.scan(data + "/eicar.com", 12);
    EXPECT_EQ(infected.state, 2);
    EXPECT_THAT(infected.result, StartsWith("INFECTED"));
    EXPECT_THAT(infected.result, HasSubstr("EICAR"));
    EXPECT_EQ(statistic("RemoteScan", "CountFilesScanned", 2), 2);
    EXPECT_EQ(statistic("RemoteScan", "CountFilesInfected", 1), 1);
    EXPECT_EQ(statistic("RemoteScan", "CountRemoteCacheHit", 0), 0);

    // The repeat is settled by the chunk-hash check: no file content crosses.
    const auto repeat = agent.scan(data + "/clean.txt", 11, clean.contentHash);
    EXPECT_EQ(repeat.state, 2);
    EXPECT_EQ(repeat.result, "OK");
    EXPECT_EQ(statistic("RemoteScan", "CountRemoteCacheHit", 1), 1);
    EXPECT_EQ(statistic("ForceRemoteScan", "CountFilesScanned", 0), 0);

    // A file changed in place (same size, so the cache still holds its id) fails
    // the chunk-hash check and is scanned again, forced: never answered clean.
    const std::string same = data + "/same-size.txt";
    std::ofstream(same) << std::string(VeltraTesting::EicarString().size(), 'a');
    const auto before = agent.scan(same, 13);
    EXPECT_EQ(before.result, "OK");
    std::ofstream(same, std::ios::trunc) << VeltraTesting::EicarString();
    const auto changed = agent.scan(same, 13, before.contentHash);
    EXPECT_EQ(changed.state, 2);
    EXPECT_THAT(changed.result, StartsWith("INFECTED"));
    EXPECT_EQ(statistic("ForceRemoteScan", "CountFilesScanned", 1), 1);
    EXPECT_EQ(statistic("RemoteScan", "CountRemoteCacheHit", 2), 2);

    // Over TLS only the scans and the read-only information words are served.
    EXPECT_EQ(agent.ask("pid"), std::to_string(server->pid()));
    EXPECT_THAT(agent.ask("keylistchanged"), HasSubstr("Permission denied"));
    EXPECT_THAT(agent.ask("scan:" + data + "/eicar.com"), HasSubstr("Permission denied"));

    EXPECT_EQ(stop(), 0) << ReadFile(root("/server.err"));
}

TEST_F(RemoteScanServer, UnknownIdentityFailsAndKeyListChangedLetsANewAgentIn)
{
    start(freeLoopbackAddress());
    const VeltraTesting::Deadline reloadPause(std::chrono::seconds(3));
    EXPECT_FALSE(RemoteTestClient(remote, "stranger", "whatever").connected());
    EXPECT_FALSE(RemoteTestClient(remote, "agent-1", "a wrong key").connected());
    // The server goes on serving known agents.
    RemoteTestClient agent(remote, "agent-1", AgentKey);
    ASSERT_TRUE(agent.connected());
    EXPECT_EQ(agent.scan(data + "/clean.txt", 21).result, "OK");

    addKeys({{"late", "late-agent-key"}});
    // Strangers reload the key list at most once every few seconds, so without the
    // command the new agent stays unknown for a while.
    const bool soon = !reloadPause.Passed();
    const bool early = RemoteTestClient(remote, "late", "late-agent-key").connected();
    if (soon) {
        EXPECT_FALSE(early);
    }
    EXPECT_EQ(ask("keylistchanged"), "OK\n");
    RemoteTestClient late(remote, "late", "late-agent-key");
    ASSERT_TRUE(late.connected());
    EXPECT_THAT(late.scan(data + "/eicar.com", 22).result, StartsWith("INFECTED"));
    EXPECT_EQ(stop(), 0) << ReadFile(root("/server.err"));
}

// The key database's pass phrase is a secret: it stays out of the profile file every user
// may read. One still found there is used (with a warning) until root sets it, which
// writes it into the root-only key file; the server reads it from there from then on, and
// warns of the value left in the profile file.
TEST_F(RemoteScanServer, ThePassPhraseLivesInARootOnlyFile)
{
    const std::string former = "former pass phrase of vlav.ini";
    const std::string current = "current-pass-phrase";
    addKeys({{"agent-1", AgentKey}}, former);
    const std::string address = freeLoopbackAddress();
    start(address, {}, "RemoteServer.ClientKeyPassword = " + former + "\n");
    EXPECT_TRUE(RemoteTestClient(remote, "agent-1", AgentKey).connected());
    EXPECT_THAT(ReadFile(root("/server.err")), HasSubstr("The key-database pass phrase is read from the setting "
                                                        "RemoteServer.ClientKeyPassword of vlav.ini"));

    EXPECT_EQ(ask("set:RemoteServer.ClientKeyPassword=" + current),
              "OK\n(default) parameter changed: RemoteServer.ClientKeyPassword = ********\n");
    const std::string keyFile = root("/etc/veltra/remotescan.key");
    EXPECT_EQ(ReadFile(keyFile), current);
    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The keys the agent writes with the new pass phrase are read at once, and again after
    // a restart, from the key file alone.
    addKeys({{"agent-1", AgentKey}}, current);
    EXPECT_EQ(ask("keylistchanged"), "OK\n");
    EXPECT_TRUE(RemoteTestClient(remote, "agent-1", AgentKey).connected());
    ASSERT_EQ(stop(), 0);
    server = StartThrough({}, VLAVSERVER_PROGRAM, {}, root("/server.out"), root("/server2.err"));
    const VeltraTesting::Deadline deadline(std::chrono::seconds(30));
    while ((remote = ask("remoteserveripport")).empty() || remote == "(no connection)") {
        ASSERT_TRUE(server->running()) << ReadFile(root("/server2.err"));
        ASSERT_FALSE(deadline.Passed());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RemoteTestClient agent(remote, "agent-1", AgentKey);
    ASSERT_TRUE(agent.connected());
    EXPECT_EQ(agent.scan(data + "/clean.txt", 31).result, "OK");
    // The value still in vlav.ini is no longer used, and the log says to remove it.
    const std::string log = ReadFile(root("/server2.err"));
    EXPECT_THAT(log, testing::Not(HasSubstr("pass phrase is read from the setting")));
    EXPECT_THAT(log, HasSubstr("The setting RemoteServer.ClientKeyPassword of vlav.ini, which every user may read, "
                               "is no longer used"));
    EXPECT_EQ(stop(), 0);
}

// A light agent is held to the sizes a local user is: a word past its bound gets the
// invalid-request reply and the connection serves on; a frame announcing more than the
// largest word is refused at its length, before any of it is read, and the connection
// (whose stream cannot be followed any further) is closed.
TEST_F(RemoteScanServer, AnAgentsRequestsAreHeldToTheirBounds)
{
    const std::string invalid = "ERROR\nInvalid command:\n";
    start(freeLoopbackAddress());
    RemoteTestClient agent(remote, "agent-1", AgentKey);
    ASSERT_TRUE(agent.connected());
    EXPECT_EQ(agent.ask("ioscan:" + std::string(4097, 'r') + "|20|0|0|0|0|0|0"), invalid);
    EXPECT_EQ(agent.ask("fioscan:" + std::string(4097, 'r')), invalid);
    EXPECT_EQ(agent.ask("pid"), std::to_string(server->pid()));

    // The length of a frame of 32 MiB, and nothing of it.
    ASSERT_EQ(SSL_write(agent.socket()->Session(), "0033554432", 10), 10);
    std::string reply;
    EXPECT_GT(agent.socket()->Read(reply), 0);
    EXPECT_EQ(reply, invalid);
    EXPECT_LE(agent.socket()->Read(reply), 0) << "the connection is closed";

    RemoteTestClient next(remote, "agent-1", AgentKey);
    ASSERT_TRUE(next.connected());
    EXPECT_THAT(next.scan(data + "/eicar.com", 51).result, StartsWith("INFECTED"));
    EXPECT_EQ(stop(), 0) << ReadFile(root("/server.err"));
    EXPECT_THAT(ReadFile(root("/server.out")) + ReadFile(root("/server.err")),
                HasSubstr("Refused a request of the remote client"));
}

TEST_F(RemoteScanServer, TakenPortMovesTheServerToAFollowingPort)
{
    Poco::Net::ServerSocket held(Poco::Net::SocketAddress("127.0.0.1:0"));
    const unsigned short port = held.address().port();
    start("127.0.0.1:" + std::to_string(port));
    ASSERT_THAT(remote, StartsWith("127.0.0.1:"));
    const int bound = std::stoi(remote.substr(remote.find(':') + 1));
    EXPECT_GT(bound, port);
    EXPECT_LE(bound, port + 100);
    RemoteTestClient agent(remote, "agent-1", AgentKey);
    ASSERT_TRUE(agent.connected());
    EXPECT_EQ(agent.scan(data + "/clean.txt", 31).result, "OK");
    EXPECT_EQ(stop(), 0) << ReadFile(root("/server.err"));
}

TEST_F(RemoteScanServer, OpensslAsAnOutsidePeer)
{
    start(freeLoopbackAddress());
    struct Case {
        const char* name;
        std::string identity;
        std::string key;
        bool served;
    };
    const Case cases[] = {{"known key", "agent-1", AgentKey, true}, {"wrong key", "agent-1", "other key", false},
                          {"unknown identity", "nobody", AgentKey, false}};
    const std::string pid = std::to_string(server->pid());
    const std::string frame = std::string(10 - std::to_string(pid.size()).size(), '0') + std::to_string(pid.size()) + pid;
    const std::string request = root("/request.bin");
    std::ofstream(request, std::ios::binary) << "0000000003pid";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One framed request ("pid") from a file; the reply frame is printed. s_client keeps
        // the connection after the end of its input (-quiet), so it is ended here once the
        // reply has come; after a failed handshake it ends itself.
        const std::string out = root("/s_client.out");
        const std::string err = root("/s_client.err");
        ChildProcess client("/bin/sh",
                            {"-c", "exec openssl s_client -connect " + remote +
                                       " -tls1 -cipher 'PSK@SECLEVEL=0' -psk_identity " + c.identity + " -psk " +
                                       hex(c.key) + " -quiet < " + request},
                            out, err);
        const VeltraTesting::Deadline deadline(std::chrono::seconds(60));
        bool replied = false;
        while (!(replied = ReadFile(out).find(frame) != std::string::npos) && client.running() && !deadline.Passed())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Whatever came before it ended.
        replied = replied || ReadFile(out).find(frame) != std::string::npos;
        client.signal(SIGTERM);
        client.wait();
        EXPECT_EQ(replied, c.served) << ReadFile(out) << ReadFile(err);
    }
    // After the failures the server still serves.
    RemoteTestClient agent(remote, "agent-1", AgentKey);
    ASSERT_TRUE(agent.connected());
    EXPECT_EQ(agent.ask("pid"), std::to_string(server->pid()));
    EXPECT_EQ(stop(), 0) << ReadFile(root("/server.err"));
}

TEST_F(RemoteScanServer, AbortedAndBrokenDialoguesAreRecorded)
{
    start(freeLoopbackAddress());
    RemoteTestClient agent(remote, "agent-1", AgentKey);
    ASSERT_TRUE(agent.connected());
    auto connection = agent.socket();
    struct Case {
        const char* name;
        uint16_t subcommand;
        int64_t length;
        std::string body;
        const char* counter;
    };
    const Case cases[] = {
        {"client aborts", VELTRA_LACONSTS::LA_SUBCMD_CLOSE, 0, "", "CountFileReadError"},
        {"answer too short", VELTRA_LACONSTS::LA_SUBCMD_READ_RESP, 3, "abc", "CountConnectionError"},
    };
    for (const Case& c : cases) {
        VELTRA::ProtocolHandler protocol(connection, "", "");
        ASSERT_GT(connection->Send("ioscan:" + protocol.RequestID() + "|20|0|0|0|0|0|0"), 0) << c.name;
        std::string request;
        ASSERT_GT(connection->Read(request), 0) << c.name;
        VELTRA::PMSerializer::MsgHeader header;
        ASSERT_EQ(VELTRA::PMSerializer::DecodeString(request, header), 0) << c.name;
        EXPECT_EQ(header.subcommand, VELTRA_LACONSTS::LA_SUBCMD_READ) << c.name;
        VELTRA::PMSerializer::MsgHeader answer;
        answer.subcommand = c.subcommand;
        answer.length = c.length;
        std::memcpy(answer.requestId, header.requestId, sizeof(answer.requestId));
        ASSERT_GT(connection->Send(VELTRA::PMSerializer::EncodeStruct(answer) + c.body), 0) << c.name;
        // No result follows; the connection stays usable for the next request.
        EXPECT_EQ(agent.ask("pid"), std::to_string(server->pid())) << c.name;
        EXPECT_EQ(statistic("RemoteScan", c.counter, 1), 1) << c.name;
    }
    // The client of the broken dialogue is named by "remotescanfail".
    EXPECT_EQ(ask("remotescanfail"), "agent-1");
    EXPECT_EQ(agent.scan(data + "/eicar.com", 41).state, 2);
    EXPECT_EQ(stop(), 0) << ReadFile(root("/server.err"));
}

namespace {

// Connections that never start their handshake delay no keyed agent: handshakes run side
// by side and a silent connection is dropped at its first-byte deadline.
TEST_F(RemoteScanServer, SilentConnectionsDelayNoAgent)
{
    start(freeLoopbackAddress());
    auto silent = silentConnections(60);
    ASSERT_EQ(silent.size(), 60u);
    RemoteTestClient agent(remote, "agent-1", AgentKey, 5);
    ASSERT_TRUE(agent.connected()) << "the handshake waited for the silent connections";
    EXPECT_EQ(agent.scan(data + "/eicar.com", 51).state, 2);
    EXPECT_EQ(stop(), 0) << ReadFile(root("/server.err"));
}

// A peer that keeps `count` connections from `source` open without a word, opening a new
// one whenever the server drops one, until it is destroyed.
class SilentFlood {
public:
    SilentFlood(std::string server, std::string source, int count)
        : m_server(std::move(server)), m_source(std::move(source)), m_count(count), m_thread([this] { run(); })
    {
    }
    ~SilentFlood()
    {
        m_stop = true;
        m_thread.join();
    }
    int reopened() const { return m_reopened; }
    int open() const { return m_open; }

private:
    bool connect(Poco::Net::StreamSocket& socket)
    {
        socket = Poco::Net::StreamSocket(Poco::Net::SocketAddress::IPv4);
        socket.impl()->bind(Poco::Net::SocketAddress(m_source, 0));
        try {
            socket.connect(Poco::Net::SocketAddress(m_server), Poco::Timespan(1, 0));
            return true;
        } catch (const Poco::Exception&) {
            return false;
        }
    }
    void run()
    {
        std::vector<Poco::Net::StreamSocket> sockets(static_cast<std::size_t>(m_count));
        std::vector<bool> up(sockets.size(), false);
        while (!m_stop) {
            int open = 0;
            for (std::size_t i = 0; i < sockets.size() && !m_stop; ++i) {
                if (up[i]) {
                    // Readable means the server closed it (the flood never gets a byte).
                    bool closed = false;
                    try {
                        closed = sockets[i].poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ |
                                                                        Poco::Net::Socket::SELECT_ERROR);
                    } catch (const Poco::Exception&) {
                        closed = true;
                    }
                    if (closed) {
                        sockets[i].close();
                        up[i] = false;
                        ++m_reopened;
                    }
                }
                if (!up[i])
                    up[i] = connect(sockets[i]);
                open += up[i] ? 1 : 0;
            }
            m_open = open;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const std::string m_server;
    const std::string m_source;
    const int m_count;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_reopened{0};
    std::atomic<int> m_open{0};
    std::thread m_thread;
};

// A peer flooding the remote server with silent connections, each reopened when dropped,
// locks no keyed agent out: not from another address, and not from its own (agents behind
// one NAT address share its handshake budget), where a newcomer takes the place of the
// flood's oldest silent connection.
TEST_F(RemoteScanServer, ASilentFloodLocksNoAgentOut)
{
    start(freeLoopbackAddress());
    const struct {
        const char* label;
        const char* floodFrom;
    } cases[] = {{"flood from another address", "127.0.0.2"}, {"flood from the agent's address", "127.0.0.1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SilentFlood flood(remote, c.floodFrom, 60);
        ASSERT_TRUE(VeltraTesting::Eventually([&] { return flood.reopened() > 60; }, std::chrono::minutes(1)))
            << "the flood did not get going";
        for (int attempt = 0; attempt < 5; ++attempt) {
            RemoteTestClient agent(remote, "agent-1", AgentKey, 10);
            ASSERT_TRUE(agent.connected()) << "attempt " << attempt << " (" << flood.open() << " flood connections)";
            EXPECT_EQ(agent.ask("pid"), std::to_string(server->pid())) << "attempt " << attempt;
        }
    }
    EXPECT_EQ(stop(), 0) << ReadFile(root("/server.err")).substr(0, 4000);
}

// Under a low descriptor limit a flood of silent connections makes the server pause
// accepting, not end: it serves again once they are gone, and it says so in a few log
// lines, not one per attempt.
TEST_F(RemoteScanServer, AFloodUnderALowDescriptorLimitPausesTheServer)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own to check the server";
#endif
    start(freeLoopbackAddress(), {"/usr/bin/prlimit", "--nofile=64:64"});
    {
        auto silent = silentConnections(200);
        EXPECT_FALSE(silent.empty());
        ASSERT_TRUE(server->running()) << ReadFile(root("/server.err")).substr(0, 4000);
        EXPECT_EQ(ask("pid"), std::to_string(server->pid())) << "local clients are served meanwhile";
    }
    RemoteTestClient agent(remote, "agent-1", AgentKey, 10);
    ASSERT_TRUE(agent.connected()) << ReadFile(root("/server.err")).substr(0, 8000);
    EXPECT_EQ(agent.scan(data + "/eicar.com", 61).state, 2);
    EXPECT_TRUE(server->running());
    EXPECT_EQ(stop(), 0);
    const std::string log = ReadFile(root("/server.err"));
    EXPECT_EQ(log.find("terminating process"), std::string::npos);
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 200) << "log lines";
}

// An engine stop or restart (the update tool restarts the engine after every update) lets
// a remote scan whose client keeps answering run to its end and send its result, however
// slow the client: the stop waits for it.
TEST_F(RemoteScanServer, AnEngineStopLetsARemoteScanWhoseClientAnswersFinish)
{
    start(freeLoopbackAddress());
    // Eight blocks the engine asks for one by one; the detection only in the last.
    const std::string file = data + "/eight-blocks.bin";
    std::ofstream(file, std::ios::binary) << std::string(7 * 4096, 'a') << VeltraTesting::EicarString();
    struct Case {
        std::string stop;
        std::string stopped;
        std::string start; // empty: the stop starts the engine again itself
    } cases[] = {
        {"stop:EngineA", "OK\nEngine(s) unloaded.\n", "start:EngineA"},
        {"restart", "OK\nEngine(s) reloaded and initialized.\n", ""},
    };
    unsigned fileId = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        RemoteTestClient agent(remote, "agent-1", AgentKey);
        ASSERT_TRUE(agent.connected());
        std::promise<void> reading;
        bool first = true;
        auto scan = std::async(std::launch::async, [&] {
            return agent.scan(file, ++fileId, 0, [&](int64_t) {
                if (std::exchange(first, false))
                    reading.set_value();
                // A slow client that answers each read: the scan lasts well beyond the
                // second a stop used to let a remote scan run on.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            });
        });
        ASSERT_EQ(reading.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(ask(c.stop), c.stopped);
        const auto outcome = scan.get();
        EXPECT_EQ(outcome.state, 2);
        EXPECT_THAT(outcome.result, StartsWith("INFECTED"));
        if (!c.start.empty()) {
            EXPECT_EQ(ask(c.start), "OK\nEngine(s) loaded and initialized.\n");
        }
        EXPECT_EQ(agent.scan(data + "/eicar.com", 79).state, 2) << "served again";
    }
    EXPECT_EQ(statistic("RemoteScan", "CountConnectionError", 0), 0);
    EXPECT_EQ(stop(), 0) << ReadFile(root("/server.err"));
}

} // namespace
