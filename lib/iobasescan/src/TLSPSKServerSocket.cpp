#include "iobasescan/TLSPSKServerSocket.h"

#include "remotescankey/ClientKeyMap.h"

#include <Poco/Exception.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>
#include <poll.h>

namespace VELTRA {

namespace {
std::mutex g_lockTableMutex;
std::unique_ptr<std::mutex[]> g_lockTable;
} // namespace

const char* const TLSPSKServerSocket::CipherList = "!NULL:!aNULL@STRENGTH:!RC4:!3DES:PSK";

bool thread_setup()
{
    // OpenSSL locks internally; one table entry is kept for the bookkeeping.
    Poco::Logger::get("iobasescan.TLSPSKServerSocket").information("setting up %?d number of locks", 1);
    std::lock_guard<std::mutex> lock(g_lockTableMutex);
    g_lockTable.reset(new (std::nothrow) std::mutex[1]);
    return g_lockTable != nullptr;
}

bool thread_cleanup()
{
    std::lock_guard<std::mutex> lock(g_lockTableMutex);
    if (!g_lockTable)
        return false;
    g_lockTable.reset();
    return true;
}

bool TLSPSKServerSocket::Initialize()
{
    IgnoreSigPipe();
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    OPENSSL_init_ssl(0, nullptr);
    return thread_setup();
}

bool TLSPSKServerSocket::Uninitialize()
{
    return thread_cleanup();
}

unsigned int psk_server_cb(SSL* ssl, const char* identity, unsigned char* psk, unsigned int maxPskLen)
{
    Poco::Logger& logger = Poco::Logger::get("iobasescan.TLSPSKServerSocket");
    if (!identity) {
        logger.error("psk_server_cb no identity provided");
        return 0;
    }
    auto* server = static_cast<TLSPSKServerSocket*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (!server)
        return 0;
    try {
        ClientKeyMap& keys = server->Keys();
        const std::string key = keys.GetKey(identity).key;
        if (key.empty()) {
            logger.error("No key found for: %s", std::string(identity));
            keys.UpdateForUnknownIdentity();
            return 0;
        }
        if (key.size() >= maxPskLen) {
            logger.error("Error, psk_key too long");
            keys.UpdateForUnknownIdentity();
            return 0;
        }
        std::memcpy(psk, key.data(), key.size());
        return static_cast<unsigned>(key.size());
    } catch (const std::exception& e) {
        logger.error("Key lookup failed: %s", std::string(e.what()));
        return 0;
    }
}

TLSPSKServerSocket::TLSPSKServerSocket()
    : TLSPSKServerSocket(Options{})
{
}

TLSPSKServerSocket::TLSPSKServerSocket(Options options)
    : m_options(options)
    , m_serverLogger(Poco::Logger::get("iobasescan.TLSPSKServerSocket"))
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        m_serverLogger.error("SSL_CTX_new error - peer: %s", GetPeerName());
        return;
    }
    m_context = ctx;
    // Light agents speak TLS 1.0 with pre-shared keys; OpenSSL 3 allows that
    // protocol only at security level 0.
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_app_data(ctx, this);
    SSL_CTX_set_psk_server_callback(ctx, psk_server_cb);
    if (SSL_CTX_set_cipher_list(ctx, CipherList) != 1) {
        m_serverLogger.error("SSL_CTX_set_cipher_list error - peer: %s", GetPeerName());
        return;
    }
    m_scheduler = std::make_unique<TLSPSKSocketQueue>(*this);
    m_schedulerThread = std::thread([this] { m_scheduler->run(); });
}

TLSPSKServerSocket::~TLSPSKServerSocket()
{
    if (m_scheduler) {
        m_scheduler->cancel();
        if (m_schedulerThread.joinable())
            m_schedulerThread.join();
        m_scheduler->joinHandshakes();
        m_scheduler.reset();
    }
    try {
        m_listen.close();
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> lock(m_acceptedLock);
        m_accepted.clear();
    }
    if (m_context)
        SSL_CTX_free(m_context);
    m_context = nullptr;
}

ClientKeyMap& TLSPSKServerSocket::Keys()
{
    return m_options.keys ? *m_options.keys : ClientKeyMap::instance();
}

int TLSPSKServerSocket::Bind(const std::string& address, Poco::Net::AddressFamily::Family family, bool reuseAddress)
{
    try {
        Poco::Net::SocketAddress where(family, address);
        m_bound = where;
        m_listen = Poco::Net::ServerSocket();
        // Address reuse lets a restarted server bind despite old connections in
        // TIME_WAIT; port reuse stays off, or a second server could share a port
        // that is taken and the next-port fall-back would never happen.
        m_listen.bind(where, reuseAddress, false);
        m_bound = m_listen.address();
        return 0;
    } catch (const Poco::Exception& e) {
        m_serverLogger.error("can not bind to path %s because of exception :%s", address, e.displayText());
        return -1;
    }
}

int TLSPSKServerSocket::Listen(int backlog)
{
    try {
        m_listen.listen(backlog);
        return 0;
    } catch (const Poco::Exception& e) {
        m_serverLogger.error("Failed to listen because of exception :%s", e.displayText());
        return -1;
    }
}

bool TLSPSKServerSocket::Select(long milliseconds)
{
    return m_listen.poll(Poco::Timespan(milliseconds * 1000), Poco::Net::Socket::SELECT_READ);
}

int TLSPSKServerSocket::FileDescriptor()
{
    return m_listen.impl()->initialized() ? static_cast<int>(m_listen.impl()->sockfd()) : -1;
}

std::string TLSPSKServerSocket::BoundAddress() const
{
    return m_bound.toString();
}

void TLSPSKServerSocket::AsyncAccept()
{
    try {
        Poco::Net::StreamSocket accepted = m_listen.acceptConnection();
        auto socket = std::make_shared<TLSPSKSocket>(accepted, m_bound, m_context);
        std::lock_guard<std::mutex> lock(m_acceptedLock);
        m_accepted.push_back(std::move(socket));
    } catch (const Poco::Exception& e) {
        m_serverLogger.error("Error while accepting: " + e.displayText());
    }
}

std::shared_ptr<TLSPSKSocket> TLSPSKServerSocket::popAccepted()
{
    std::lock_guard<std::mutex> lock(m_acceptedLock);
    if (m_accepted.empty())
        return nullptr;
    auto socket = std::move(m_accepted.front());
    m_accepted.pop_front();
    return socket;
}

size_t TLSPSKServerSocket::AcceptedCount()
{
    std::lock_guard<std::mutex> lock(m_acceptedLock);
    return m_accepted.size();
}

TLSPSKSocketQueue::TLSPSKSocketQueue(TLSPSKServerSocket& server)
    : m_server(server)
    , m_pool(2, MaxHandshakes, 60)
    , m_tasks(m_pool)
    , m_logger(Poco::Logger::get("iobasescan.TLSPSKSocketQueue"))
{
}

TLSPSKSocketQueue::~TLSPSKSocketQueue()
{
    joinHandshakes();
}

void TLSPSKSocketQueue::joinHandshakes()
{
    m_tasks.cancelAll();
    m_tasks.joinAll();
}

void TLSPSKSocketQueue::run()
{
    while (m_running) {
        if (m_tasks.count() >= MaxHandshakes) {
            Poco::Thread::sleep(1);
            continue;
        }
        std::shared_ptr<TLSPSKSocket> socket = m_server.popAccepted();
        if (!socket) {
            Poco::Thread::sleep(1);
            continue;
        }
        try {
            m_tasks.start(new SSLConnectionAcceptor(m_server.Context(), socket, m_server.Pool(),
                                                    m_server.options().handshakeTimeout,
                                                    m_server.options().connectionTimeout));
        } catch (...) {
            m_logger.error("TLSPSKServerSocket::AsyncAccept() can not start a Thread");
        }
        Poco::Thread::sleep(1);
    }
}

SSLConnectionAcceptor::SSLConnectionAcceptor(SSL_CTX* context, std::shared_ptr<TLSPSKSocket> socket,
                                             SocketPool* pool, Poco::Timespan handshakeTimeout,
                                             Poco::Timespan connectionTimeout)
    : Poco::Task("SSLConnectionAcceptor")
    , m_context(context)
    , m_pool(pool)
    , m_descriptor(socket->FileDescriptor())
    , m_socket(std::move(socket))
    , m_handshakeTimeout(handshakeTimeout)
    , m_connectionTimeout(connectionTimeout)
    , m_logger(Poco::Logger::get("iobasescan.SSLConnectionAcceptor"))
{
}

void SSLConnectionAcceptor::runTask()
{
    TLSPSKSocket::ClearSSLError();
    SSL* ssl = SSL_new(m_context);
    if (!ssl)
        return;
    SSL_clear(ssl);
    BIO* bio = BIO_new_socket(m_descriptor, BIO_NOCLOSE);
    SSL_set_bio(ssl, bio, bio);
    SSL_set_accept_state(ssl);
    SSL_set_mode(ssl, SSL_MODE_AUTO_RETRY);

    // The handshake runs non-blocking with one overall deadline, so a client that
    // stays silent or trickles bytes occupies a handshake thread only that long.
    m_socket->SetNonBlocking(true);
    const Poco::Timestamp started;
    bool finished = false;
    int attempts = MaxAttempts;
    while (attempts > 0) {
        TLSPSKSocket::ClearSSLError();
        const int rc = SSL_accept(ssl);
        if (rc > 0) {
            if (SSL_is_init_finished(ssl))
                break;
            continue;
        }
        --attempts;
        const int error = SSL_get_error(ssl, rc);
        const bool wantRead = SSL_want_read(ssl);
        const bool wantWrite = SSL_want_write(ssl);
        if (wantRead || wantWrite) {
            int ready = 0;
            for (;;) {
                const Poco::Timespan left = m_handshakeTimeout - Poco::Timespan(started.elapsed());
                if (left <= 0 || isCancelled()) {
                    ready = 0;
                    break;
                }
                pollfd pfd{m_descriptor, static_cast<short>(wantRead ? POLLIN : POLLOUT), 0};
                // Short slices, so a stopping server is noticed.
                const int slice = static_cast<int>(std::min<Poco::Timespan::TimeDiff>(left.totalMilliseconds() + 1, 100));
                ready = ::poll(&pfd, 1, slice);
                if (ready != 0)
                    break;
            }
            if (ready <= 0) {
                m_logger.error("select() error: %d rc = %d", errno, ready);
                break;
            }
            if (SSL_is_init_finished(ssl) || attempts == 0)
                break;
            continue;
        }
        if (error == SSL_ERROR_SSL) {
            m_socket->ConnectionError(Socket::PROTOCOL_ERROR);
            break;
        }
        m_logger.error("SSLConnectionAcceptor::runTask() handshake failed: %s peer %s, errno = %d",
                       TLSPSKSocket::ErrorText(static_cast<unsigned>(error)), m_socket->GetPeerName(), errno);
        m_socket->ConnectionError(Socket::PROTOCOL_ERROR);
        break;
    }
    if (attempts == 0)
        m_logger.error("nothing helped...");
    finished = SSL_is_init_finished(ssl);
    m_socket->SetNonBlocking(false);
    m_socket->SSLConnection(ssl);
    m_socket->SSLBIO(bio);
    if (!m_pool)
        return;
    if (finished) {
        m_logger.error("SSLConnectionAcceptor::runTask() handshake done");
        m_socket->SetTimeouts(m_connectionTimeout);
        m_pool->AddSocket(m_socket);
    } else {
        m_pool->AddTerminatedSocket(m_socket);
    }
}

} // namespace VELTRA
