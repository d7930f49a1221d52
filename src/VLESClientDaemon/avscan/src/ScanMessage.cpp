#include "vlesclientd/AVScan/ScanMessage.h"

#include <Poco/ByteOrder.h>
#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Veltra {
namespace AVScan {

namespace {

constexpr std::size_t ReceiveBufferSize = 10240;
constexpr std::size_t SendPieceSize = 1024;

Poco::Logger& Log()
{
    static Poco::Logger& logger = Poco::Logger::get("ScanServerSubsystem");
    return logger;
}

} // namespace

void ScanMessage::Read(Poco::Net::StreamSocket& socket, std::vector<char>& buffer, std::size_t count)
{
    buffer.clear();
    char scratch[ReceiveBufferSize];
    while (buffer.size() < count) {
        const int want = static_cast<int>(std::min(count - buffer.size(), ReceiveBufferSize));
        const int got = socket.receiveBytes(scratch, want);
        if (got < 1)
            break;
        buffer.insert(buffer.end(), scratch, scratch + got);
    }
    if (buffer.size() != count)
        throw Poco::Exception("partial read");
}

void ScanMessage::Send(Poco::Net::StreamSocket& socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int piece = static_cast<int>(std::min(bytes.size() - sent, SendPieceSize));
        const int written = socket.sendBytes(bytes.data() + sent, piece);
        if (written <= 0)
            break;
        sent += static_cast<std::size_t>(written);
    }
    if (sent != bytes.size())
        throw Poco::Exception("partial send");
}

bool ScanMessage::Send(const std::string& request, Poco::Net::StreamSocket& socket)
{
    try {
        const uint32_t length = Poco::ByteOrder::toNetwork(static_cast<Poco::UInt32>(request.size()));
        std::string bytes(reinterpret_cast<const char*>(&length), sizeof length);
        bytes += request;
        Send(socket, bytes);
        return true;
    } catch (const Poco::Exception& e) {
        Log().error("Exception while sending request: %s", e.displayText());
        return false;
    }
}

std::string ScanMessage::Receive(Poco::Net::StreamSocket& socket)
{
    std::vector<char> buffer;
    try {
        Read(socket, buffer, sizeof(uint32_t));
    } catch (const Poco::Exception&) {
        Log().error("can not read Message length from the socket");
        return {};
    }
    uint32_t length = 0;
    std::memcpy(&length, buffer.data(), sizeof length);
    length = Poco::ByteOrder::fromNetwork(static_cast<Poco::UInt32>(length));
    if (length < 1 || length > MaxAnswerLength) {
        Log().error("Message length are not valid %d", static_cast<int>(length));
        return {};
    }
    try {
        Read(socket, buffer, length);
    } catch (const Poco::Exception&) {
        Log().error("can not read Message from the socket");
        return {};
    }
    return std::string(buffer.begin(), buffer.end());
}

} // namespace AVScan
} // namespace Veltra
