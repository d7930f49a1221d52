#include "vlesclientd/AVScan/ScanMessage.h"

#include "vlsocket/DescriptorPassing.h"

#include <Poco/Logger.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace Veltra {
namespace AVScan {

namespace {

// An answer's header and a short answer come in one receive.
constexpr std::size_t FirstReceiveSize = 4096;
constexpr std::size_t ReceiveBufferSize = 10240;

Poco::Logger& Log()
{
    static Poco::Logger& logger = Poco::Logger::get("ScanServerSubsystem");
    return logger;
}

// Waits until the socket can take or give bytes; false after `timeout`, on an error, or
// (errno ECANCELED) once `stopSignal` is readable.
bool WaitFor(int socket, short events, const Poco::Timespan& timeout, int stopSignal)
{
    const long long ms = timeout.totalMilliseconds();
    struct pollfd pollers[2] = {{socket, events, 0}, {stopSignal, POLLIN, 0}};
    for (;;) {
        const int ready =
            ::poll(pollers, stopSignal >= 0 ? 2 : 1, ms > 0 ? static_cast<int>(std::min<long long>(ms, 0x7fffffff)) : -1);
        if (ready > 0 && pollers[1].revents != 0 && stopSignal >= 0) {
            errno = ECANCELED;
            return false;
        }
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A request given up because the daemon stops is no fault of the scan server's.
void LogFailure(const char* what)
{
    if (errno == ECANCELED)
        Log().information("%s: the daemon stops", std::string(what));
    else
        Log().error(what);
}

// Appends up to `want` bytes; false when the peer closed, failed or said nothing in time.
// `waitFirst`: the bytes are not expected yet (an answer the peer still has to work out),
// so the wait comes before the first receive, which would only find nothing.
bool ReceiveSome(int socket, std::string& into, std::size_t want, const Poco::Timespan& timeout, int stopSignal,
                 bool waitFirst = false)
{
    if (waitFirst && !WaitFor(socket, POLLIN, timeout, stopSignal))
        return false;
    const std::size_t had = into.size();
    into.resize(had + want);
    for (;;) {
        const ssize_t got = ::recv(socket, into.data() + had, want, 0);
        if (got > 0) {
            into.resize(had + static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(socket, POLLIN, timeout, stopSignal))
            continue;
        into.resize(had);
        return false;
    }
}

} // namespace

bool ScanMessage::Send(int socket, const std::string& request, int descriptor, const Poco::Timespan& timeout,
                       int stopSignal)
{
    const uint32_t length = htonl(static_cast<uint32_t>(request.size()));
    std::string bytes(reinterpret_cast<const char*>(&length), sizeof length);
    bytes += request;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const std::size_t piece = std::min(bytes.size() - sent, SendPieceSize);
        const ssize_t written = VELTRA::SendWithDescriptor(socket, bytes.data() + sent, piece, sent == 0 ? descriptor : -1);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(socket, POLLOUT, timeout, stopSignal))
            continue;
        if (written < 0 && errno == ECANCELED)
            LogFailure("request not sent");
        else
            Log().error("Exception while sending request: %s",
                        std::string(written < 0 ? std::strerror(errno) : "partial send"));
        return false;
    }
    return true;
}

std::string ScanMessage::Receive(int socket, const Poco::Timespan& timeout, int stopSignal)
{
    std::string bytes;
    while (bytes.size() < sizeof(uint32_t)) {
        if (!ReceiveSome(socket, bytes, FirstReceiveSize - bytes.size(), timeout, stopSignal, bytes.empty())) {
            LogFailure("can not read Message length from the socket");
            return {};
        }
    }
    uint32_t length = 0;
    std::memcpy(&length, bytes.data(), sizeof length);
    length = ntohl(length);
    if (length < 1 || length > MaxAnswerLength) {
        Log().error("Message length are not valid %d", static_cast<int>(length));
        return {};
    }
    const std::size_t total = sizeof(uint32_t) + length;
    while (bytes.size() < total) {
        if (!ReceiveSome(socket, bytes, std::min(total - bytes.size(), ReceiveBufferSize), timeout, stopSignal)) {
            LogFailure("can not read Message from the socket");
            return {};
        }
    }
    // One request, one answer: whatever might follow it is not read.
    return bytes.substr(sizeof(uint32_t), length);
}

} // namespace AVScan
} // namespace Veltra
