// The reader of the command socket's requests, driven by clients that send their bytes
// in every shape: whole, one by one, cut short, too large or not at all.
#include "vlavclientd/RequestReader.h"

#include "testing/TempRoot.h"
#include "testing/UserProcess.h"
#include "vlsocket/ServerSocket.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using VELTRA::Socket;
using Outcome = RequestReader::Outcome;

namespace {

// A frame is a four-byte length in network byte order, then the body. The announced length may
// differ from the body's, which is how a message cut short is made: Frame("A\n01", 8) announces
// eight bytes and carries four.
std::string Frame(const std::string& body, std::uint32_t announced)
{
    const std::uint32_t length = htonl(announced);
    return std::string(reinterpret_cast<const char*>(&length), 4) + body;
}

std::string Frame(const std::string& body) { return Frame(body, static_cast<std::uint32_t>(body.size())); }

struct ReadCase {
    const char* name;
    std::string bytes;
    bool oneByOne;  // each byte on its own
    bool close;     // the client closes after sending
    Outcome outcome;
    // The whole request when it is complete; only the word when the payload is over that word's
    // bound; the bytes searched for a word when none was found; otherwise empty.
    std::string request;
    long length;    // of a broken request
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class RequestReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.Bind(path, true), 0);
        ASSERT_EQ(server.Listen(8), 0);
    }

    // Words "A\n" (payload up to 10 bytes), "B\n" (none) and "U\n" (10 bytes from root,
    // 1 from another user); anything else is no word.
    static std::optional<std::size_t> Bound(const std::string& word, std::optional<uid_t> peer)
    {
        if (word == "A\n")
            return 10;
        if (word == "B\n")
            return 0;
        // A peer whose uid is not known is bounded like an ordinary user.
        if (word == "U\n")
            return peer && *peer == 0 ? 10 : 1;
        return std::nullopt;
    }

    // Runs `count` connections of user 65534 to the reader's socket, each sending
    // `request`; each is kept until the reader's side has closed it. Returns once the
    // child is about to connect.
    std::unique_ptr<VeltraTesting::UserProcess> asUser(int count, const std::string& request)
    {
        ::chmod(path.c_str(), 0777);
        // The other user needs search permission on each folder above the socket. The loop goes up
        // from the socket's own folder and opens the temporary root itself last, when the path is
        // down to its length.
        for (std::string folder = path; folder.size() > root.path().size();) {
            folder = folder.substr(0, folder.rfind('/'));
            ::chmod(folder.c_str(), 0755);
        }
        // The child reports ready before it connects, so the caller must still wait for each
        // connection, which the blocking Accept does.
        return std::make_unique<VeltraTesting::UserProcess>(65534, [this, count, request](const auto& ready) {
            ready();
            std::vector<int> connections;
            for (int i = 0; i < count; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
                if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
                    return 1;
                (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                connections.push_back(fd);
            }
            // Reading until the other side closes keeps the child alive: its exit would close all
            // its connections at once, perhaps before the reader has looked at them.
            for (int fd : connections) {
                char byte = 0;
                while (::recv(fd, &byte, 1, 0) > 0) {
                }
                ::close(fd);
            }
            return 0;
        });
    }

    // The receiver of the reader's results. The socket is not kept, so this side's reference ends
    // with the call, but the result is, together with its hold. A test decides when a request
    // stops counting by resetting that hold.
    void Done(std::shared_ptr<Socket>, RequestReader::Result result)
    {
        std::lock_guard<std::mutex> lock(mutex);
        results.push_back(std::move(result));
        arrived.notify_all();
    }

    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before waiting, so a result that came in earlier is not missed.
        // After 20 seconds without enough results this returns false and the test fails instead of
        // hanging.
        return arrived.wait_for(lock, std::chrono::seconds(20), [&] { return results.size() >= count; });
    }

    VeltraTesting::TempRoot root;
    std::string path = root("/var/run/veltra/reader.sock");
    VELTRA::ServerSocket server;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<RequestReader::Result> results;
};

class RequestReaderShapes : public RequestReaderTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(RequestReaderShapes, ReportsEachConnectionOnce)
{
    const ReadCase& c = GetParam();
    // The limit of 300 ms is what ends the "silent" and "cutShort" cases. The others must be
    // decided by their bytes or by the client's closing.
    RequestReader reader(Poco::Timespan(0, 300 * 1000), &Bound,
                         [this](std::shared_ptr<Socket> s, RequestReader::Result r) { Done(std::move(s), std::move(r)); });
    Socket client;
    ASSERT_EQ(client.Connect(path), 0);
    reader.Add(server.Accept());
    if (c.oneByOne) {
        // "oneByteAtATime" sends eight bytes, four of header and four of body, so the pauses add
        // up to far less than the limit unless the machine stalls.
        for (char byte : c.bytes) {
            ASSERT_EQ(::send(client.FileDescriptor(), &byte, 1, MSG_NOSIGNAL), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // separate arrivals
        }
    } else if (!c.bytes.empty()) {
        // A request over its bound is dropped before the rest is read: the send may fail.
        (void)::send(client.FileDescriptor(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
    }
    // Closing is what tells a broken request from one that timed out: with the connection left
    // open, the same missing bytes could still come.
    if (c.close)
        client.Close();
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(results[0].outcome, c.outcome);
    EXPECT_EQ(results[0].request, c.request);
    if (c.outcome == Outcome::Broken) {
        EXPECT_EQ(results[0].length, c.length);
    }
    EXPECT_EQ(results[0].peer, std::optional<uid_t>(::getuid()));
    reader.Stop();
    // Stop has ended the reader by now, so a second report of the same connection would show here.
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(reader.Pending(), 0u);
}

// The cases sit on both sides of each bound. "A\n" allows 10 payload bytes: "whole" has exactly
// 10, "payloadOverItsWordsBound" has 11 and announces 13 with the word. "overEveryBound" is
// refused on its announced length alone, as no body follows. A broken request has length -1 when
// the header never came whole or announced nothing, and 0 when the connection closed after a
// header that announced more than was sent.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RequestReaderShapes,
    ::testing::Values(
        ReadCase{"whole", Frame("A\n0123456789"), false, false, Outcome::Complete, "A\n0123456789", 0},
        ReadCase{"oneByteAtATime", Frame("A\nxy"), true, false, Outcome::Complete, "A\nxy", 0},
        ReadCase{"wordOnly", Frame("B\n"), false, false, Outcome::Complete, "B\n", 0},
        ReadCase{"closedBeforeHeader", std::string("\0\0", 2), false, true, Outcome::Broken, "", -1},
        ReadCase{"emptyMessage", Frame(""), false, false, Outcome::Broken, "", -1},
        ReadCase{"closedAfterHeader", Frame("", 5), false, true, Outcome::Broken, "", 0},
        ReadCase{"closedInThePayload", Frame("A\n01", 8), false, true, Outcome::Broken, "", 0},
        ReadCase{"payloadOverItsWordsBound", Frame("A\n01234567890", 13), false, false, Outcome::TooLarge, "A\n", 0},
        ReadCase{"oneByteOverForAWordWithout", Frame("B\nx"), false, false, Outcome::TooLarge, "B\n", 0},
        ReadCase{"overEveryBound", Frame("", Socket::MaxMessageSize + 1), false, false, Outcome::TooLarge, "", 0},
        ReadCase{"unknownWord", Frame("C\n"), false, false, Outcome::NotACommand, "C\n", 0},
        ReadCase{"noLineFeed", Frame("AB"), false, false, Outcome::NotACommand, "AB", 0},
        ReadCase{"noLineFeedWithinAWord", Frame(std::string(40, 'A')), false, false, Outcome::NotACommand,
                 std::string(RequestReader::MaxWordBytes, 'A'), 0},
        ReadCase{"silent", "", false, false, Outcome::TimedOut, "", 0},
        ReadCase{"cutShort", Frame("A\n0", 6), false, false, Outcome::TimedOut, "", 0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(RequestReaderTest, StopFinishesTheRequestsThatArriveWithinTheGraceAndDropsTheRest)
{
    // With an hour as the limit, only the grace, the last argument, can end the silent connection
    // within the test.
    RequestReader reader(Poco::Timespan(3600, 0), &Bound,
                         [this](std::shared_ptr<Socket> s, RequestReader::Result r) { Done(std::move(s), std::move(r)); },
                         200);
    Socket whole, silent;
    ASSERT_EQ(whole.Connect(path), 0);
    reader.Add(server.Accept());
    ASSERT_EQ(silent.Connect(path), 0);
    reader.Add(server.Accept());
    const std::string request = Frame("A\n1");
    ASSERT_EQ(::send(whole.FileDescriptor(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    reader.Stop(); // returns after the grace, not the hour
    ASSERT_EQ(results.size(), 2u);
    // The complete request is reported first, since the silent one is given up only when the grace
    // is over.
    EXPECT_EQ(results[0].outcome, Outcome::Complete);
    EXPECT_EQ(results[1].outcome, Outcome::TimedOut);
    // Connections handed over after Stop are closed at once.
    Socket late;
    ASSERT_EQ(late.Connect(path), 0);
    reader.Add(server.Accept());
    EXPECT_EQ(reader.Pending(), 0u);
    std::string reply;
    late.SetReceiveTimeout(Poco::Timespan(20, 0));
    EXPECT_LT(late.Read(reply), 1);
}

// A user's request counts against his MaxPendingPerUser from its first byte until the
// receiver lets go of its hold (after its command has run), not only while it is read.
TEST_F(RequestReaderTest, AUsersRequestsCountUntilTheReceiverLetsGoOfThem)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    RequestReader reader(Poco::Timespan(20, 0), &Bound,
                         [this](std::shared_ptr<Socket> s, RequestReader::Result r) { Done(std::move(s), std::move(r)); });
    constexpr int Most = static_cast<int>(RequestReader::MaxPendingPerUser);
    auto user = asUser(Most + 1, Frame("A\n1"));
    // The loop includes Most, so one connection more than a user may have is handed over.
    for (int i = 0; i <= Most; ++i)
        reader.Add(server.Accept());
    ASSERT_TRUE(WaitFor(Most + 1));
    std::size_t held = 0, tooMany = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& result : results) {
            EXPECT_EQ(result.peer, std::optional<uid_t>(65534));
            held += result.outcome == Outcome::Complete && result.hold;
            tooMany += result.outcome == Outcome::TooMany;
        }
    }
    // The results still own their holds, so requests that were read long ago keep filling the
    // user's share and exactly one is refused.
    EXPECT_EQ(held, static_cast<std::size_t>(Most));
    EXPECT_EQ(tooMany, 1u);
    // Root is not counted.
    Socket rootClient;
    ASSERT_EQ(rootClient.Connect(path), 0);
    reader.Add(server.Accept());
    // Send puts the length before the message itself, so no Frame is used, and it returns the
    // message's size without the header.
    ASSERT_EQ(rootClient.Send("A\n2"), 3);
    ASSERT_TRUE(WaitFor(Most + 2));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(results.back().outcome, Outcome::Complete);
        EXPECT_FALSE(results.back().hold);
        // One request handled: the user has room for one more.
        for (auto& result : results)
            if (result.hold) {
                // Just one hold is released, which makes room for a single request.
                result.hold.reset();
                break;
            }
    }
    auto again = asUser(1, Frame("A\n3"));
    reader.Add(server.Accept());
    ASSERT_TRUE(WaitFor(Most + 3));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(results.back().outcome, Outcome::Complete);
    EXPECT_EQ(results.back().request, "A\n3");
}

TEST_F(RequestReaderTest, AWordsBoundMayDependOnThePeer)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    RequestReader reader(Poco::Timespan(20, 0), &Bound,
                         [this](std::shared_ptr<Socket> s, RequestReader::Result r) { Done(std::move(s), std::move(r)); });
    // The payload is two bytes: over the bound of 1 for this user, within root's 10. Waiting for
    // this result before root connects fixes the order of the results checked below.
    auto user = asUser(1, Frame("U\n12"));
    reader.Add(server.Accept());
    ASSERT_TRUE(WaitFor(1));
    Socket rootClient;
    ASSERT_EQ(rootClient.Connect(path), 0);
    reader.Add(server.Accept());
    ASSERT_EQ(rootClient.Send("U\n12"), 4);
    ASSERT_TRUE(WaitFor(2));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(results[0].outcome, Outcome::TooLarge);
    EXPECT_EQ(results[0].request, "U\n");
    EXPECT_EQ(results[1].outcome, Outcome::Complete);
    EXPECT_EQ(results[1].request, "U\n12");
}

} // namespace
