#include "vlsocket/Socket.h"

#include "vlsocket/DescriptorPassing.h"
#include "vlutil/HeldLogger.h"
#include "vlutil/MonotonicSeconds.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Net/NetException.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <typeinfo>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace VELTRA {

namespace {


// Sends never raise SIGPIPE: a peer that went away is a failed send, not a dead process.
constexpr int SendFlags = MSG_NOSIGNAL;

// The time base of SocketLiveTime: idle and waiting times are measured against it.
time_t now()
{
    return Veltra::MonotonicSeconds();
}

// Looked up once: the logger registry's look-up takes a process-wide lock, and a server
// makes a socket for every connection. The reference held keeps it past a shutdown of
// the registry.
Poco::Logger& socketLogger()
{
    static Poco::Logger& logger = Veltra::HeldLogger("vlsocket.socket");
    return logger;
}

} // namespace

Socket::Socket()
    : m_logger(socketLogger())
{
    Touch();
}

Socket::Socket(Poco::Net::AddressFamily::Family family)
    : m_socket(family)
    , m_logger(socketLogger())
{
    Touch();
}

Socket::Socket(Poco::Net::SocketAddress& address)
    : m_address(address)
    , m_socket(address)
    , m_logger(socketLogger())
{
    Touch();
}

Socket::Socket(Poco::Net::AddressFamily::Family family, const std::string& address)
    : m_address(family, address)
    , m_socket(m_address)
    , m_logger(socketLogger())
{
    Touch();
}

Socket::Socket(const std::string& address)
    : m_address(ParseAddress(address))
    , m_socket(m_address)
    , m_logger(socketLogger())
{
    Touch();
}

Socket::Socket(Poco::Net::StreamSocket socket, Poco::Net::SocketAddress address)
    : m_address(std::move(address))
    , m_socket(std::move(socket))
    , m_logger(socketLogger())
{
    Touch();
}

Socket::~Socket()
{
    try {
        if (m_socket.impl()->initialized())
            m_socket.close();
    } catch (...) {
    }
}

Poco::Net::SocketAddress Socket::ParseAddress(const std::string& address)
{
    if (!address.empty() && address.front() == '/')
        return Poco::Net::SocketAddress(Poco::Net::AddressFamily::UNIX_LOCAL, address);
    return Poco::Net::SocketAddress(address);
}

int Socket::AddressType(const Poco::Net::SocketAddress& address)
{
    switch (address.family()) {
    case Poco::Net::AddressFamily::UNIX_LOCAL:
        return 1;
    case Poco::Net::AddressFamily::IPv4:
    case Poco::Net::AddressFamily::IPv6:
        return 2;
    default:
        return 0;
    }
}

void Socket::Touch()
{
    m_liveTime.store(now());
}

void Socket::ApplyTimeouts()
{
    // A fresh descriptor carries no time-outs; give it the ones the caller asked for.
    if (m_sendTimeout.totalMicroseconds() != 0)
        m_socket.setSendTimeout(m_sendTimeout);
    if (m_receiveTimeout.totalMicroseconds() != 0)
        m_socket.setReceiveTimeout(m_receiveTimeout);
}

int Socket::SetReceiveTimeout(const Poco::Timespan& timeout)
{
    m_receiveTimeout = timeout;
    if (!m_socket.impl()->initialized())
        return 0; // applied when the socket connects
    try {
        m_socket.setReceiveTimeout(timeout);
        return 0;
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Failed to set Receive timeout: %s", e.displayText()));
        return -1;
    }
}

int Socket::SetSendTimeout(const Poco::Timespan& timeout)
{
    m_sendTimeout = timeout;
    if (!m_socket.impl()->initialized())
        return 0; // applied when the socket connects
    try {
        m_socket.setSendTimeout(timeout);
        return 0;
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Failed to set Send timeout: %s", e.displayText()));
        return -1;
    }
}

int Socket::SetTimeouts(const Poco::Timespan& timeout)
{
    const int sendResult = SetSendTimeout(timeout);
    const int receiveResult = SetReceiveTimeout(timeout);
    return (sendResult != 0 || receiveResult != 0) ? -1 : 0;
}

void Socket::CheckAbort() const
{
    if (Aborted())
        throw Poco::Net::ConnectionAbortedException("aborted");
}

void Socket::LogFailure(const std::string& text) const
{
    // A call its owner ended (a daemon that stops) failed on purpose.
    if (Aborted())
        m_logger.information(text);
    else
        m_logger.error(text);
}

void Socket::WaitReady(int mode, const Poco::Timespan& timeout)
{
    const int fd = FileDescriptor();
    if (fd < 0)
        throw Poco::Net::InvalidSocketException();
    pollfd pfd[2]{};
    pfd[0].fd = fd;
    pfd[0].events = static_cast<short>(((mode & Poco::Net::Socket::SELECT_READ) ? POLLIN : 0) |
                                       ((mode & Poco::Net::Socket::SELECT_WRITE) ? POLLOUT : 0));
    pfd[1].fd = m_abort ? m_abort->descriptor() : -1; // a negative descriptor is ignored
    pfd[1].events = POLLIN;
    const bool limited = timeout.totalMicroseconds() > 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout.totalMicroseconds());
    for (;;) {
        CheckAbort();
        int waitMs = -1;
        if (limited) {
            // Rounded up: a wait cut short by rounding would end before its time.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            waitMs = static_cast<int>(std::max<long long>(0, (left + 999) / 1000));
        }
        const int rc = ::poll(pfd, 2, waitMs);
        CheckAbort();
        if (rc > 0)
            return; // ready, or an error the next call reports
        if (rc == 0) {
            if (limited && std::chrono::steady_clock::now() < deadline)
                continue;
            throw Poco::TimeoutException();
        }
        if (errno != EINTR)
            throw Poco::Net::NetException(std::strerror(errno), errno);
    }
}

void Socket::Sendprivate(const char* data, std::size_t size)
{
    if (m_cancelled.load()) {
        m_logger.error(Poco::format("Cancel called in socket with FD: %d", FileDescriptor()));
        throw Poco::IOException("cancelled");
    }
    const int fd = FileDescriptor();
    if (fd < 0)
        throw Poco::Net::InvalidSocketException();
    std::size_t sent = 0;
    do {
        const std::size_t piece = std::min(SendPieceSize, size - sent);
        CheckAbort();
        // Never blocks: a socket that cannot take the piece now is waited for, within the
        // send time-out, whether or not the descriptor itself is non-blocking.
        const ssize_t n = ::send(fd, data + sent, piece, SendFlags | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitReady(Poco::Net::Socket::SELECT_WRITE, m_sendTimeout);
        } else if (n < 0) {
            throw Poco::Net::NetException(std::strerror(errno), errno);
        }
    } while (sent < size && !m_cancelled.load());
    Touch();
    if (sent < size)
        throw Poco::IOException("partial send");
}

std::size_t Socket::Readprivate(std::string& out, std::size_t size, int* descriptor)
{
    if (m_cancelled.load())
        return 0;
    if (size > MaxMessageSize) {
        m_logger.error("Message to read is bigger than 100Mb");
        throw Poco::IOException("Message is too big");
    }
    const int fd = FileDescriptor();
    if (fd < 0)
        throw Poco::Net::InvalidSocketException();
    out.clear();
    char buffer[ReceiveBufferSize];
    do {
        const std::size_t want = std::min(size - out.size(), ReceiveBufferSize);
        CheckAbort();
        // The receive is tried first and waited for only when nothing is there: a request
        // is usually read whole without waiting at all. Every wait is bounded by what the
        // whole read has left (and by the receive time-out).
        ssize_t n;
        if (descriptor && *descriptor < 0 && out.empty())
            n = ReceiveWithDescriptor(fd, buffer, want, *descriptor, MSG_DONTWAIT);
        else
            n = ::recv(fd, buffer, want, MSG_DONTWAIT);
        if (n == 0)
            break; // the peer closed
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                throw Poco::Net::NetException(std::strerror(errno), errno);
            Poco::Timespan wait = m_receiveTimeout;
            if (m_readBounded) {
                auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                    m_readEnd - std::chrono::steady_clock::now()).count();
                if (left <= 0)
                    throw Poco::TimeoutException("read deadline passed");
                if (m_receiveTimeout.totalMicroseconds() > 0)
                    left = std::min<long long>(left, m_receiveTimeout.totalMicroseconds());
                wait = Poco::Timespan(left);
            }
            WaitReady(Poco::Net::Socket::SELECT_READ, wait);
            continue;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    } while (out.size() < size && !m_cancelled.load());
    Touch();
    if (out.empty())
        return 0;
    if (out.size() == size)
        return size;
    throw Poco::IOException("partial read");
}

void Socket::BeginRead()
{
    m_readBounded = m_readDeadline.totalMicroseconds() > 0;
    if (m_readBounded)
        m_readEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(m_readDeadline.totalMicroseconds());
}

unsigned int Socket::ReadInitSequence()
{
    return ReadInitSequence(nullptr);
}

unsigned int Socket::ReadInitSequence(int* descriptor)
{
    try {
        std::string header;
        if (Readprivate(header, 4, descriptor) == 0)
            return 0;
        const auto* b = reinterpret_cast<const unsigned char*>(header.data());
        return (static_cast<unsigned int>(b[0]) << 24) | (static_cast<unsigned int>(b[1]) << 16) |
               (static_cast<unsigned int>(b[2]) << 8) | static_cast<unsigned int>(b[3]);
    } catch (const Poco::Exception& e) {
        LogFailure(Poco::format("Failed to read Message length: %s", e.displayText()));
    } catch (const std::exception& e) {
        LogFailure(Poco::format("Failed to read Message length: %s", std::string(e.what())));
    }
    return 0;
}

int Socket::Send(const std::string& payload)
{
    if (payload.empty())
        return -1;
    if (payload.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return -1; // its size could not be reported
    const auto size = static_cast<std::uint32_t>(payload.size());
    const char header[4] = {static_cast<char>((size >> 24) & 0xFF), static_cast<char>((size >> 16) & 0xFF),
                            static_cast<char>((size >> 8) & 0xFF), static_cast<char>(size & 0xFF)};
    try {
        if (payload.size() <= SendPieceSize - sizeof header) {
            // A short message goes out in one piece: one system call, and the reader is
            // woken once for the whole of it.
            char message[SendPieceSize];
            std::memcpy(message, header, sizeof header);
            std::memcpy(message + sizeof header, payload.data(), payload.size());
            Sendprivate(message, sizeof header + payload.size());
        } else {
            Sendprivate(header, sizeof header);
            Sendprivate(payload.data(), payload.size());
        }
    } catch (...) {
        return -1;
    }
    return static_cast<int>(payload.size());
}

int Socket::Read(std::string& out)
{
    return ReadMessage(out, nullptr);
}

int Socket::ReadWithDescriptor(std::string& out, Veltra::FileDescriptor& descriptor)
{
    descriptor.reset();
    // A kind of socket that reads its own way (TLS, in memory) carries no descriptors: it
    // is read through its own Read.
    if (typeid(*this) != typeid(Socket))
        return Read(out);
    int received = -1;
    const int result = ReadMessage(out, Type() == 1 ? &received : nullptr);
    descriptor.reset(received);
    return result;
}

int Socket::ReadMessage(std::string& out, int* descriptor)
{
    if (m_cancelled.load())
        return -1;
    errno = 0;
    m_refusedLength = 0;
    BeginRead();
    const unsigned int size = ReadInitSequence(descriptor);
    if (size == 0)
        return -1;
    if (size > m_readLimit) {
        m_refusedLength = size;
        // Past the largest message of all the payload reader refuses it (and says so).
        if (size <= MaxMessageSize)
            return -1;
    }
    try {
        std::string payload;
        if (Readprivate(payload, size) == 0)
            return 0;
        out.swap(payload);
        return static_cast<int>(out.size());
    } catch (...) {
        return -1;
    }
}

int Socket::Read(std::string& out, unsigned int expected)
{
    if (m_cancelled.load())
        return -1;
    errno = 0;
    BeginRead();
    const unsigned int size = ReadInitSequence();
    if (size == 0)
        return 0;
    if (size != expected)
        return -1;
    try {
        std::string payload;
        if (Readprivate(payload, size) == 0)
            return 0;
        out.append(payload);
        return static_cast<int>(out.size());
    } catch (...) {
        return -1;
    }
}

void Socket::Close()
{
    m_status.exchange(SOCKET_CLOSED);
    try {
        if (m_socket.impl()->initialized())
            m_socket.close();
    } catch (...) {
    }
}

void Socket::ForceClose()
{
    try {
        m_socket.setLinger(true, 0);
    } catch (...) {
    }
    Close();
}

void Socket::Shutdown()
{
    try {
        m_socket.shutdown();
    } catch (...) {
    }
}

Socket& Socket::operator<<(std::string payload)
{
    Send(payload);
    return *this;
}

Socket& Socket::operator<<(int number)
{
    Send(std::to_string(number));
    return *this;
}

Socket& Socket::operator>>(std::string& out)
{
    Read(out);
    return *this;
}

int Socket::Type()
{
    return AddressType(m_address);
}

Socket::SocketState Socket::Status()
{
    return m_status.load();
}

void Socket::SetStatus(SocketState status)
{
    m_status.exchange(status);
}

Socket::LastConnectionError Socket::ConnectionError()
{
    return m_connectionError.load();
}

void Socket::ConnectionError(LastConnectionError error)
{
    m_connectionError.store(error);
}

std::string Socket::GetId()
{
    return {};
}

std::string Socket::GetPeerName()
{
    return {};
}

time_t Socket::SocketLiveTime()
{
    return m_liveTime.load();
}

void Socket::Cancel()
{
    m_cancelled.exchange(true);
}

bool Socket::PeerSilent()
{
    return false;
}

// A failed connect must leave no descriptor behind: callers take an open
// descriptor for a connected socket and would skip the next connect.
void Socket::DropFailedConnection()
{
    try {
        m_socket.close();
    } catch (...) {
    }
}

int Socket::Connect(const std::string& address)
{
    try {
        CheckAbort();
        m_address = ParseAddress(address);
        m_socket.connect(m_address);
        ApplyTimeouts();
        return 0;
    } catch (const Poco::Exception& e) {
        LogFailure(Poco::format("Failed to connect socket: %s", e.displayText()));
    } catch (const std::exception& e) {
        LogFailure(Poco::format("Failed to connect socket: %s", std::string(e.what())));
    }
    DropFailedConnection();
    return -1;
}

int Socket::Connect(const std::string& address, const Poco::Timespan& timeout)
{
    try {
        CheckAbort();
        m_address = ParseAddress(address);
        m_socket.connect(m_address, timeout);
        ApplyTimeouts();
        return 0;
    } catch (const Poco::Exception& e) {
        LogFailure(Poco::format("Failed to connect socket: %s", e.displayText()));
    } catch (const std::exception& e) {
        LogFailure(Poco::format("Failed to connect socket: %s", std::string(e.what())));
    }
    DropFailedConnection();
    return -1;
}

int Socket::ConnectNB(const std::string& address)
{
    try {
        CheckAbort();
        m_address = ParseAddress(address);
        m_socket.connectNB(m_address);
        ApplyTimeouts();
        return 0;
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("Failed to connect socket with %s: %s", address, e.displayText()));
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("Failed to connect socket with %s: %s", address, std::string(e.what())));
    }
    DropFailedConnection();
    return -1;
}

void Socket::AsyncAccept()
{
    throw Poco::Exception("Not Implemented");
}

int Socket::FileDescriptor()
{
    const auto fd = m_socket.impl()->sockfd();
    return fd == POCO_INVALID_SOCKET ? -1 : static_cast<int>(fd);
}

bool Socket::PeerCredentials(Credentials& credentials)
{
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    if (!m_credentialsAsked) {
        m_credentialsAsked = true;
        const int fd = FileDescriptor();
        // Only a Unix-domain peer has credentials; other sockets would be handed
        // placeholder ids (the overflow user, pid 0), which must not pass for an identity.
        // A socket made for a Unix-domain address (an accepted one keeps its listening
        // socket's) needs no question to the system for that; others are asked.
        auto unixDomain = [&] {
            if (AddressType(m_address) == 1)
                return true;
            sockaddr_storage local{};
            socklen_t localLength = sizeof local;
            return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
                   local.ss_family == AF_UNIX;
        };
        ucred cred{};
        socklen_t length = sizeof cred;
        if (fd >= 0 && unixDomain() && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 &&
            length == sizeof cred && cred.pid > 0) {
            m_credentials = {cred.pid, cred.uid, cred.gid};
            m_credentialsRead = true;
        }
    }
    if (m_credentialsRead)
        credentials = m_credentials;
    return m_credentialsRead;
}

bool Socket::Poll(Poco::Timespan timeout, int mode)
{
    try {
        return m_socket.poll(timeout, mode);
    } catch (...) {
        return false;
    }
}

std::vector<std::string> Socket::getIPs(const std::string& host)
{
    std::vector<std::string> result;
    // The reentrant resolver call: several threads may resolve at once.
    hostent entry{};
    hostent* found = nullptr;
    int error = 0;
    std::vector<char> work(8192);
    while (::gethostbyname_r(host.c_str(), &entry, work.data(), work.size(), &found, &error) == ERANGE &&
           work.size() < (1u << 20))
        work.resize(work.size() * 2);
    if (!found || found->h_addrtype != AF_INET || found->h_length != 4)
        return result;
    for (char** a = found->h_addr_list; a && *a; ++a)
        result.emplace_back(*a, 4);
    return result;
}

} // namespace VELTRA
