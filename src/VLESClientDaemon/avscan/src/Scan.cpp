#include "vlesclientd/AVScan/Scan.h"

#include "vlesclientd/AVScan/ScanMessage.h"
#include "vlesclientd/AVScan/ScanServerReach.h"

#include "vlutil/FileDescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Veltra {
namespace AVScan {

namespace {

// Looked up once: a scan runs for every open, and the lookup takes a process-wide lock.
Poco::Logger& Log()
{
    static Poco::Logger& logger = Poco::Logger::get("AVScan.Scan");
    return logger;
}

bool StartsWith(const std::string& text, const char* word)
{
    return text.rfind(word, 0) == 0;
}

} // namespace

Scan::Scan(const std::string& socketPath, const Poco::Timespan& timeout, int stopSignal)
    : m_logger(Log()), m_socketPath(socketPath), m_timeout(timeout), m_stopSignal(stopSignal)
{
}

std::string Scan::ScanFile(const std::string& path, int descriptor)
{
    return SendReceiveMessage("SOA#scan:" + path, descriptor);
}

std::string Scan::CoreInfo()
{
    return SendReceiveMessage("coreinfo");
}

std::string Scan::SetScanProfile(std::map<std::string, std::string> values)
{
    std::string request = "SOA#set:";
    bool first = true;
    for (const auto& entry : values) {
        if (!first)
            request += "|";
        first = false;
        request += entry.first + "=" + entry.second;
    }
    return SendReceiveMessage(request);
}

std::string Scan::SendReceiveMessage(const std::string& request, int descriptor)
{
    // Plain system calls on a non-blocking socket: one connection per request is the
    // protocol, so its set-up is paid for every scan of an open.
    Veltra::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string failure;
    if (!socket)
        failure = std::strerror(errno);
    else if (m_socketPath.size() >= sizeof address.sun_path)
        failure = "socket path too long: " + m_socketPath;
    else {
        std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
        if (!Connect(socket.get(), address))
            failure = std::strerror(errno);
    }
    if (!failure.empty()) {
        m_logger.error("Exception while starting: %s", failure);
        // The scan server is gone: opens go unscanned. Logged once, not once per open.
        ScanServerReach::Instance().Failed(m_socketPath, failure);
        return {};
    }
    if (!ScanMessage::Send(socket.get(), request, descriptor, m_timeout, m_stopSignal))
        return {};
    std::string answer = ScanMessage::Receive(socket.get(), m_timeout, m_stopSignal);
    // A server that is there but answers late or badly is no change of protection (each
    // such request is logged above); one that answers is.
    if (!answer.empty())
        ScanServerReach::Instance().Answered();
    return answer;
}

bool Scan::Connect(int socket, const sockaddr_un& address) const
{
    const auto* target = reinterpret_cast<const sockaddr*>(&address);
    if (::connect(socket, target, sizeof address) == 0)
        return true;
    if (errno != EAGAIN)
        return false;
    // The server's backlog is full: wait for a place, blocking, at most the time-out.
    const int flags = ::fcntl(socket, F_GETFL);
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(m_timeout.totalSeconds());
    limit.tv_usec = static_cast<suseconds_t>(m_timeout.useconds());
    const bool connected = flags >= 0 && ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
                           ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0 &&
                           ::connect(socket, target, sizeof address) == 0;
    const int error = errno;
    if (flags >= 0)
        ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    errno = error;
    return connected;
}

unsigned Scan::FileActionBits(std::initializer_list<FileAction> actions)
{
    unsigned bits = 0;
    for (FileAction action : actions)
        bits |= 1u << static_cast<unsigned>(action);
    return bits & 0x7u;
}

unsigned Scan::ParseResult(const std::string& answer)
{
    if (StartsWith(answer, "OK"))
        return FileActionBits({FileAction::Allow, FileAction::Cache});
    if (StartsWith(answer, "CURED"))
        return FileActionBits({FileAction::Allow, FileAction::Report});
    if (StartsWith(answer, "INFECTED") || StartsWith(answer, "SUSPICIOUS"))
        return FileActionBits({FileAction::Cache, FileAction::Report});
    return FileActionBits({FileAction::Allow});
}

} // namespace AVScan
} // namespace Veltra
