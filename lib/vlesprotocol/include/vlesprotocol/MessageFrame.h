#pragma once
// One frame of the control protocol in memory: the message type, the body length and
// the JSON body. On the wire a 12-byte header (version 1, type, length; each a 32-bit
// big-endian number) precedes the body (SocketWrapper).
#include <cstdint>
#include <string>

namespace VELTRA::CommunicationProtocol {

class MessageFrame {
public:
    MessageFrame() = default;
    MessageFrame(std::int32_t frameType, std::int32_t frameLength, std::string frameBody)
        : type(frameType), length(frameLength), body(std::move(frameBody))
    {
    }
    virtual ~MessageFrame() = default;
    MessageFrame(const MessageFrame&) = default;
    MessageFrame& operator=(const MessageFrame&) = default;
    MessageFrame(MessageFrame&&) = default;
    MessageFrame& operator=(MessageFrame&&) = default;

    std::int32_t type = 0;
    // Senders set it to the body's byte count.
    std::int32_t length = 0;
    std::string body;
};

} // namespace VELTRA::CommunicationProtocol
