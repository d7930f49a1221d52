#pragma once
// The message socket every local conversation of the product goes through: the scan
// server's socket, the client daemon's command socket and their clients.
//
// A message on the wire is a 4-byte big-endian payload length followed by the payload.
// Sends write the payload in pieces of at most SendPieceSize bytes and never send an
// empty message; reads refuse announced lengths above MaxMessageSize. Operations report
// failure through their result (and an error-level line on the "vlsocket.socket" logger)
// instead of throwing; only the constructors that connect at once and AsyncAccept throw.
// No time-out applies unless the caller sets one. Reads and sends never block inside the
// system: they wait for the descriptor to be ready, within the time-outs, only when it
// has nothing to give or take at once. A socket given an abort signal waits for its peer
// only until the signal is raised: sends, reads and connects then fail at once.
#include "vlsocket/AbortSignal.h"
#include "vlutil/FileDescriptor.h"

#include <Poco/Logger.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/SocketDefs.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRA {

class Socket {
public:
    // Connection status kept for the owner (a connection pool, a worker); the socket
    // itself only ever writes SOCKET_CLOSED (at creation and in Close).
    enum SocketState : std::int32_t {
        SOCKET_IN_USE = 1,
        SOCKET_IDLE = 2,
        SOCKET_CLOSED = 3,
    };

    // Last connection error recorded by the owner; 0 until the owner records one.
    enum LastConnectionError : std::int32_t {
        NO_CONNECTION_ERROR = 0,
        CONNECTION_FAILED = 1,
        PROTOCOL_ERROR = 2,
    };

    // Largest payload a reader accepts (100 MiB; exactly this size is still read).
    static constexpr std::uint32_t MaxMessageSize = 104857600;
    // Largest piece handed to the operating system by one send call.
    static constexpr std::size_t SendPieceSize = 1024;
    // Receive buffer of one read call.
    static constexpr std::size_t ReceiveBufferSize = 10240;

    // Unconnected; connect later with Connect.
    Socket();
    // Unconnected stream socket of the given family.
    explicit Socket(Poco::Net::AddressFamily::Family family);
    // Connects at once; a failure to connect throws the socket library's exception.
    explicit Socket(Poco::Net::SocketAddress& address);
    // `address` is a path for the local family, host and port joined by ":" otherwise.
    Socket(Poco::Net::AddressFamily::Family family, const std::string& address);
    // A text beginning with "/" is a Unix-domain path, anything else "host:port".
    explicit Socket(const std::string& address);
    // Wraps an already connected (accepted) stream socket; keeps `address`.
    Socket(Poco::Net::StreamSocket socket, Poco::Net::SocketAddress address);

    virtual ~Socket();

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Time-outs of single sends and receives (0 = none). A time-out set before the
    // socket has a connection is kept and applied when it connects; it is kept across
    // Close and Connect as well. 0 on success, -1 on failure.
    virtual int SetReceiveTimeout(const Poco::Timespan& timeout);
    virtual int SetSendTimeout(const Poco::Timespan& timeout);
    virtual int SetTimeouts(const Poco::Timespan& timeout);
    // The same time-out for this class's own sends and receives only: kept by the object,
    // not set on the descriptor. For a connection nothing else reads or writes (an accepted
    // one) that saves two system calls.
    void SetWaitTimeouts(const Poco::Timespan& timeout)
    {
        m_receiveTimeout = timeout;
        m_sendTimeout = timeout;
    }
    // Bound of one whole Read (header and payload together; 0 = none). The receive
    // time-out bounds each receive only, so a peer that trickles a byte at a time could
    // otherwise hold a reader for ever; with a deadline the read fails once it passes.
    void SetReadDeadline(const Poco::Timespan& total) { m_readDeadline = total; }
    // Largest payload the following reads take, at most MaxMessageSize (the default). A
    // message that announces more is refused at its length: the read fails with nothing of
    // the payload read (the connection cannot be followed any further) and RefusedLength()
    // tells what it announced. A server sets it to what its peer may send before a read.
    void SetReadLimit(std::uint32_t limit) { m_readLimit = limit < MaxMessageSize ? limit : MaxMessageSize; }
    std::uint32_t ReadLimit() const { return m_readLimit; }
    // The length the latest read refused for passing the read limit; 0 when it refused none.
    std::uint64_t RefusedLength() const { return m_refusedLength; }
    // Raising `signal` ends the send, read or connect in progress and fails every later
    // one. Empty: none.
    void SetAbortSignal(std::shared_ptr<AbortSignal> signal) { m_abort = std::move(signal); }
    // Whether the abort signal is raised.
    bool Aborted() const { return m_abort && m_abort->raised(); }

    // One message: the payload size, or -1 (empty payload, cancelled, any failure).
    virtual int Send(const std::string& payload);
    // One message into `out`: its size; 0 when the peer closed after the header (out
    // unchanged); -1 when cancelled, no header or a header of 0, a length over
    // MaxMessageSize, and on any failure.
    virtual int Read(std::string& out);
    // As Read, and on a Unix-domain socket a file descriptor the peer sent with the
    // message's first bytes (SCM_RIGHTS) goes to `descriptor` (else it holds nothing).
    // Descriptors sent with later bytes, and any on other sockets, are closed unseen. A
    // subclass that reads its own way (TLS, in memory) is read through its Read and hands
    // no descriptor.
    int ReadWithDescriptor(std::string& out, Veltra::FileDescriptor& descriptor);
    // One message only if its announced length equals `expected`; the payload is
    // appended to `out`. The size of `out`; 0 for no header or a header of 0; -1 when
    // cancelled, the length differs (the payload stays unread) or on failure.
    virtual int Read(std::string& out, unsigned int expected);

    // Status becomes SOCKET_CLOSED, the descriptor is closed. Connect may follow.
    virtual void Close();
    // Resets the connection instead of draining it, then Close.
    virtual void ForceClose();
    // Shuts down both directions.
    virtual void Shutdown();

    virtual Socket& operator<<(std::string payload);
    // Sends the decimal text of the number as one message.
    virtual Socket& operator<<(int number);
    virtual Socket& operator>>(std::string& out);

    // 1 Unix-domain, 2 IPv4/IPv6, 0 otherwise (by the stored address).
    virtual int Type();
    virtual SocketState Status();
    virtual void SetStatus(SocketState status);
    virtual LastConnectionError ConnectionError();
    virtual void ConnectionError(LastConnectionError error);
    // Empty on a plain socket.
    virtual std::string GetId();
    virtual std::string GetPeerName();
    // Creation time, then the end of the latest send or read loop, in seconds of
    // Veltra::MonotonicSeconds (never a date).
    virtual time_t SocketLiveTime();
    // Every later (and the next piece of a running) send or read fails. Never undone.
    // A read blocked inside the operating system is not woken.
    virtual void Cancel();
    // Whether a read in progress has waited a whole receive time-out for its peer without
    // a byte coming, and waits on. Never for this class: its read fails once the receive
    // time-out passes. A kind whose reads try again after a time-out tells.
    virtual bool PeerSilent();

    // Address text as in Socket(const std::string&). 0 on success, -1 on failure.
    virtual int Connect(const std::string& address);
    virtual int Connect(const std::string& address, const Poco::Timespan& timeout);
    // Starts a non-blocking connect; sends and reads then wait for readiness
    // (bounded by the time-outs set, if any).
    virtual int ConnectNB(const std::string& address);
    // Not supported on a plain socket: throws Poco::Exception "Not Implemented".
    virtual void AsyncAccept();
    // -1 when no descriptor is open.
    virtual int FileDescriptor();

    // Who connected a Unix-domain socket, as the kernel took it at the connect.
    struct Credentials {
        pid_t pid = 0;
        uid_t uid = static_cast<uid_t>(-1);
        gid_t gid = static_cast<gid_t>(-1);
    };
    // The connecting process's credentials (SO_PEERCRED), read at the first call and kept:
    // they never change for a connection, and several parts of a server ask for them.
    // False for any other kind of socket and when they cannot be read.
    bool PeerCredentials(Credentials& credentials);

    // Reads the 4-byte header; 0 when the peer closed before any header byte and on
    // failure (logged).
    unsigned int ReadInitSequence();
    // The same, keeping a descriptor that came with the header in `*descriptor` when
    // `descriptor` is given and holds none yet.
    unsigned int ReadInitSequence(int* descriptor);
    // Waits up to `timeout` for readiness in `mode` (Poco::Net::Socket::SelectMode
    // bits); false on time-out or failure.
    bool Poll(Poco::Timespan timeout, int mode);
    // The address the socket was created or last connected with; for an accepted
    // socket the listening socket's address.
    const Poco::Net::SocketAddress& Address() const { return m_address; }

    // IPv4 addresses of `host` in resolver order, each as 4 bytes in network order.
    static std::vector<std::string> getIPs(const std::string& host);

    // "/..." is a Unix-domain path, anything else "host:port". Throws on bad text.
    static Poco::Net::SocketAddress ParseAddress(const std::string& address);
    // 1 Unix-domain, 2 IPv4/IPv6, 0 otherwise.
    static int AddressType(const Poco::Net::SocketAddress& address);

protected:
    // Sets the live time to now.
    void Touch();
    // Applies the stored time-outs to the current descriptor (after a connect).
    void ApplyTimeouts();
    void DropFailedConnection();

    std::atomic<SocketState> m_status{SOCKET_CLOSED};
    std::atomic<bool> m_cancelled{false};
    std::atomic<time_t> m_liveTime{0};
    std::atomic<LastConnectionError> m_connectionError{NO_CONNECTION_ERROR};
    Poco::Net::SocketAddress m_address;
    Poco::Net::StreamSocket m_socket;
    Poco::Logger& m_logger;
    Poco::Timespan m_receiveTimeout{0};
    Poco::Timespan m_sendTimeout{0};
    Poco::Timespan m_readDeadline{0};
    std::uint32_t m_readLimit = MaxMessageSize;
    std::uint64_t m_refusedLength = 0;
    std::shared_ptr<AbortSignal> m_abort;

private:
    // Not a once flag: its completion wakes possible waiters with a system call, at
    // every connection; an uncontended lock costs none.
    std::mutex m_credentialsLock;
    bool m_credentialsAsked = false;
    bool m_credentialsRead = false;
    Credentials m_credentials;
    // Throws when the abort signal is raised.
    void CheckAbort() const;
    // An error-level line, or an information-level one once the abort signal is raised:
    // a call ended that way failed on purpose.
    void LogFailure(const std::string& text) const;
    // The end of the read in progress when a read deadline is set.
    std::chrono::steady_clock::time_point m_readEnd{};
    bool m_readBounded = false;
    // Starts the deadline of one Read.
    void BeginRead();
    // Sends the whole buffer in pieces; throws on failure.
    void Sendprivate(const char* data, std::size_t size);
    // Receives exactly `size` bytes into `out`; returns 0 when nothing arrived before
    // the peer closed (or when cancelled), else `size`; throws on failure. With
    // `descriptor`, the first receive takes a descriptor sent with the bytes.
    std::size_t Readprivate(std::string& out, std::size_t size, int* descriptor = nullptr);
    int ReadMessage(std::string& out, int* descriptor);
    // Waits until the descriptor is ready for `mode`, at most `timeout` (0 = no limit);
    // throws Poco::TimeoutException when it is not, and
    // Poco::Net::ConnectionAbortedException when the abort signal is raised first.
    void WaitReady(int mode, const Poco::Timespan& timeout);
};

} // namespace VELTRA
