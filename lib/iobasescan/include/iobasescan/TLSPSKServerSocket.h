#pragma once
// The listening side of the remote scan server: the TCP listening socket and the
// server's one TLS context, whose pre-shared-key callback looks each client's key
// up by the identity it presents.
//
// Accepting never waits for TLS. Every accepted connection joins the handshakes in
// progress, which one handshake thread drives together, each without blocking, so that
// a client that stays silent or trickles bytes delays no other client's handshake. A
// connection whose first byte does not come soon, or whose handshake is not done by its
// deadline, is dropped. Handshakes in progress are bounded in all (beyond it new
// connections are refused at once) and per peer address within that: a new connection
// from an address whose share is full takes the place of that address's oldest handshake
// that has not sent a byte yet, so that agents behind one NAT address are not locked out
// by a peer there that opens silent connections; only when every handshake from the
// address has spoken is the newcomer refused. When the process has run out of file
// descriptors accepting fails; OutOfDescriptors() then tells the accept loop to pause.
// Repeated failures are logged at a rate, not once each. A finished handshake hands its
// connection to the pool (connected or terminated list).
#include "iobasescan/SocketPool.h"
#include "iobasescan/TLSPSKSocket.h"

#include "vlsocket/RateLimit.h"

#include <Poco/Net/ServerSocket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VELTRA {

class ClientKeyMap;

class TLSPSKServerSocket : public TLSPSKSocket {
public:
    // Whole handshake of one connection, however the client behaves.
    static constexpr Poco::Timespan::TimeDiff HandshakeTimeoutMicroseconds = 10 * 1000000LL;
    // Time a new connection has to send its first byte.
    static constexpr Poco::Timespan::TimeDiff FirstByteTimeoutMicroseconds = 2 * 1000000LL;
    // Send and receive time-outs of a handshaken connection.
    static constexpr Poco::Timespan::TimeDiff ConnectionTimeoutMicroseconds = 60 * 1000000LL;
    // Handshakes in progress at most, in all and from one address.
    static constexpr std::size_t MaxPendingHandshakes = 256;
    static constexpr std::size_t MaxPendingPerAddress = 32;
    // At most one log line of a kind of repeated failure in this time.
    static constexpr std::chrono::milliseconds LogInterval{10000};
    static const char* const CipherList; // "!NULL:!aNULL@STRENGTH:!RC4:!3DES:PSK"

    struct Options {
        ClientKeyMap* keys = nullptr; // null: the process-wide map
        Poco::Timespan handshakeTimeout{HandshakeTimeoutMicroseconds};
        Poco::Timespan firstByteTimeout{FirstByteTimeoutMicroseconds};
        Poco::Timespan connectionTimeout{ConnectionTimeoutMicroseconds};
        std::size_t maxPending = MaxPendingHandshakes;
        std::size_t maxPendingPerAddress = MaxPendingPerAddress;
        std::chrono::milliseconds logInterval = LogInterval;
    };

    static bool Initialize();
    static bool Uninitialize();

    TLSPSKServerSocket();
    explicit TLSPSKServerSocket(Options options);
    ~TLSPSKServerSocket() override;

    void SocketPool(VELTRA::SocketPool* pool) { m_pool = pool; }
    VELTRA::SocketPool* Pool() const { return m_pool; }
    int Bind(const std::string& address, Poco::Net::AddressFamily::Family family, bool reuseAddress);
    int Listen(int backlog);
    bool Select(long milliseconds);
    // Accepts one pending connection and hands it to the handshake thread (or refuses it
    // when the bound of all handshakes is reached).
    void AsyncAccept() override;
    // Whether the last accept failed for lack of file descriptors.
    bool OutOfDescriptors() const { return m_outOfDescriptors; }
    int FileDescriptor() override;
    // The address actually bound ("address:port").
    std::string BoundAddress() const;

    // Accepted connections the handshake thread has not taken up yet.
    size_t AcceptedCount();
    // Handshakes in progress (taken up and not yet done).
    int HandshakesRunning() { return static_cast<int>(m_running.load()); }
    SSL_CTX* Context() const { return m_context; }
    ClientKeyMap& Keys();
    const Options& options() const { return m_options; }

private:
    struct Handshake;

    // The handshake thread: drives every handshake in progress.
    void handshakes();
    // One step of one handshake; false when it has ended (done or failed).
    bool advance(Handshake& handshake);
    void finish(Handshake& handshake, bool done);
    // Closes a connection that never gets a handshake (refused, or dropped for a newer one).
    void discard(Handshake& handshake);
    // Whether the peer has sent no byte yet (none read, none waiting).
    static bool silent(const Handshake& handshake);
    // Logs `text` for `kind` at the log rate.
    void logAtRate(const std::string& kind, const std::string& text);

    Options m_options;
    VELTRA::SocketPool* m_pool = nullptr;
    std::mutex m_acceptedLock;
    // Accepted connections with the address they count against.
    std::deque<std::pair<std::shared_ptr<TLSPSKSocket>, std::string>> m_accepted;
    // Handshakes accepted or in progress, guarded by m_acceptedLock. The share of each
    // address is kept by the handshake thread alone.
    std::size_t m_pendingTotal = 0;
    std::atomic<std::size_t> m_running{0};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_outOfDescriptors{false};
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
    Poco::Logger& m_serverLogger;
    std::mutex m_logLock;
    std::map<std::string, std::unique_ptr<RateLimit>> m_logRates;
    Poco::Net::SocketAddress m_bound;
    Poco::Net::ServerSocket m_listen;
};

unsigned int psk_server_cb(SSL* ssl, const char* identity, unsigned char* psk, unsigned int maxPskLen);
bool thread_setup();
bool thread_cleanup();

} // namespace VELTRA
