/*
 * Tests the message socket: framing, size limits, time-outs, cancelling, aborting, connecting and
 * the log line of each failure. Most tests join a socket object to a raw descriptor, so they can
 * write exact bytes, broken ones included, and see what is left unread; the others use a
 * ServerSocket or a TCP listener. A message on the wire is a 4-byte length followed by the
 * payload. Where a transfer is larger than the kernel's buffers, a second thread works the other
 * end, and its results are looked at only after it is joined.
 */
#include "SocketTestUtil.h"
#include "testing/LogCapture.h"

#include "vlsocket/ServerSocket.h"
#include "vlsocket/Socket.h"

#include "testing/TempRoot.h"

#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>

#include <gtest/gtest.h>

#include <chrono>

#include <atomic>

#include <functional>
#include <optional>
#include <thread>

using VlsocketTest::header;
using VeltraTesting::LogCapture;
using VlsocketTest::Pair;
using VlsocketTest::pattern;

namespace {

const Poco::Timespan ShortTimeout(0, 50 * 1000); // 50 ms

// --- Sending -------------------------------------------------------------------------

TEST(SocketSend, ShortMessageInOnePieceLongerOnesHeaderThenPayloadInPiecesOfAtMost1024Bytes)
{
    // A message that fits one piece with its header goes out in one send (one system call,
    // one wake-up of the reader); a longer one as its header and then pieces of the payload.
    for (const std::size_t size : {std::size_t{3}, std::size_t{1020}, std::size_t{1021}, std::size_t{1024},
                                   std::size_t{1025}, std::size_t{5000}}) {
        SCOPED_TRACE(size);
        // A SEQPACKET socket keeps the boundaries of each send, so every read of the raw end shows
        // one piece exactly as it was sent. A stream would run them together.
        Pair pair(SOCK_SEQPACKET);
        const std::string payload = size == 3 ? std::string("abc") : pattern(size);
        // The header counts towards the piece: 1020 + 4 = 1024 still fits, while 1021 + 4 = 1025
        // does not and is split.
        const bool onePiece = size + 4 <= VELTRA::Socket::SendPieceSize;
        std::string received;
        std::vector<std::size_t> pieces;
        // Reads while the main thread sends, so a send that has to wait for buffer space is not
        // stuck.
        std::thread reader([&] {
            if (onePiece) {
                EXPECT_EQ(pair.readSome(), header(static_cast<std::uint32_t>(size)) + payload);
                return;
            }
            EXPECT_EQ(pair.readSome(), header(static_cast<std::uint32_t>(size)));
            while (received.size() < size) {
                const std::string piece = pair.readSome();
                // An empty piece means nothing more is coming; without the break the loop would
                // spin forever on a short message.
                if (piece.empty())
                    break;
                pieces.push_back(piece.size());
                received += piece;
            }
        });
        EXPECT_EQ(pair.socket->Send(payload), static_cast<int>(size));
        // The strings and sizes filled by the reader have no lock, so they may be looked at only
        // after the join.
        reader.join();
        if (onePiece)
            continue;
        EXPECT_EQ(received, payload);
        ASSERT_FALSE(pieces.empty());
        for (const auto p : pieces)
            EXPECT_LE(p, VELTRA::Socket::SendPieceSize);
        // This rounds up: 1021 bytes give 2044 / 1024 = 1 piece, 1025 give 2048 / 1024 = 2, and
        // 5000 give 6023 / 1024 = 5.
        EXPECT_EQ(pieces.size(), (size + 1023) / 1024);
    }
}

TEST(SocketSend, EmptyMessageIsNeverSent)
{
    Pair pair(SOCK_SEQPACKET);
    EXPECT_EQ(pair.socket->Send(""), -1);
    *pair.socket << std::string();
    // Neither of the two empty sends may leave anything on the wire, not even a header announcing
    // zero bytes.
    EXPECT_EQ(pair.readSome(false), "");
    // The next message follows with nothing of the empty ones before it (a short one in one
    // piece, its header first).
    *pair.socket << -42;
    // The number travels as text, so -42 has a payload of three characters.
    EXPECT_EQ(pair.readSome(), header(3) + "-42");
}

TEST(SocketSend, PeerGoneFailsWithoutKillingTheProcess)
{
    Pair pair;
    // Sending to a closed peer raises SIGPIPE by default, which would end the whole test program.
    // The send has to suppress it and report -1.
    pair.closeRaw();
    EXPECT_EQ(pair.socket->Send(pattern(4096)), -1);
}

// --- Reading -------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::string wire;                     // bytes the peer writes
    bool peerCloses;                      // then ends the connection
    std::optional<unsigned int> expected; // Read(out, expected) instead of Read(out)
    int result;
    std::string out; // the caller's string afterwards (it starts as "xy")
};

class SocketRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SocketRead, Framing)
{
    const ReadCase& c = GetParam();
    Pair pair;
    // All the bytes are queued before the read starts, so no second thread is needed and the input
    // breaks off exactly where the row's bytes end.
    pair.write(c.wire);
    if (c.peerCloses)
        pair.closeRaw();
    // A case that would wait for more bytes fails on the time-out instead of hanging.
    ASSERT_EQ(pair.socket->SetReceiveTimeout(Poco::Timespan(5, 0)), 0);
    // The starting content shows what the read did to the string: replaced it, appended to it or
    // left it alone.
    std::string out = "xy";
    const int result = c.expected ? pair.socket->Read(out, *c.expected) : pair.socket->Read(out);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, c.out);
}

// A peer that ends right after a complete header gives 0, while an end inside the header or the
// payload gives -1. A zero length is an error unless zero was expected. With an expected length
// the payload is appended and the result is the size of the whole string: "xy" plus 6 bytes gives
// 8. The limit is 100 * 1024 * 1024 = 104857600, so 104857601 is the first length refused, even if
// the caller expects just that. Binary payloads are built with an explicit size because they
// contain zero bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SocketRead,
    ::testing::Values(
        ReadCase{"Message", header(3) + "abc", false, std::nullopt, 3, "abc"},
        ReadCase{"BinaryPayload", header(4) + std::string("\0\xff\n\0", 4), false, std::nullopt, 4,
                 std::string("\0\xff\n\0", 4)},
        ReadCase{"LargerThanReceiveBuffer", header(25000) + pattern(25000), true, std::nullopt, 25000,
                 pattern(25000)},
        ReadCase{"PeerClosesMidPayload", header(5) + "ab", true, std::nullopt, -1, "xy"},
        ReadCase{"PeerClosesAfterHeader", header(5), true, std::nullopt, 0, "xy"},
        ReadCase{"PeerClosesMidHeader", std::string("\0\0", 2), true, std::nullopt, -1, "xy"},
        ReadCase{"PeerClosesBeforeHeader", "", true, std::nullopt, -1, "xy"},
        ReadCase{"ZeroLength", header(0), false, std::nullopt, -1, "xy"},
        ReadCase{"ZeroLengthExpected", header(0), false, 0u, 0, "xy"},
        ReadCase{"OverLimit", header(104857601) + "abc", false, std::nullopt, -1, "xy"},
        ReadCase{"OverLimitExpected", header(104857601) + "abc", false, 104857601u, -1, "xy"},
        ReadCase{"MaximumLength", header(0xFFFFFFFFu), false, std::nullopt, -1, "xy"},
        ReadCase{"ExpectedLengthAppends", header(6) + "abcdef", false, 6u, 8, "xyabcdef"},
        ReadCase{"ExpectedLengthDiffers", header(6) + "abcdef", false, 7u, -1, "xy"},
        ReadCase{"ExpectedPeerClosesAfterHeader", header(6), true, 6u, 0, "xy"},
        ReadCase{"ExpectedPeerClosesMidPayload", header(6) + "abc", true, 6u, -1, "xy"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SocketReadLimit, OverLimitIsLoggedAndLeavesThePayloadUnread)
{
    LogCapture log("vlsocket.socket");
    Pair pair;
    pair.write(header(VELTRA::Socket::MaxMessageSize + 1) + "abc");
    std::string out;
    EXPECT_EQ(pair.socket->Read(out), -1);
    EXPECT_TRUE(log.containsPart("Message to read is bigger than 100Mb"));
    char rest[8] = {};
    // The three payload bytes are still in the socket, so only the header was consumed.
    // MSG_DONTWAIT makes a wrong result show up as a failure and not as a hang.
    EXPECT_EQ(::recv(pair.socket->FileDescriptor(), rest, sizeof rest, MSG_DONTWAIT), 3);
}

// A lower limit set by the reader: a message up to it is read; one announcing more is
// refused at its length with nothing of its payload read, and tells what it announced;
// the next read starts afresh.
TEST(SocketReadLimit, AReadLimitRefusesLongerMessagesAtTheirLength)
{
    LogCapture log("vlsocket.socket");
    Pair pair;
    pair.socket->SetReadLimit(5);
    EXPECT_EQ(pair.socket->ReadLimit(), 5u);
    // Both messages are queued back to back, so the first read must stop after its own 5 bytes or
    // the second header would be lost.
    pair.write(header(5) + "abcde" + header(6) + "abcdef");
    std::string out;
    EXPECT_EQ(pair.socket->Read(out), 5);
    EXPECT_EQ(pair.socket->RefusedLength(), 0u);
    EXPECT_EQ(pair.socket->Read(out), -1);
    EXPECT_EQ(pair.socket->RefusedLength(), 6u);
    // Still the first message: a refused read does not touch the caller's string.
    EXPECT_EQ(out, "abcde");
    EXPECT_EQ(log.count(), 0u) << "the reader tells of the refusal itself";
    char rest[8] = {};
    // This also clears the refused payload away. A refusal leaves it in the stream, and the next
    // read would otherwise take "abcd" for a length.
    EXPECT_EQ(::recv(pair.socket->FileDescriptor(), rest, sizeof rest, MSG_DONTWAIT), 6);
    // Never above the largest message of all.
    pair.socket->SetReadLimit(VELTRA::Socket::MaxMessageSize + 1);
    // A limit above the maximum is cut down to it and not rejected.
    EXPECT_EQ(pair.socket->ReadLimit(), VELTRA::Socket::MaxMessageSize);
    pair.write(header(3) + "abc");
    EXPECT_EQ(pair.socket->Read(out), 3);
    // A successful read sets the refused length back from 6 to 0, so the value always belongs to
    // the latest read.
    EXPECT_EQ(pair.socket->RefusedLength(), 0u);
}

TEST(SocketReadLimit, ExactlyTheLimitIsRead)
{
    Pair pair;
    const std::size_t size = VELTRA::Socket::MaxMessageSize;
    // 100 MiB is far more than the socket buffers hold, so the writing has to run alongside the
    // read.
    std::thread writer([&] {
        pair.write(header(static_cast<std::uint32_t>(size)));
        const std::string chunk(1 << 20, 'v');
        // The size is exactly 100 chunks of 1 MiB, so the last chunk ends on the announced length
        // with nothing left over.
        for (std::size_t sent = 0; sent < size; sent += chunk.size())
            pair.write(chunk);
    });
    std::string out;
    EXPECT_EQ(pair.socket->Read(out), static_cast<int>(size));
    writer.join();
    EXPECT_EQ(out.size(), size);
    // Searches for the first byte that is not the fill character, which checks the whole content
    // without building a second string of 100 MiB.
    EXPECT_EQ(out.find_first_not_of('v'), std::string::npos);
}

TEST(SocketReadLimit, LengthOfAMismatchedExpectedReadLeavesPayloadUnread)
{
    Pair pair;
    pair.write(header(6) + "abcdef");
    std::string out;
    // The header says 6 and the caller expects 7. The length has been consumed by then, but the
    // payload has not, as the recv below shows.
    EXPECT_EQ(pair.socket->Read(out, 7), -1);
    char rest[8] = {};
    ASSERT_EQ(::recv(pair.socket->FileDescriptor(), rest, sizeof rest, MSG_DONTWAIT), 6);
    EXPECT_EQ(std::string(rest, 6), "abcdef");
}

// --- Time-outs -----------------------------------------------------------------------

TEST(SocketTimeout, ReadFailsWhenThePeerStaysSilent)
{
    // The peer falls silent at three points: before the header, in the middle of it and in the
    // middle of the payload. The time-out has to work in each of these waits.
    for (const std::string& wire : {std::string(), std::string("\0\0", 2), header(10) + "abc"}) {
        SCOPED_TRACE(wire.size());
        Pair pair;
        pair.write(wire);
        ASSERT_EQ(pair.socket->SetTimeouts(ShortTimeout), 0);
        std::string out = "kept";
        EXPECT_EQ(pair.socket->Read(out), -1);
        EXPECT_EQ(out, "kept");
    }
}

TEST(SocketTimeout, TricklingPeerFailsAtTheWholeReadDeadline)
{
    // Each byte arrives well within the receive time-out; only the deadline of the whole
    // read ends it.
    Pair pair;
    // The 5 s here are never reached, since a byte comes about every 20 ms and each one ends the
    // wait. The deadline of 300 ms has to stop the read.
    ASSERT_EQ(pair.socket->SetReceiveTimeout(Poco::Timespan(5, 0)), 0);
    pair.socket->SetReadDeadline(Poco::Timespan(0, 300000));
    std::atomic<bool> stop{false};
    std::thread trickler([&] {
        // 4 header bytes and 100 payload bytes at 20 ms each take about 2.08 s, well beyond the
        // deadline.
        const std::string wire = header(100) + std::string(100, 'x');
        for (char c : wire) {
            // The flag ends the thread soon after the read has failed, and MSG_NOSIGNAL keeps a
            // closed peer from raising SIGPIPE.
            if (stop.load() || ::send(pair.raw, &c, 1, MSG_NOSIGNAL) != 1)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::string out = "kept";
    EXPECT_EQ(pair.socket->Read(out), -1);
    // Taken before the join, because the trickler may still be in its sleep and would add to the
    // measured time.
    const auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    trickler.join();
    EXPECT_EQ(out, "kept");
    EXPECT_LT(took, std::chrono::seconds(2)); // the whole message would take 2 s
}

TEST(SocketTimeout, DeadlineCoversEachReadAfresh)
{
    Pair pair;
    pair.socket->SetReadDeadline(Poco::Timespan(0, 200000));
    for (int round = 0; round < 2; ++round) {
        // 250 ms pass against a deadline of 200 ms. If the time ran from SetReadDeadline and not
        // from the start of each read, the second round would fail.
        if (round == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(250)); // longer than one deadline
        pair.write(header(3) + "abc");
        std::string out;
        EXPECT_EQ(pair.socket->Read(out), 3);
        EXPECT_EQ(out, "abc");
    }
}

TEST(SocketTimeout, SendFailsWhenThePeerDoesNotRead)
{
    Pair pair;
    ASSERT_EQ(pair.socket->SetSendTimeout(ShortTimeout), 0);
    // Far more than the socket buffers hold.
    EXPECT_EQ(pair.socket->Send(pattern(16 << 20)), -1);
}

TEST(SocketTimeout, TimeoutSetBeforeConnectHoldsAfterConnectAndReconnect)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "s.sock";
    VELTRA::ServerSocket server;
    ASSERT_EQ(server.Bind(path, true), 0);
    ASSERT_EQ(server.Listen(8), 0);

    VELTRA::Socket client;
    // There is no connection yet, and the call still succeeds: the socket keeps the values and
    // applies them when it connects.
    EXPECT_EQ(client.SetTimeouts(ShortTimeout), 0);
    // The second round connects the same object again, which shows that Close does not forget the
    // time-outs.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(client.Connect(path), 0);
        // Has to live until the end of the round. If it were dropped, the read would fail because
        // the peer closed and would say nothing about the time-out.
        auto accepted = server.Accept();
        ASSERT_TRUE(accepted);
        std::string out;
        EXPECT_EQ(client.Read(out), -1); // the server sends nothing
        client.Close();
        EXPECT_EQ(client.FileDescriptor(), -1);
    }
}

TEST(SocketTimeout, NonBlockingConnectionWaitsForDataAndHonoursTimeout)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "nb.sock";
    VELTRA::ServerSocket server;
    ASSERT_EQ(server.Bind(path, true), 0);
    ASSERT_EQ(server.Listen(8), 0);

    VELTRA::Socket client;
    ASSERT_EQ(client.ConnectNB(path), 0);
    ASSERT_EQ(client.SetTimeouts(Poco::Timespan(10, 0)), 0);
    auto accepted = server.Accept();
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->SetTimeouts(Poco::Timespan(10, 0)), 0);

    // 4 MiB overfill the buffers in both directions, so the non-blocking end runs into "would
    // block" repeatedly and has to wait for the peer instead of giving up.
    const std::string big = pattern(4 << 20);
    std::string echoed;
    // The peer takes in the whole message before it echoes, so the client can finish sending and
    // only then start to read without a deadlock.
    std::thread peer([&] {
        std::string in;
        EXPECT_EQ(accepted->Read(in), static_cast<int>(big.size()));
        EXPECT_EQ(accepted->Send(in), static_cast<int>(big.size()));
    });
    EXPECT_EQ(client.Send(big), static_cast<int>(big.size()));
    EXPECT_EQ(client.Read(echoed), static_cast<int>(big.size()));
    peer.join();
    EXPECT_EQ(echoed, big);

    // Nothing more comes: the wait ends at the time-out.
    ASSERT_EQ(client.SetReceiveTimeout(ShortTimeout), 0);
    std::string out;
    EXPECT_EQ(client.Read(out), -1);
}

// --- Life cycle ----------------------------------------------------------------------

TEST(SocketLifecycle, CancelStopsEverySendAndRead)
{
    Pair pair;
    // A complete message is already waiting, so the failing reads below can only come from the
    // cancel and not from missing data.
    pair.write(header(3) + "abc");
    pair.socket->Cancel();
    std::string out = "xy";
    EXPECT_EQ(pair.socket->Send("abc"), -1);
    EXPECT_EQ(pair.socket->Read(out), -1);
    EXPECT_EQ(pair.socket->Read(out, 3), -1);
    EXPECT_EQ(out, "xy");
    // The cancelled send put nothing on the wire either.
    EXPECT_EQ(pair.readSome(false), "");
}

// Raising the abort signal ends a read waiting for a silent peer at once, whatever its
// time-out, and fails every later send, read and connect.
TEST(SocketLifecycle, AbortSignalEndsAWaitingReadAndFailsLaterCalls)
{
    // Runs the wait once with a receive time-out alone and once with a read deadline on top, since
    // the signal has to end both.
    for (const bool deadline : {false, true}) {
        SCOPED_TRACE(deadline ? "with a read deadline" : "with a receive time-out");
        Pair pair;
        auto signal = std::make_shared<VELTRA::AbortSignal>();
        pair.socket->SetAbortSignal(signal);
        // Ten minutes, so an end within the 30 s allowed below can only come from the signal.
        pair.socket->SetReceiveTimeout(Poco::Timespan(600, 0));
        if (deadline)
            pair.socket->SetReadDeadline(Poco::Timespan(600, 0));
        std::atomic<bool> reading{false};
        std::atomic<int> result{0};
        const auto started = std::chrono::steady_clock::now();
        std::thread reader([&] {
            std::string out;
            reading = true;
            result = pair.socket->Read(out);
        });
        // The flag is set just before the read, so the signal may come shortly before the read
        // begins to wait or during the wait. Either way the result must be -1.
        while (!reading)
            std::this_thread::yield();
        signal->raise();
        reader.join();
        EXPECT_EQ(result.load(), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        // The signal stays raised once it has been set, so even a message that is ready to be read
        // is refused.
        pair.write(header(3) + "abc");
        std::string out;
        EXPECT_EQ(pair.socket->Read(out), -1) << "a message that came after the abort";
        EXPECT_EQ(pair.socket->Send("abc"), -1);
        EXPECT_EQ(pair.socket->Connect("/nonexistent/abort"), -1);
    }
}

TEST(SocketLifecycle, PollTellsWhetherAMessageWaits)
{
    Pair pair;
    EXPECT_FALSE(pair.socket->Poll(ShortTimeout, Poco::Net::Socket::SELECT_READ));
    // Nothing has been sent yet, so there is room to write at once, while the wait for something
    // to read ran out.
    EXPECT_TRUE(pair.socket->Poll(ShortTimeout, Poco::Net::Socket::SELECT_WRITE));
    pair.write(header(1) + "z");
    EXPECT_TRUE(pair.socket->Poll(ShortTimeout, Poco::Net::Socket::SELECT_READ));
    pair.socket->Close();
    // On a closed socket the poll answers false and does not throw.
    EXPECT_FALSE(pair.socket->Poll(ShortTimeout, Poco::Net::Socket::SELECT_READ));
}

TEST(SocketLifecycle, CloseResetsStatusAndConnectWorksAgain)
{
    VeltraTesting::TempDir dir;
    const std::string path = dir / "c.sock";
    VELTRA::ServerSocket server;
    ASSERT_EQ(server.Bind(path, true), 0);
    ASSERT_EQ(server.Listen(8), 0);

    VELTRA::Socket client(path);
    auto first = server.Accept();
    ASSERT_TRUE(first);
    // The socket is connected here and still reports SOCKET_CLOSED: a connect does not change the
    // status.
    EXPECT_EQ(client.Status(), VELTRA::Socket::SOCKET_CLOSED);
    EXPECT_EQ(client.Type(), 1);
    // Sets the status to another value first, so that the check after Close really shows a reset.
    client.SetStatus(VELTRA::Socket::SOCKET_IN_USE);
    client.Close();
    EXPECT_EQ(client.Status(), VELTRA::Socket::SOCKET_CLOSED);
    EXPECT_EQ(client.FileDescriptor(), -1);
    EXPECT_EQ(client.Send("lost"), -1);

    // Close does not use up the object: the same one connects again, and the server sees it as a
    // new connection.
    ASSERT_EQ(client.Connect(path), 0);
    auto accepted = server.Accept();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(client.Send("again"), 5);
    std::string out;
    EXPECT_EQ(accepted->Read(out), 5);
    EXPECT_EQ(out, "again");
}

TEST(SocketLifecycle, ConnectFailuresReturnMinusOneAndConstructorsThrow)
{
    VeltraTesting::TempDir dir;
    const std::string missing = dir / "none.sock";
    VELTRA::Socket client;
    // The three ways to connect are tried in turn, and each must let go of the descriptor it
    // opened, so that -1 is the only thing left to see.
    EXPECT_EQ(client.Connect(missing), -1);
    EXPECT_EQ(client.FileDescriptor(), -1); // nothing left that looks connected
    EXPECT_EQ(client.Connect(missing, ShortTimeout), -1);
    EXPECT_EQ(client.FileDescriptor(), -1);
    EXPECT_EQ(client.ConnectNB(missing), -1);
    EXPECT_EQ(client.FileDescriptor(), -1);
    // Text that cannot be parsed as an address is reported through the return value as well, not
    // as an exception.
    EXPECT_EQ(client.Connect("not an address"), -1);
    EXPECT_THROW(VELTRA::Socket{missing}, Poco::Exception);
    EXPECT_THROW(client.AsyncAccept(), Poco::Exception);
}

TEST(SocketLifecycle, TcpLoopbackCarriesMessagesAndReportsType2)
{
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string address = "127.0.0.1:" + std::to_string(listener.address().port());
    // The kernel completes this connection from the listener's backlog, so the accept can follow
    // in the same thread.
    VELTRA::Socket client(address);
    EXPECT_EQ(client.Type(), 2);
    VELTRA::Socket accepted(listener.acceptConnection(), listener.address());
    EXPECT_EQ(client.Send("over tcp"), 8);
    std::string out;
    EXPECT_EQ(accepted.Read(out), 8);
    EXPECT_EQ(out, "over tcp");
    EXPECT_EQ(VELTRA::Socket().Type(), 2); // default address is the IPv4 wildcard
}

TEST(SocketResolve, NumericAddressResolvesToItsFourBytes)
{
    const auto ips = VELTRA::Socket::getIPs("127.0.0.1");
    ASSERT_EQ(ips.size(), 1u);
    // The result holds the raw address bytes in network order and not the dotted text. The size is
    // given explicitly because the second and third bytes are zero.
    EXPECT_EQ(ips[0], std::string("\x7f\0\0\x01", 4));
}

} // namespace

namespace {

// --- Failure log lines ---------------------------------------------------------------

// Operators read these lines to tell why a conversation broke off; each failure names
// itself with its own text.
TEST(SocketFailureLog, EachFailureLogsItsOwnText)
{
    VeltraTesting::TempDir dir;
    const std::string missing = dir / "none.sock";
    struct Case {
        const char* name;
        // Provokes the failure on a fresh pair and returns what the failing call returned.
        std::function<int(Pair&)> act;
        int result;
        // A function and not a fixed string, because the text after a cancel contains the
        // descriptor number of that very pair.
        std::function<std::string(Pair&)> text;
    } cases[] = {
        {"header cut short",
         [](Pair& p) {
             p.write(std::string("\0\0", 2));
             p.closeRaw();
             std::string out;
             return p.socket->Read(out);
         },
         -1, [](Pair&) { return std::string("Failed to read Message length: "); }},
        {"receive time-out",
         [](Pair& p) {
             // Fails while waiting for the first header byte, so it logs the same text as a header
             // that was cut short.
             p.socket->SetReceiveTimeout(ShortTimeout);
             std::string out;
             return p.socket->Read(out);
         },
         -1, [](Pair&) { return std::string("Failed to read Message length: "); }},
        {"send after cancel",
         [](Pair& p) {
             p.socket->Cancel();
             return p.socket->Send("abc");
         },
         -1, [](Pair& p) { return "Cancel called in socket with FD: " + std::to_string(p.socket->FileDescriptor()); }},
        {"connect", [&](Pair& p) { return p.socket->Connect(missing); }, -1,
         [](Pair&) { return std::string("Failed to connect socket: "); }},
        {"connect with time-out", [&](Pair& p) { return p.socket->Connect(missing, ShortTimeout); }, -1,
         [](Pair&) { return std::string("Failed to connect socket: "); }},
        {"non-blocking connect", [&](Pair& p) { return p.socket->ConnectNB(missing); }, -1,
         [&](Pair&) { return "Failed to connect socket with " + missing + ": "; }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a line logged by an earlier one cannot satisfy the
        // check.
        LogCapture log("vlsocket.socket");
        Pair pair;
        const std::string text = c.text(pair); // before the act: a failed connect drops the descriptor
        EXPECT_EQ(c.act(pair), c.result);
        EXPECT_TRUE(log.containsPart(text)) << text;
    }
}

} // namespace
