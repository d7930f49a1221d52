#pragma once
// The framing of the scan server's socket as the daemon speaks it: a 4-byte big-endian
// length and that many bytes of text, for requests and answers alike. The socket is a
// non-blocking Unix-domain one; every wait for it is bounded by the caller's time-out,
// and ends early (errno ECANCELED) once the caller's stop signal (a descriptor, -1 for
// none) is readable.
#include <Poco/Timespan.h>

#include <cstddef>
#include <string>

namespace Veltra {
namespace AVScan {

class ScanMessage {
public:
    // Answers longer than this are refused.
    static constexpr std::size_t MaxAnswerLength = 104857600;
    // Bytes handed to the system by one send, at most.
    static constexpr std::size_t SendPieceSize = 1024;

    // One framed request, the header and the text in pieces of at most SendPieceSize
    // bytes; `descriptor` (when not negative) goes with the first piece. False (logged)
    // when it could not all be sent, or the socket took nothing for `timeout`.
    static bool Send(int socket, const std::string& request, int descriptor, const Poco::Timespan& timeout,
                     int stopSignal = -1);
    // One framed answer; empty (logged) on failure, on a length of 0 or above the limit,
    // or when nothing came for `timeout`.
    static std::string Receive(int socket, const Poco::Timespan& timeout, int stopSignal = -1);

    ScanMessage() = delete;
};

} // namespace AVScan
} // namespace Veltra
