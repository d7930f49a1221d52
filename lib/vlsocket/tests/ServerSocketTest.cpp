/*
 * Tests the listening side of the sockets and the peer checks that rest on it, using real
 * Unix-domain sockets in temporary folders and TCP on the loopback address. Binding runs from a
 * table: each row first puts something at the path, then the return value and what lies there
 * afterwards are compared. The accepting tests need the order bind, listen, connect, accept, and
 * can run in one thread because the kernel completes a connection before it is accepted. The
 * identity tests mostly connect this process to itself; a forked child takes over where the peer
 * must belong to another user.
 */
#include "SocketTestUtil.h"
#include "testing/LogCapture.h"

#include "vlsocket/ServerSocket.h"
#include "vlsocket/Socket.h"
#include "vlsocket/SocketAuthenticator.h"

#include "testing/TempRoot.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/ServerSocket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using VeltraTesting::LogCapture;

namespace {

// A socket file as a crashed server leaves it: bound, then closed without unlinking.
void leaveStaleSocketFile(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is left out of the copy, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // It is bind that creates the file, and closing the descriptor does not remove it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

std::string fileType(const std::string& path)
{
    // lstat does not follow links, so a link is reported as such and not as the thing it points
    // to.
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return "none";
    if (S_ISSOCK(st.st_mode))
        return "socket";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISDIR(st.st_mode))
        return "folder";
    return "file";
}

void writeFile(const std::string& path, const std::string& content)
{
    // The temporary stream is closed at the end of the statement, so the content is there for the
    // next reader.
    std::ofstream(path) << content;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- Binding -------------------------------------------------------------------------

struct BindCase {
    const char* name;
    // Runs before Bind and gets both the folder and the path, because the link cases need a second
    // file next to the path.
    std::function<void(const VeltraTesting::TempDir&, const std::string& path)> prepare;
    int result;
    std::string typeAfter; // what lies at the path afterwards
};

class ServerSocketBind : public ::testing::TestWithParam<BindCase> {};

TEST_P(ServerSocketBind, ReplacesOnlyAStaleSocketFile)
{
    const BindCase& c = GetParam();
    VeltraTesting::TempDir dir;
    const std::string path = dir / "srv.sock";
    c.prepare(dir, path);
    // Written after the preparation, so in the "LinkToAFile" case the link dangles until this line
    // gives it a target. If Bind then worked through the link, the check of the content below
    // would notice.
    writeFile(dir / "data", "precious");

    VELTRA::ServerSocket server;
    EXPECT_EQ(server.Bind(path, true), c.result);
    EXPECT_EQ(fileType(path), c.typeAfter);
    EXPECT_EQ(readFile(dir / "data"), "precious");
    // A good return value alone does not prove a usable socket, so the rows that succeed also take
    // a client.
    if (c.result == 0) {
        ASSERT_EQ(server.Listen(4), 0);
        VELTRA::Socket client(path);
        EXPECT_TRUE(server.Accept());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerSocketBind,
    ::testing::Values(
        BindCase{"NothingThere", [](const auto&, const std::string&) {}, 0, "socket"},
        BindCase{"StaleSocketFile", [](const auto&, const std::string& p) { leaveStaleSocketFile(p); }, 0,
                 "socket"},
        BindCase{"RegularFile", [](const auto&, const std::string& p) { writeFile(p, "keep me"); }, -1, "file"},
        BindCase{"EmptyFolder", [](const auto&, const std::string& p) { Poco::File(p).createDirectory(); }, -1,
                 "folder"},
        BindCase{"LinkToAFile",
                 [](const auto& d, const std::string& p) { ASSERT_EQ(::symlink((d / "data").c_str(), p.c_str()), 0); },
                 -1, "link"},
        BindCase{"LinkToASocketFile",
                 [](const auto& d, const std::string& p) {
                     // The target is a stale socket file, which Bind would replace if it lay at
                     // the path itself. Reached through a link it must be refused, and the link
                     // must stay.
                     leaveStaleSocketFile(d / "other.sock");
                     ASSERT_EQ(::symlink((d / "other.sock").c_str(), p.c_str()), 0);
                 },
                 -1, "link"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServerSocketBindFolders, CreatesMissingParentFolders)
{
    VeltraTesting::TempDir dir;
    // Neither "run" nor "run/veltra" exists yet, so two levels have to be created.
    const std::string path = dir / "run/veltra/avsock";
    VELTRA::ServerSocket server;
    ASSERT_EQ(server.Bind(path, true), 0);
    EXPECT_EQ(fileType(path), "socket");
    EXPECT_EQ(server.Type(), 1);
    EXPECT_EQ(server.Address().toString(), path);
}

TEST(ServerSocketBindFolders, ParentThatCannotBeCreatedIsReported)
{
    LogCapture log("vlsocket.serversocket");
    VeltraTesting::TempDir dir;
    // A regular file where a folder is needed: "plain/sub" cannot be created below it, and the
    // file must survive the attempt.
    writeFile(dir / "plain", "x");
    VELTRA::ServerSocket server;
    EXPECT_EQ(server.Bind(dir / "plain/sub/s.sock", true), -1);
    EXPECT_TRUE(log.containsPart("failed to create socket file parent path"));
    EXPECT_EQ(readFile(dir / "plain"), "x");
}

TEST(ServerSocketBindFolders, RefusedCallsAreLogged)
{
    LogCapture log("vlsocket.serversocket");
    VeltraTesting::TempDir dir;
    writeFile(dir / "taken", "x");
    VELTRA::ServerSocket server;
    EXPECT_EQ(server.Bind(dir / "taken", true), -1);
    EXPECT_TRUE(log.containsPart("ServerSocket::Bind error with exception "));
    // Nothing bound: no descriptor to listen on or to give time-outs.
    EXPECT_EQ(server.Listen(4), -1);
    EXPECT_TRUE(log.containsPart("Failed to listen: "));
    // One call has to log both lines, so the send time-out is tried even though the receive
    // time-out has already failed.
    EXPECT_EQ(server.SetTimeouts(Poco::Timespan(1, 0)), -1);
    EXPECT_TRUE(log.containsPart("Error while setting receive timeouts: "));
    EXPECT_TRUE(log.containsPart("Error while setting send timeouts: "));
}

// --- Accepting -----------------------------------------------------------------------

TEST(ServerSocketAccept, SelectSeesPendingClientAndAcceptHandsOutAMessageSocket)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "a.sock";
    VELTRA::ServerSocket server;
    EXPECT_EQ(server.Type(), 2); // unbound: the IPv4 wildcard
    ASSERT_EQ(server.Bind(path, true), 0);
    ASSERT_EQ(server.Listen(8), 0);
    EXPECT_EQ(server.SetTimeouts(Poco::Timespan(10, 0)), 0);

    // With no client waiting this returns false; the same call after the connect below must return
    // true.
    EXPECT_FALSE(server.Select(50));
    VELTRA::Socket client(path);
    EXPECT_TRUE(server.Select(10000));
    auto accepted = server.Accept();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->Type(), 1);
    // The accepted socket reports the path the server is bound to, since the client's own end has
    // no name.
    EXPECT_EQ(accepted->Address().toString(), path);
    // The status does not tell whether the socket is connected: this one carries messages below
    // while it reports SOCKET_CLOSED.
    EXPECT_EQ(accepted->Status(), VELTRA::Socket::SOCKET_CLOSED);

    // The result counts the payload only, without the 4 header bytes.
    EXPECT_EQ(client.Send("ping"), 4);
    std::string in;
    EXPECT_EQ(accepted->Read(in), 4);
    EXPECT_EQ(in, "ping");
    EXPECT_EQ(accepted->Send("pong"), 4);
    // The string still holds "ping" from before, so this also shows that a plain read replaces the
    // content.
    EXPECT_EQ(client.Read(in), 4);
    EXPECT_EQ(in, "pong");
}

TEST(ServerSocketAccept, AcceptAfterCloseReturnsEmptyAndRecordsTheError)
{
    LogCapture log("vlsocket.serversocket");
    VeltraTesting::TempDir dir;
    const std::string path = dir / "closed.sock";
    VELTRA::ServerSocket server;
    ASSERT_EQ(server.Bind(path, true), 0);
    ASSERT_EQ(server.Listen(8), 0);
    server.Close();
    EXPECT_EQ(fileType(path), "socket"); // the file stays for the next Bind to replace
    // The failure comes back as an empty pointer, not as an exception, and the cause stays
    // available through LastErrno.
    EXPECT_FALSE(server.Accept());
    EXPECT_NE(server.LastErrno(), 0);
    EXPECT_TRUE(log.containsPart("Error while accepting"));

    // A new server object takes over the path with the first one's file still lying there.
    VELTRA::ServerSocket next;
    EXPECT_EQ(next.Bind(path, true), 0);
}

TEST(ServerSocketAccept, AddressConstructorBindsAndListensAtOnce)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "direct.sock";
    VELTRA::ServerSocket local(path);
    EXPECT_EQ(local.Type(), 1);
    VELTRA::Socket client(path);
    EXPECT_TRUE(local.Accept());

    // Port 0 lets the kernel pick a free port, so the test cannot collide with another listener.
    VELTRA::ServerSocket tcp("127.0.0.1:0");
    EXPECT_EQ(tcp.Type(), 2);
    // A constructor has no return value to report failure with, so it throws. The missing folder
    // is not created here, unlike in the Bind calls above.
    EXPECT_THROW(VELTRA::ServerSocket{dir / "missing/x.sock"}, Poco::Exception);
}

// --- Peer identity -------------------------------------------------------------------

struct Connection {
    // Declared first and so destroyed last: the folder outlives the sockets whose file lies in it.
    VeltraTesting::TempDir dir;
    VELTRA::ServerSocket server;
    std::shared_ptr<VELTRA::Socket> client;
    std::shared_ptr<VELTRA::Socket> accepted;

    // Uses EXPECT throughout because the fatal ASSERT macros of gtest return from the function and
    // cannot be used in a constructor.
    Connection()
    {
        const std::string path = dir / "id.sock";
        EXPECT_EQ(server.Bind(path, true), 0);
        EXPECT_EQ(server.Listen(8), 0);
        client = std::make_shared<VELTRA::Socket>(path);
        accepted = server.Accept();
        EXPECT_TRUE(accepted);
    }
};

TEST(SocketAuthenticator, IdentifiesThePeerProcess)
{
    Connection c;
    EXPECT_EQ(VELTRA::SocketAuthenticator::UserId(c.accepted), ::geteuid());
    EXPECT_EQ(VELTRA::SocketAuthenticator::ProcessId(c.accepted), ::getpid());
    // Seen from the client the peer is the server's end, which belongs to this same process, so
    // the ids are equal.
    EXPECT_EQ(VELTRA::SocketAuthenticator::UserId(c.client), ::geteuid());
    EXPECT_EQ(VELTRA::SocketAuthenticator::ProcessId(c.client), ::getpid());
}

TEST(SocketAuthenticator, ProcessNameIsTheExecutablePath)
{
    char self[4096] = {};
    // One byte is held back and the buffer starts zeroed, so the path is terminated although
    // readlink does not do it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(VELTRA::SocketAuthenticator::ProcessName(::getpid()), self);
    // Zero is turned away before any look into /proc.
    EXPECT_EQ(VELTRA::SocketAuthenticator::ProcessName(0), "");
    // The largest int lies above the highest pid Linux hands out, so there is no such link to
    // read.
    EXPECT_EQ(VELTRA::SocketAuthenticator::ProcessName(2147483647), "");
}

TEST(SocketAuthenticator, UnidentifiablePeersAreRefused)
{
    // Runs the call and compares the whole message, because the messages are what tells the
    // failures apart. A call that returns normally is reported as a failure too.
    auto expectMessage = [](const std::function<void()>& call, const std::string& message) {
        try {
            call();
            ADD_FAILURE() << "no exception, expected " << message;
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), message);
        }
    };
    LogCapture log("vlsocket.socketauthenticator");
    expectMessage([] { VELTRA::SocketAuthenticator::UserId(nullptr); }, "No UserID can be found");
    EXPECT_TRUE(log.containsPart("no socket provided to authenticate"));
    // The same missing socket that makes UserId throw gives a plain refusal here.
    EXPECT_FALSE(VELTRA::SocketAuthenticator::IsAuthorized(nullptr, {"/bin/sh"}));

    // A TCP peer has no kernel credentials: no placeholder id may pass for one.
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    auto tcp = std::make_shared<VELTRA::Socket>("127.0.0.1:" + std::to_string(listener.address().port()));
    // The accepted end is wrapped as well, so both directions of a TCP connection are checked in
    // the loop.
    auto tcpAccepted = std::make_shared<VELTRA::Socket>(listener.acceptConnection(), listener.address());
    for (const auto& s : {tcp, tcpAccepted}) {
        expectMessage([&] { VELTRA::SocketAuthenticator::UserId(s); }, "cannot retrieve uid");
        expectMessage([&] { VELTRA::SocketAuthenticator::ProcessId(s); }, "cannot retrieve pid");
        EXPECT_FALSE(VELTRA::SocketAuthenticator::IsAuthorized(s, {}));
    }

    // A closed socket has no peer either.
    Connection c;
    // Closed before anyone asked for the credentials. A socket that was asked earlier keeps its
    // answer beyond the close, so a query before this line would change the result.
    c.accepted->Close();
    expectMessage([&] { VELTRA::SocketAuthenticator::UserId(c.accepted); }, "cannot retrieve uid");
}

TEST(SocketAuthenticator, RootPeerIsAuthorizedWhateverTheList)
{
    // The peer is this process itself, so it has uid 0 only when the tests run as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    Connection c;
    EXPECT_TRUE(VELTRA::SocketAuthenticator::IsAuthorized(c.accepted, {}));
}

TEST(SocketAuthenticator, NonRootPeerNeedsAListedExecutable)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a peer under another user";
    VeltraTesting::TempDir dir;
    // The child gives up root before it connects, so it needs search permission on the folder here
    // and, further down, write permission on the socket file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir / "peer.sock";
    VELTRA::ServerSocket server;
    ASSERT_EQ(server.Bind(path, true), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    ASSERT_EQ(server.Listen(8), 0);

    constexpr uid_t Nobody = 65534;
    int gate[2];
    // Created before the fork so that both processes share it. The child blocks on the read end
    // and the parent lets it go by closing the write end.
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: connect as another user, then hold the connection
        // until the parent closes the gate.
        ::close(gate[1]);
        // The group has to change first: once the user id is no longer root, setgid would be
        // denied. The exit codes 2 and 3 tell the parent whether the change of user or the connect
        // went wrong.
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        char c;
        // Nothing is ever written to the pipe, so the read returns only when the last write end is
        // closed. That is why the child closed its own copy at the start.
        while (::read(gate[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(gate[0]);

    // The child is held at the gate from its connect on, so its /proc entry still exists when its
    // name is looked up below.
    ASSERT_TRUE(server.Select(10000));
    auto accepted = server.Accept();
    ASSERT_TRUE(accepted);
    // The child was forked without an exec and so runs the same executable, which makes this path
    // the one to list for it.
    const std::string self = VELTRA::SocketAuthenticator::ProcessName(::getpid());
    EXPECT_EQ(VELTRA::SocketAuthenticator::UserId(accepted), Nobody);
    EXPECT_EQ(VELTRA::SocketAuthenticator::ProcessId(accepted), child);
    // The first entry does not match and the second does, so the search has to go on past a
    // mismatch.
    EXPECT_TRUE(VELTRA::SocketAuthenticator::IsAuthorized(accepted, {"/usr/bin/true", self}));
    EXPECT_FALSE(VELTRA::SocketAuthenticator::IsAuthorized(accepted, {"/usr/bin/true"}));
    EXPECT_FALSE(VELTRA::SocketAuthenticator::IsAuthorized(accepted, {}));

    ::close(gate[1]);
    // Waiting for the child collects its exit code, and a zero shows that it connected and left by
    // way of the gate.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
