#pragma once
// The framing of the scan server's socket as the daemon speaks it: a 4-byte big-endian
// length and that many bytes of text, for requests and answers alike.
#include <Poco/Net/StreamSocket.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Veltra {
namespace AVScan {

class ScanMessage {
public:
    // Answers longer than this are refused.
    static constexpr std::size_t MaxAnswerLength = 104857600;

    // Exactly `count` bytes into `buffer` (cleared first); Poco::Exception "partial read"
    // when the peer closes before; a receive time-out raises its own exception.
    static void Read(Poco::Net::StreamSocket& socket, std::vector<char>& buffer, std::size_t count);
    // Every byte, in pieces of at most 1024; "partial send" when fewer were written.
    static void Send(Poco::Net::StreamSocket& socket, const std::string& bytes);
    // One framed request; false (logged) on failure.
    static bool Send(const std::string& request, Poco::Net::StreamSocket& socket);
    // One framed answer; empty (logged) on failure or a length of 0 or above the limit.
    static std::string Receive(Poco::Net::StreamSocket& socket);

    ScanMessage() = delete;
};

} // namespace AVScan
} // namespace Veltra
