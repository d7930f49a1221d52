#pragma once
// The listening side of the remote scan server: the TCP listening socket and the
// server's one TLS context, whose pre-shared-key callback looks each client's key
// up by the identity it presents. Accepting never waits for TLS: accepted
// connections queue up, a scheduler starts at most five handshake tasks at a time
// and each hands its connection to the pool (connected or terminated list).
#include "iobasescan/SocketPool.h"
#include "iobasescan/TLSPSKSocket.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Task.h>
#include <Poco/TaskManager.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace VELTRA {

class ClientKeyMap;
class TLSPSKServerSocket;

class TLSPSKSocketQueue : public Poco::Runnable {
public:
    static constexpr int MaxHandshakes = 5;
    explicit TLSPSKSocketQueue(TLSPSKServerSocket& server);
    ~TLSPSKSocketQueue() override;
    void run() override;
    void cancel() { m_running = false; }
    // Cancels running handshakes and waits for them.
    void joinHandshakes();
    int running() { return m_tasks.count(); }

private:
    TLSPSKServerSocket& m_server;
    Poco::ThreadPool m_pool;
    Poco::TaskManager m_tasks;
    std::atomic<bool> m_running{true};
    Poco::Logger& m_logger;
};

class SSLConnectionAcceptor : public Poco::Task {
public:
    static constexpr int MaxAttempts = 10;
    SSLConnectionAcceptor(SSL_CTX* context, std::shared_ptr<TLSPSKSocket> socket, SocketPool* pool,
                          Poco::Timespan handshakeTimeout, Poco::Timespan connectionTimeout);
    void runTask() override;

private:
    SSL_CTX* m_context;
    SocketPool* m_pool;
    int m_descriptor;
    std::shared_ptr<TLSPSKSocket> m_socket;
    Poco::Timespan m_handshakeTimeout;
    Poco::Timespan m_connectionTimeout;
    Poco::Logger& m_logger;
};

class TLSPSKServerSocket : public TLSPSKSocket {
public:
    // Whole handshake of one connection, however the client behaves.
    static constexpr Poco::Timespan::TimeDiff HandshakeTimeoutMicroseconds = 10 * 1000000LL;
    // Send and receive time-outs of a handshaken connection.
    static constexpr Poco::Timespan::TimeDiff ConnectionTimeoutMicroseconds = 60 * 1000000LL;
    static const char* const CipherList; // "!NULL:!aNULL@STRENGTH:!RC4:!3DES:PSK"

    struct Options {
        ClientKeyMap* keys = nullptr; // null: the process-wide map
        Poco::Timespan handshakeTimeout{HandshakeTimeoutMicroseconds};
        Poco::Timespan connectionTimeout{ConnectionTimeoutMicroseconds};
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
    void AsyncAccept() override;
    int FileDescriptor() override;
    // The address actually bound ("address:port").
    std::string BoundAddress() const;

    // Takes the oldest accepted connection; null when there is none.
    std::shared_ptr<TLSPSKSocket> popAccepted();
    size_t AcceptedCount();
    // Handshake tasks started and not yet ended.
    int HandshakesRunning() { return m_scheduler ? m_scheduler->running() : 0; }
    SSL_CTX* Context() const { return m_context; }
    ClientKeyMap& Keys();
    const Options& options() const { return m_options; }

private:
    Options m_options;
    VELTRA::SocketPool* m_pool = nullptr;
    std::unique_ptr<TLSPSKSocketQueue> m_scheduler;
    std::thread m_schedulerThread;
    std::mutex m_acceptedLock;
    std::deque<std::shared_ptr<TLSPSKSocket>> m_accepted;
    Poco::Logger& m_serverLogger;
    Poco::Net::SocketAddress m_bound;
    Poco::Net::ServerSocket m_listen;
};

unsigned int psk_server_cb(SSL* ssl, const char* identity, unsigned char* psk, unsigned int maxPskLen);
bool thread_setup();
bool thread_cleanup();

} // namespace VELTRA
