/*
 * Moves frames over a stream socket. Send checks the length, joins header and body and writes them
 * in pieces; Read goes through ReadFrame, which takes the version, then type and length, then the
 * body, each by ReadExact and under one common deadline. The helpers report most failures by
 * exception. The functions that handle whole frames turn these into an empty pointer or false,
 * while the overloads for raw bytes let them pass to the caller.
 */
#include "vlesprotocol/SocketWrapper.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Net/Socket.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include <sys/socket.h>

namespace VELTRA::CommunicationProtocol {

const char* const SocketWrapper::ConnectionEnded = "the connection ended between frames";

namespace {

using Clock = std::chrono::steady_clock;

// A peer that went away is a failed send, not a dead process.
#ifdef MSG_NOSIGNAL
constexpr int SendFlags = MSG_NOSIGNAL;
#else
constexpr int SendFlags = 0;
#endif

std::uint32_t DecodeBigEndian(const char* bytes)
{
    // Plain char may be signed; a byte such as 0xFF would then extend its sign and spoil the
    // higher bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

// Shifting makes the order independent of the host's: 258 becomes 00 00 01 02.
void AppendBigEndian(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>((value >> 24) & 0xFF));
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

// Exactly `n` bytes, each receive waiting at most until `end` when one is given. Bytes
// already there are taken after `end` as well: the deadline bounds the wait for a slow
// peer, not a reader that a busy machine kept from running. False (nothing read) when the
// connection ends before the first byte and `mayEnd` is set.
bool ReadExact(Poco::Net::StreamSocket& socket, std::vector<char>& out, std::size_t n,
               const std::optional<Clock::time_point>& end, bool mayEnd = false)
{
    out.clear();
    out.reserve(n);
    // Bounded by the receive size, so a body of several megabytes arrives in pieces and is
    // gathered in `out`. For n = 0 the loop is skipped and the call succeeds without touching the
    // socket.
    std::vector<char> buffer(std::min(n, SocketWrapper::ReceiveBufferSize));
    std::size_t received = 0;
    while (received < n) {
        if (end) {
            // Worked out anew for each receive from the fixed end point, so a peer sending byte by
            // byte gains no time. The clamp to 0 turns a passed deadline into a poll that does not
            // wait.
            const auto left = std::max<std::chrono::microseconds::rep>(
                0, std::chrono::duration_cast<std::chrono::microseconds>(*end - Clock::now()).count());
            if (!socket.poll(Poco::Timespan(left), Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR))
                throw Poco::TimeoutException("frame not complete within its deadline");
        }
        const std::size_t ask = std::min(n - received, SocketWrapper::ReceiveBufferSize);
        const int got = socket.receiveBytes(buffer.data(), static_cast<int>(ask));
        // The peer has closed; the checks after the loop decide whether that is an ordinary end or
        // a cut.
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.data(), buffer.data() + got);
        received += static_cast<std::size_t>(got);
    }
    // An end after 2 of 4 bytes is not an ordinary one: received is 2 and the call throws.
    if (received == 0 && n > 0 && mayEnd)
        return false;
    if (received != n)
        throw Poco::Exception("partial Read");
    return true;
}

// Returns an empty pointer and sets `failure` for an ended connection, a foreign version or an
// excessive length; timeouts, cuts and socket errors leave as exceptions, from which Read takes
// the reason.
std::unique_ptr<MessageFrame> ReadFrame(Poco::Net::StreamSocket& socket, const std::optional<Clock::time_point>& end,
                                        std::string& failure)
{
    std::vector<char> field;
    // Between two frames the peer may end the connection: nothing is cut off.
    if (!ReadExact(socket, field, 4, end, true)) {
        failure = SocketWrapper::ConnectionEnded;
        return nullptr;
    }
    const std::uint32_t version = DecodeBigEndian(field.data());
    if (version != SocketWrapper::Version) {
        failure = Poco::format("unknown protocol version %u", static_cast<unsigned>(version));
        return nullptr;
    }
    // Bytes 0 to 3 are the type, 4 to 7 the length. The frame has begun, so an end of the
    // connection is now an error.
    ReadExact(socket, field, 8, end);
    const std::uint32_t type = DecodeBigEndian(field.data());
    const std::uint32_t length = DecodeBigEndian(field.data() + 4);
    // Checked before memory is reserved for the body, and unsigned: ff ff ff ff counts as
    // 4294967295, not -1. 10485760 passes, 10485761 does not. The limit also keeps the later cast
    // to a signed number exact.
    if (length > SocketWrapper::MaxBodyLength) {
        failure = Poco::format("announced body length %u exceeds %u bytes", static_cast<unsigned>(length),
                               static_cast<unsigned>(SocketWrapper::MaxBodyLength));
        return nullptr;
    }
    std::vector<char> body;
    ReadExact(socket, body, length, end);
    // The type is passed on unchecked; MessageFactory gives an empty pointer for a number it does
    // not know.
    return std::make_unique<MessageFrame>(static_cast<std::int32_t>(type), static_cast<std::int32_t>(length),
                                          std::string(body.begin(), body.end()));
}

} // namespace

std::unique_ptr<MessageFrame> SocketWrapper::Read(Poco::Net::StreamSocket& socket)
{
    return Read(socket, Poco::Timespan(0), nullptr);
}

std::unique_ptr<MessageFrame> SocketWrapper::Read(Poco::Net::StreamSocket& socket, const Poco::Timespan& deadline,
                                                  std::string* failure)
{
    std::optional<Clock::time_point> end;
    // Fixed once for the whole frame, on a clock that changes to the system time do not move.
    if (deadline.totalMicroseconds() > 0)
        end = Clock::now() + std::chrono::microseconds(deadline.totalMicroseconds());
    std::string reason;
    std::unique_ptr<MessageFrame> frame;
    try {
        frame = ReadFrame(socket, end, reason);
    } catch (const Poco::Exception& e) {
        // Has to precede the std::exception handler, the base class, which would otherwise catch
        // these errors and lose the fuller text.
        reason = e.displayText();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!frame && failure)
        *failure = reason;
    return frame;
}

bool SocketWrapper::Send(Poco::Net::StreamSocket& socket, MessageFrame& frame)
{
    // A length that does not describe the body would put the peer's reader out of step
    // with every later frame.
    if (frame.length < 0 || static_cast<std::uint32_t>(frame.length) > MaxBodyLength ||
        static_cast<std::size_t>(frame.length) != frame.body.size())
        return false;
    try {
        Send(socket, CreateHeader(static_cast<Message::MessageType>(frame.type), frame.length) + frame.body);
        return true;
    } catch (...) {
        // Part of the frame may already have gone out, which leaves the peer inside a frame; the
        // connection cannot carry another one.
        return false;
    }
}

// REPORT with length 258 gives 00 00 00 01, 00 00 00 04, 00 00 01 02.
std::string SocketWrapper::CreateHeader(Message::MessageType type, int length)
{
    std::string header;
    header.reserve(HeaderSize);
    AppendBigEndian(header, Version);
    AppendBigEndian(header, static_cast<std::uint32_t>(type));
    AppendBigEndian(header, static_cast<std::uint32_t>(length));
    return header;
}

void SocketWrapper::Read(Poco::Net::StreamSocket& socket, std::vector<char>& out, int n)
{
    // A count of zero or less empties `out` and reads nothing.
    ReadExact(socket, out, n > 0 ? static_cast<std::size_t>(n) : 0, std::nullopt);
}

void SocketWrapper::Send(Poco::Net::StreamSocket& socket, const std::string& buffer)
{
    std::size_t sent = 0;
    while (sent < buffer.size()) {
        const std::size_t piece = std::min(buffer.size() - sent, SendPieceSize);
        // A send may take fewer bytes than offered, so the position moves by what was taken. 2500
        // bytes go as 1024, 1024 and 452 when each piece is taken whole.
        const int n = socket.sendBytes(buffer.data() + sent, static_cast<int>(piece), SendFlags);
        if (n <= 0)
            throw Poco::IOException("send failed");
        sent += static_cast<std::size_t>(n);
    }
}

bool SocketWrapper::ReadHeader(Poco::Net::StreamSocket& socket, int& out)
{
    try {
        std::vector<char> bytes;
        ReadExact(socket, bytes, 4, std::nullopt);
        // `out` is written on success alone. Numbers from 2147483648 up appear negative in the
        // int.
        out = static_cast<int>(DecodeBigEndian(bytes.data()));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace VELTRA::CommunicationProtocol
