// Frames on a real local connection: the header bytes, the limits, broken and stalled
// peers.
#include "vlesprotocol/SocketWrapper.h"

#include "testing/TempRoot.h"

#include <gtest/gtest.h>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <thread>

using namespace VELTRA::CommunicationProtocol;

namespace {

// Two ends of one local stream connection.
class Connection : public testing::Test {
protected:
    void SetUp() override
    {
        const Poco::Net::SocketAddress address(Poco::Net::SocketAddress::UNIX_LOCAL, dir / "control.sock");
        Poco::Net::ServerSocket server(address);
        writer.connect(address);
        reader = server.acceptConnection();
    }

    // Raw bytes from the writer's end.
    void raw(const std::string& bytes) { writer.sendBytes(bytes.data(), static_cast<int>(bytes.size())); }

    static std::string header(uint32_t version, uint32_t type, uint32_t length)
    {
        std::string out;
        for (uint32_t v : {version, type, length})
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back(static_cast<char>((v >> shift) & 0xFF));
        return out;
    }

    VeltraTesting::TempDir dir;
    Poco::Net::StreamSocket writer;
    Poco::Net::StreamSocket reader;
};

TEST(SocketWrapperHeader, IsVersionTypeAndLengthBigEndian)
{
    EXPECT_EQ(SocketWrapper::CreateHeader(Message::REPORT, 0), std::string("\0\0\0\1\0\0\0\4\0\0\0\0", 12));
    EXPECT_EQ(SocketWrapper::CreateHeader(Message::CLEAR_CACHE, 0x01020304), std::string("\0\0\0\1\0\0\0\6\1\2\3\4", 12));
}

TEST_F(Connection, FramesOfEverySizeUpToTheLimitArriveWhole)
{
    // Empty, one byte past a receive buffer, and exactly the limit.
    for (std::size_t size : {std::size_t(0), SocketWrapper::ReceiveBufferSize + 1, std::size_t(SocketWrapper::MaxBodyLength)}) {
        std::string body(size, 'x');
        for (std::size_t i = 0; i < size; i += 997)
            body[i] = static_cast<char>('a' + i % 26);
        MessageFrame sent(Message::REPORT, static_cast<int32_t>(size), body);
        std::unique_ptr<MessageFrame> received;
        std::thread readerThread([&] { received = SocketWrapper::Read(reader); });
        EXPECT_TRUE(SocketWrapper::Send(writer, sent)) << size;
        readerThread.join();
        ASSERT_TRUE(received) << size;
        EXPECT_EQ(received->type, Message::REPORT);
        EXPECT_EQ(received->length, static_cast<int32_t>(size));
        EXPECT_TRUE(received->body == body) << size;
    }
}

TEST_F(Connection, AnUnknownTypeIsPassedOn)
{
    raw(header(1, 9, 2) + "{}");
    auto frame = SocketWrapper::Read(reader);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, 9);
    EXPECT_EQ(frame->body, "{}");
}

struct BadHeaderCase {
    uint32_t version;
    uint32_t length;
    const char* failure;
};

TEST(SocketWrapperLimits, WrongVersionsAndOversizedLengthsGiveNoFrame)
{
    const BadHeaderCase cases[] = {
        {2, 2, "unknown protocol version 2"},
        {0, 2, "unknown protocol version 0"},
        {1, SocketWrapper::MaxBodyLength + 1, "announced body length 10485761 exceeds 10485760 bytes"},
        {1, 0x80000000u, "announced body length 2147483648 exceeds 10485760 bytes"},
    };
    for (const auto& c : cases) {
        VeltraTesting::TempDir dir;
        const Poco::Net::SocketAddress address(Poco::Net::SocketAddress::UNIX_LOCAL, dir / "s");
        Poco::Net::ServerSocket server(address);
        Poco::Net::StreamSocket writer(address);
        Poco::Net::StreamSocket reader = server.acceptConnection();
        std::string bytes;
        for (uint32_t v : {c.version, 3u, c.length})
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
        bytes += "{}";
        writer.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
        std::string failure;
        EXPECT_FALSE(SocketWrapper::Read(reader, Poco::Timespan(5, 0), &failure)) << c.failure;
        EXPECT_EQ(failure, c.failure);
    }
}

TEST_F(Connection, APeerClosingInsideAFrameGivesNoFrame)
{
    raw(header(1, 4, 100) + "{\"FileName\":");
    writer.close();
    std::string failure;
    EXPECT_FALSE(SocketWrapper::Read(reader, Poco::Timespan(5, 0), &failure));
    EXPECT_EQ(failure, "Exception: partial Read");
}

// A connection that ends between two frames (the peer closed it, or this side shut it
// down to stop) cut nothing off; one byte of a frame makes it a broken frame.
TEST_F(Connection, AConnectionEndingBetweenFramesIsToldApartFromABrokenFrame)
{
    const struct {
        const char* title;
        std::string before; // what the peer sends before the end
        bool shutDownHere;  // this side ends it instead of the peer
        std::string failure;
    } cases[] = {
        {"the peer closes after a whole frame", header(1, 5, 2) + "{}", false, SocketWrapper::ConnectionEnded},
        {"this side shuts the connection down", "", true, SocketWrapper::ConnectionEnded},
        {"the peer closes after one byte of a frame", std::string(1, '\0'), false, "Exception: partial Read"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Poco::Net::SocketAddress address(Poco::Net::SocketAddress::UNIX_LOCAL,
                                               dir / ("ends-" + std::to_string(++n) + ".sock"));
        Poco::Net::ServerSocket server(address);
        Poco::Net::StreamSocket peer;
        peer.connect(address);
        Poco::Net::StreamSocket here = server.acceptConnection();
        peer.sendBytes(c.before.data(), static_cast<int>(c.before.size()));
        if (c.shutDownHere)
            here.shutdown();
        else
            peer.close();
        std::string failure;
        if (c.before.size() >= SocketWrapper::HeaderSize) {
            ASSERT_TRUE(SocketWrapper::Read(here, Poco::Timespan(5, 0), &failure)) << failure;
        }
        EXPECT_FALSE(SocketWrapper::Read(here, Poco::Timespan(5, 0), &failure));
        EXPECT_EQ(failure, c.failure);
    }
}

TEST_F(Connection, APeerStallingInsideAFrameIsGivenUpAtTheDeadline)
{
    raw(header(1, 4, 100) + "{");
    std::string failure;
    EXPECT_FALSE(SocketWrapper::Read(reader, Poco::Timespan(0, 50000), &failure));
    EXPECT_NE(failure.find("deadline"), std::string::npos) << failure;
}

// The deadline bounds the wait for a slow peer. Bytes that are already there are taken
// even when the reader itself comes late (a busy machine kept it from running): here the
// whole frame waits in the socket, and reading its body takes longer than the deadline.
TEST_F(Connection, AFrameAlreadyThereIsTakenWhenTheReaderComesPastItsDeadline)
{
    const std::string body(10 * SocketWrapper::ReceiveBufferSize, 'x');
    raw(header(1, 4, static_cast<uint32_t>(body.size())) + body);
    std::string failure;
    const auto frame = SocketWrapper::Read(reader, Poco::Timespan(0, 1), &failure);
    ASSERT_TRUE(frame) << failure;
    EXPECT_EQ(frame->type, 4);
    EXPECT_EQ(frame->body, body);
}

TEST_F(Connection, TheExactReadRaisesPartialRead)
{
    raw("abc");
    writer.shutdownSend();
    std::vector<char> out;
    try {
        SocketWrapper::Read(reader, out, 4);
        FAIL() << "no exception";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "partial Read");
    }
    int number = 0;
    EXPECT_FALSE(SocketWrapper::ReadHeader(reader, number));
}

TEST_F(Connection, FramesThatWouldMisleadTheReaderAreNeverWritten)
{
    MessageFrame tooLong(Message::REPORT, SocketWrapper::MaxBodyLength + 1,
                         std::string(SocketWrapper::MaxBodyLength + 1, 'x'));
    EXPECT_FALSE(SocketWrapper::Send(writer, tooLong));
    MessageFrame lying(Message::REPORT, 10, "{}");
    EXPECT_FALSE(SocketWrapper::Send(writer, lying));
    // Nothing of either reached the connection: the next frame is read first.
    MessageFrame good(Message::CLEAR_CACHE, 2, "{}");
    EXPECT_TRUE(SocketWrapper::Send(writer, good));
    auto frame = SocketWrapper::Read(reader);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, Message::CLEAR_CACHE);
}

TEST_F(Connection, WritingToAClosedPeerFailsWithoutEndingTheProcess)
{
    reader.close();
    MessageFrame frame(Message::CLEAR_CACHE, 2, "{}");
    bool sent = true;
    // The first writes may still land in the socket buffer; soon one fails.
    for (int i = 0; i < 100 && sent; ++i)
        sent = SocketWrapper::Send(writer, frame);
    EXPECT_FALSE(sent);
}

} // namespace
