#include "iobasescan/PMSerializer.h"

#include <Poco/Logger.h>

#include <cstring>

namespace VELTRA {

namespace {

void put(std::string& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t get(const std::string& in, size_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
    return value;
}

} // namespace

const char* Connection::EnumToString(int state)
{
    switch (state) {
    case UNDEFINED: return "undefined";
    case CONNECTED: return "connected";
    case CLIENT_ABORTED: return "client aborted scan";
    case NO_SHARED_KEY: return "no shared key found";
    case WRONG_KEYS: return "wrong keys";
    case INCOMPLETE_MESSAGE: return "incomplete message";
    case TIMED_OUT: return "connection timed out";
    case INCONSISTENT_MESSAGES: return "inconsistent messages";
    case DISK_READ_FAILED: return "failed to read from disk";
    case DISK_WRITE_FAILED: return "failed to write to disk";
    case CONNECTION_RESET: return "connection reset by peer";
    default: return "unknown state";
    }
}

std::string PMSerializer::EncodeStruct(const MsgHeader& header)
{
    std::string out;
    out.reserve(HeaderSize);
    put(out, header.command, 2);
    put(out, header.subcommand, 2);
    put(out, header.responseCode, 2);
    put(out, static_cast<uint64_t>(header.offset), 8);
    put(out, static_cast<uint64_t>(header.length), 8);
    out.append(reinterpret_cast<const char*>(header.requestId), sizeof(header.requestId));
    return out;
}

int PMSerializer::DecodeString(const std::string& message, MsgHeader& header)
{
    if (message.size() < HeaderSize) {
        Poco::Logger::get("iobasescan.PMSerializer")
            .error("Not sufficient bytes in input, less than %?d", static_cast<int>(HeaderSize));
        return -1;
    }
    header.command = static_cast<uint16_t>(get(message, 0, 2));
    header.subcommand = static_cast<uint16_t>(get(message, 2, 2));
    header.responseCode = static_cast<uint16_t>(get(message, 4, 2));
    header.offset = static_cast<int64_t>(get(message, 6, 8));
    header.length = static_cast<int64_t>(get(message, 14, 8));
    std::memcpy(header.requestId, message.data() + 22, sizeof(header.requestId));
    return 0;
}

} // namespace VELTRA
