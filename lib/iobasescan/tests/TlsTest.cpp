#include "iobasescan/TLSPSKServerSocket.h"

#include "remotescankey/ClientKeyMap.h"
#include "testing/TempRoot.h"

#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using namespace VELTRA;

namespace {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void writeKeys(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rows)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS lightagent (client_id TEXT PRIMARY KEY, aes_key TEXT)", nullptr,
                 nullptr, nullptr);
    for (const auto& [id, key] : rows) {
        const std::string sql = "INSERT OR REPLACE INTO lightagent VALUES('" + id + "','" +
                                ClientKeyMap::EncryptKey(key, ClientKeyMap::BuiltInPassPhrase) + "')";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close(db);
}

// A listening TLS-PSK server on a free loopback port with its own key map and pool.
class TlsServer {
public:
    explicit TlsServer(std::chrono::milliseconds handshake = std::chrono::milliseconds(2000),
                       std::chrono::milliseconds unknownReload = std::chrono::milliseconds(0),
                       std::chrono::milliseconds firstByte = std::chrono::milliseconds(2000),
                       std::size_t maxPerAddress = TLSPSKServerSocket::MaxPendingPerAddress)
        : db(dir / "lightagent.db")
    {
        TLSPSKServerSocket::Initialize();
        writeKeys(db, {{"client-1", "secret-key-1"}});
        keys = std::make_unique<ClientKeyMap>(dir.path(), ClientKeyMap::BuiltInPassPhrase, unknownReload);
        TLSPSKServerSocket::Options options;
        options.keys = keys.get();
        options.handshakeTimeout = Poco::Timespan(handshake.count() * 1000);
        options.firstByteTimeout = Poco::Timespan(firstByte.count() * 1000);
        options.maxPendingPerAddress = maxPerAddress;
        options.connectionTimeout = Poco::Timespan(5, 0);
        server = std::make_unique<TLSPSKServerSocket>(options);
        server->SocketPool(&pool);
        EXPECT_EQ(server->Bind("127.0.0.1:0", Poco::Net::AddressFamily::IPv4, true), 0);
        EXPECT_EQ(server->Listen(16), 0);
        address = server->BoundAddress();
        acceptor = std::thread([this] {
            while (running) {
                if (server->Select(10))
                    server->AsyncAccept();
            }
        });
    }
    ~TlsServer() { stop(); }
    void stop()
    {
        running = false;
        if (acceptor.joinable())
            acceptor.join();
        server.reset();
    }
    std::shared_ptr<TLSPSKSocket> connect(const std::string& id, const std::string& key)
    {
        return TLSPSKSocket::ConnectClient(address, id, key, Poco::Timespan(5, 0));
    }
    // The server side of the next connection with a waiting request.
    std::shared_ptr<Socket> nextReady()
    {
        std::vector<std::shared_ptr<Socket>> ready;
        waitFor([&] { return pool.Poll(ready) > 0; });
        return ready.empty() ? nullptr : ready.front();
    }

    VeltraTesting::TempDir dir;
    std::string db;
    std::unique_ptr<ClientKeyMap> keys;
    SocketPool pool;
    std::unique_ptr<TLSPSKServerSocket> server;
    std::string address;
    std::atomic<bool> running{true};
    std::thread acceptor;
};

int rawWrite(TLSPSKSocket& socket, const std::string& bytes)
{
    return SSL_write(socket.Session(), bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

TEST(TlsTest, KnownIdentityHandshakesAndFramesTravel)
{
    TlsServer s;
    auto client = s.connect("client-1", "secret-key-1");
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitFor([&] { return s.pool.ConnectedCount() == 1; }));

    ASSERT_EQ(client->Send("hello"), 15);
    auto peer = s.nextReady();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->Type(), 3);
    EXPECT_EQ(peer->Status(), Socket::SOCKET_IN_USE);
    EXPECT_EQ(peer->GetId(), "client-1");
    std::string raw;
    EXPECT_EQ(std::static_pointer_cast<TLSPSKSocket>(peer)->ReadNBytes(raw, 15), 15);
    EXPECT_EQ(raw, "0000000005hello");

    // A long payload arrives whole although the next frame is already waiting.
    std::string big(25000, 'b');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    ASSERT_GT(client->Send(big), 0);
    ASSERT_GT(client->Send("next"), 0);
    std::string out;
    EXPECT_EQ(peer->Read(out), 25000);
    EXPECT_EQ(out, big);
    EXPECT_EQ(peer->Read(out), 4);
    EXPECT_EQ(out, "next");

    // An empty frame is ten zero digits and reads as 0 with nothing.
    EXPECT_EQ(peer->Send(""), 10);
    out = "stale";
    EXPECT_EQ(client->Read(out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(peer->Send(big), 25010);
    EXPECT_EQ(client->Read(out), 25000);

    // The client closes TLS properly: the server's read gives 0 and marks it closed.
    client->Close();
    EXPECT_EQ(peer->Read(out), 0);
    EXPECT_EQ(peer->Status(), Socket::SOCKET_CLOSED);
    EXPECT_EQ(s.server->GetId(), "");
    EXPECT_EQ(s.server->Type(), 3);
}

// A closed client's session still holds its bare descriptor number, which the process may
// hand to the next connection it opens or accepts at once. The destructor's TLS shutdown
// must not reach that connection: it would read its first bytes away (a test's HTTPS
// stand-in server then waited in vain for the ClientHello of an agent's request).
TEST(TlsTest, AClosedClientLeavesItsFormerDescriptorToItsNextOwner)
{
    TlsServer s;
    auto client = s.connect("client-1", "secret-key-1");
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitFor([&] { return s.pool.ConnectedCount() == 1; }));
    const int number = client->FileDescriptor();
    ASSERT_GE(number, 0);
    // Nobody answers the close notification on the server side: the client's shutdown
    // stays unfinished, as it does under load.
    client->Close();

    // The number now belongs to a new connection with data waiting on it.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    if (pair[0] != number) {
        ASSERT_EQ(::dup2(pair[0], number), number);
        ::close(pair[0]);
    }
    const std::string waiting("\x16\x03\x01\x00\x05hello", 10); // looks like a TLS record
    ASSERT_EQ(::write(pair[1], waiting.data(), waiting.size()), static_cast<ssize_t>(waiting.size()));

    client.reset();

    char buffer[64];
    EXPECT_EQ(::recv(number, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT), static_cast<ssize_t>(waiting.size()));
    EXPECT_EQ(::recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT), -1); // nothing was written into it
    ::close(number);
    ::close(pair[1]);
}

// A read tries again after each receive time-out. Once it has waited a whole time-out
// without a byte, the client counts as silent (a stop of the engines then cuts its scan
// off); bytes coming end the silence, and no read waiting is no silence.
TEST(TlsTest, AReadThatWaitedAWholeReceiveTimeOutTellsTheClientIsSilent)
{
    TlsServer s;
    auto client = s.connect("client-1", "secret-key-1");
    ASSERT_TRUE(client);
    ASSERT_GT(client->Send("first"), 0);
    auto peer = s.nextReady();
    ASSERT_TRUE(peer);
    std::string out;
    ASSERT_EQ(peer->Read(out), 5);
    const auto timeout = std::chrono::seconds(1);
    peer->SetTimeouts(Poco::Timespan(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count()));
    EXPECT_FALSE(peer->PeerSilent()) << "no read waits";

    const auto began = std::chrono::steady_clock::now();
    auto reading = std::async(std::launch::async, [&] { return peer->Read(out); });
    ASSERT_TRUE(waitFor([&] { return peer->PeerSilent(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - began, timeout);
    ASSERT_GT(client->Send("second"), 0);
    EXPECT_EQ(reading.get(), 6);
    EXPECT_EQ(out, "second");
    EXPECT_FALSE(peer->PeerSilent());
}

TEST(TlsTest, BadLengthFieldsAreRefused)
{
    struct Case {
        const char* name;
        std::string frame;
        bool closes;
    };
    const Case cases[] = {
        {"over the limit", "0104857601", true},
        {"far over the limit", "9999999999", true},
        {"letters", "00000000ab", false},
        {"sign", "-000000001", false},
    };
    TlsServer s;
    for (const Case& c : cases) {
        auto client = s.connect("client-1", "secret-key-1");
        ASSERT_TRUE(client) << c.name;
        ASSERT_EQ(rawWrite(*client, c.frame), 10) << c.name;
        auto peer = s.nextReady();
        ASSERT_TRUE(peer) << c.name;
        std::string out;
        EXPECT_EQ(peer->Read(out), -1) << c.name;
        EXPECT_EQ(peer->Status() == Socket::SOCKET_CLOSED, c.closes) << c.name;
        peer->SetStatus(Socket::SOCKET_CLOSED);
    }
    // Exactly the limit is still a valid announcement (the payload would follow).
    auto client = s.connect("client-1", "secret-key-1");
    ASSERT_TRUE(client);
    ASSERT_EQ(rawWrite(*client, "0000000003abc"), 13);
    auto peer = s.nextReady();
    std::string out;
    EXPECT_EQ(peer->Read(out), 3);
    EXPECT_EQ(out, "abc");
}

TEST(TlsTest, UnknownIdentityFailsAndReloadsAtMostOncePerInterval)
{
    TlsServer s(std::chrono::milliseconds(2000), std::chrono::hours(1));
    EXPECT_FALSE(s.connect("stranger", "stranger-key"));
    ASSERT_TRUE(waitFor([&] { return s.pool.TerminatedCount() == 1; }));
    EXPECT_EQ(s.pool.ConnectedCount(), 0u);
    EXPECT_FALSE(s.connect("client-1", "wrong-key"));

    // Added after the one reload of the interval: not seen until the key list is
    // reloaded on request.
    writeKeys(s.db, {{"late", "late-key"}});
    EXPECT_FALSE(s.connect("late", "late-key"));
    EXPECT_TRUE(s.keys->Update());
    auto client = s.connect("late", "late-key");
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitFor([&] { return s.pool.ConnectedCount() == 1; }));
    // The server went on serving the known client meanwhile.
    EXPECT_TRUE(s.connect("client-1", "secret-key-1"));
}

TEST(TlsTest, UnknownIdentityReloadLetsANewClientInOnItsNextConnection)
{
    TlsServer s;
    writeKeys(s.db, {{"new", "new-key"}});
    // The map loaded before the key was added: the first attempt fails and
    // reloads, the next one gets in without any command to the server.
    EXPECT_FALSE(s.connect("new", "new-key"));
    EXPECT_TRUE(s.connect("new", "new-key"));
}

// Handshakes do not wait for each other: a keyed client gets through at once however many
// silent connections are open, and the silent ones are dropped at the first-byte deadline.
TEST(TlsTest, SilentClientsDelayNoOtherClient)
{
    // The first-byte deadline leaves a busy machine time to accept all 30 before the first
    // of them is dropped.
    TlsServer s(std::chrono::milliseconds(60000), std::chrono::milliseconds(0), std::chrono::milliseconds(6000));
    std::vector<Poco::Net::StreamSocket> silent(30);
    for (auto& socket : silent)
        socket.connect(Poco::Net::SocketAddress(s.address));
    ASSERT_TRUE(waitFor([&] { return s.server->HandshakesRunning() == 30; }));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(s.connect("client-1", "secret-key-1"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_TRUE(waitFor([&] { return s.pool.TerminatedCount() == 30; }, std::chrono::seconds(30)));
    EXPECT_EQ(s.server->HandshakesRunning(), 0);
}

// Whether the server has closed `socket` (an end of stream within a short look).
bool closedByServer(Poco::Net::StreamSocket& socket)
{
    socket.setReceiveTimeout(Poco::Timespan(0, 200000));
    char byte;
    try {
        return socket.receiveBytes(&byte, 1) == 0;
    } catch (const Poco::TimeoutException&) {
        return false;
    } catch (const Poco::Exception&) {
        return true; // reset
    }
}

// Beyond the share of handshakes in progress from one address, each new connection takes
// the place of the oldest one that has not said a word: the newest stay.
TEST(TlsTest, HandshakesInProgressAreBoundedPerAddress)
{
    TlsServer s(std::chrono::milliseconds(60000), std::chrono::milliseconds(0), std::chrono::milliseconds(60000), 4);
    std::vector<Poco::Net::StreamSocket> silent(10);
    // Taken up in the order they connect (the listening queue keeps it).
    for (auto& socket : silent)
        socket.connect(Poco::Net::SocketAddress(s.address));
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(waitFor([&] { return closedByServer(silent[i]); })) << "connection " << i;
    for (std::size_t i = 6; i < silent.size(); ++i)
        EXPECT_FALSE(closedByServer(silent[i])) << "connection " << i;
    EXPECT_EQ(s.server->HandshakesRunning(), 4);
}

// A keyed client behind the same address as a peer holding the address's whole share with
// silent connections still gets in; when every handshake of the address has spoken, a
// newcomer is refused instead and the others go on.
TEST(TlsTest, AFullShareMakesRoomOnlyByDroppingASilentHandshake)
{
    TlsServer s(std::chrono::milliseconds(60000), std::chrono::milliseconds(0), std::chrono::milliseconds(60000), 4);
    std::vector<Poco::Net::StreamSocket> silent(4);
    for (auto& socket : silent)
        socket.connect(Poco::Net::SocketAddress(s.address));
    ASSERT_TRUE(waitFor([&] { return s.server->HandshakesRunning() == 4; }));
    EXPECT_TRUE(s.connect("client-1", "secret-key-1"));
    int dropped = 0;
    for (auto& socket : silent)
        dropped += closedByServer(socket) ? 1 : 0;
    EXPECT_EQ(dropped, 1);

    // Connections that have begun their handshake (the first byte of a TLS record).
    for (auto& socket : silent)
        socket.close();
    ASSERT_TRUE(waitFor([&] { return s.server->HandshakesRunning() == 0; }));
    std::vector<Poco::Net::StreamSocket> speaking(4);
    for (auto& socket : speaking) {
        socket.connect(Poco::Net::SocketAddress(s.address));
        socket.sendBytes("\x16", 1);
    }
    ASSERT_TRUE(waitFor([&] { return s.server->HandshakesRunning() == 4; }));
    Poco::Net::StreamSocket late(Poco::Net::SocketAddress(s.address));
    ASSERT_TRUE(waitFor([&] { return closedByServer(late); }));
    for (auto& socket : speaking)
        EXPECT_FALSE(closedByServer(socket));
    EXPECT_EQ(s.server->HandshakesRunning(), 4);
}

TEST(TlsTest, ServerDestroyedWhileHandshakesRun)
{
    TlsServer s(std::chrono::milliseconds(60000));
    std::vector<Poco::Net::StreamSocket> silent(3);
    for (auto& socket : silent)
        socket.connect(Poco::Net::SocketAddress(s.address));
    ASSERT_TRUE(waitFor([&] { return s.server->HandshakesRunning() == 3; }));
    const auto started = std::chrono::steady_clock::now();
    s.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(s.pool.TerminatedCount(), 3u);
}
