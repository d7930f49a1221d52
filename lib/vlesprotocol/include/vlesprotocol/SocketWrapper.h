#pragma once
// Reads and writes frames of the control protocol on a connected stream socket. A frame
// is a 12-byte header (version 1, message type, body length; each an unsigned 32-bit
// big-endian number) followed by the body; nothing ends a frame but its length.
// Stateless: one thread may read a socket while another writes it; two readers or two
// writers of one socket are serialised by the caller.
#include "vlesprotocol/Message.h"
#include "vlesprotocol/MessageFrame.h"

#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <memory>
#include <string>
#include <vector>

namespace VELTRA::CommunicationProtocol {

class SocketWrapper {
public:
    static constexpr std::uint32_t Version = 1;
    static constexpr std::size_t HeaderSize = 12;
    // Largest body a frame may carry (10 MiB; exactly this size is still read).
    static constexpr std::uint32_t MaxBodyLength = 10485760;
    // Largest piece asked of one receive, and handed to one send.
    static constexpr std::size_t ReceiveBufferSize = 10240;
    static constexpr std::size_t SendPieceSize = 1024;
    // Why no frame was read when the connection ended between two frames.
    static const char* const ConnectionEnded;

    // One frame, or an empty pointer on any failure (wrong version, a length over
    // MaxBodyLength, a closed or failing socket). Never throws. After a failure the
    // stream stands somewhere inside a frame: the connection is of no further use.
    static std::unique_ptr<MessageFrame> Read(Poco::Net::StreamSocket& socket);
    // The same within `deadline` for the whole frame (0: no bound), so that a peer that
    // stops in the middle of a frame cannot hold the reader; `failure`, when given,
    // receives why no frame was read: ConnectionEnded when the connection ended (or was
    // shut down) before a frame's first byte, as a peer's ordinary end does.
    static std::unique_ptr<MessageFrame> Read(Poco::Net::StreamSocket& socket, const Poco::Timespan& deadline,
                                              std::string* failure);
    // Writes one frame; false when its length exceeds MaxBodyLength or differs from the
    // body's size, or when the socket fails. Never throws.
    static bool Send(Poco::Net::StreamSocket& socket, MessageFrame& frame);
    // The 12 header bytes: 00 00 00 01, the type and the length, each big-endian.
    static std::string CreateHeader(Message::MessageType type, int length);

    // Exactly `n` bytes into `out`; throws Poco::Exception("partial Read") when the peer
    // closes before; errors of the socket pass through.
    static void Read(Poco::Net::StreamSocket& socket, std::vector<char>& out, int n);
    // Every byte of `buffer`; errors of the socket pass through.
    static void Send(Poco::Net::StreamSocket& socket, const std::string& buffer);
    // One big-endian 32-bit number; false on any failure.
    static bool ReadHeader(Poco::Net::StreamSocket& socket, int& out);
};

} // namespace VELTRA::CommunicationProtocol
