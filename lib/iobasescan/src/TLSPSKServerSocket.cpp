/*
 * Accepts TCP connections and takes each through a TLS handshake with a pre-shared key before it
 * reaches the socket pool. AsyncAccept() only queues a connection and wakes the handshake thread
 * through a pipe; that thread drives all handshakes at once with non-blocking sockets and one
 * poll(). A finished connection goes to the pool as usable, a failed or late one as terminated,
 * and one over its address's share is closed directly. The queue and the total of pending
 * handshakes are shared under m_acceptedLock, while the other handshake state belongs to the
 * thread alone.
 */
#include "iobasescan/TLSPSKServerSocket.h"

#include "remotescankey/ClientKeyMap.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace VELTRA {

namespace {
std::mutex g_lockTableMutex;
std::unique_ptr<std::mutex[]> g_lockTable;
} // namespace

// Names excluded with an exclamation mark stay out for good, so the PSK group added at the end
// cannot bring them back.
const char* const TLSPSKServerSocket::CipherList = "!NULL:!aNULL@STRENGTH:!RC4:!3DES:PSK";

bool thread_setup()
{
    // OpenSSL locks internally; one table entry is kept for the bookkeeping.
    Poco::Logger::get("iobasescan.TLSPSKServerSocket").information("setting up %?d number of locks", 1);
    std::lock_guard<std::mutex> lock(g_lockTableMutex);
    g_lockTable.reset(new (std::nothrow) std::mutex[1]);
    return g_lockTable != nullptr;
}

// Returns false when there is no table to release, as on a second call without a thread_setup()
// between.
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

// OpenSSL calls this within SSL_accept() to turn the client's identity into its key. The result is
// the key length, and 0 makes the handshake fail, which advance() then reports.
unsigned int psk_server_cb(SSL* ssl, const char* identity, unsigned char* psk, unsigned int maxPskLen)
{
    Poco::Logger& logger = Poco::Logger::get("iobasescan.TLSPSKServerSocket");
    if (!identity) {
        logger.error("psk_server_cb no identity provided");
        return 0;
    }
    // The constructor stored the server in the context, which is how this plain function reaches
    // the right key map.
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
        // The key must stay shorter than the buffer: with a maxPskLen of 256, 255 bytes pass and
        // 256 are refused.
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

// One handshake in progress. The session and its BIO belong to this record until finish() or
// discard() gives them to the socket, which frees them. It waits for input at first, since the
// client speaks first in TLS.
struct TLSPSKServerSocket::Handshake {
    std::shared_ptr<TLSPSKSocket> socket;
    std::string address;
    SSL* ssl = nullptr;
    BIO* bio = nullptr;
    std::chrono::steady_clock::time_point started;
    short waitFor = POLLIN;
};

namespace {

// Gives the host without the port, so all connections from one host count against the same share.
// Peers whose address cannot be read share the name "unknown".
std::string peerAddress(const Poco::Net::StreamSocket& socket)
{
    try {
        return socket.peerAddress().host().toString();
    } catch (const Poco::Exception&) {
        return "unknown";
    }
}

std::chrono::microseconds asDuration(const Poco::Timespan& span)
{
    return std::chrono::microseconds(span.totalMicroseconds());
}

} // namespace

TLSPSKServerSocket::TLSPSKServerSocket()
    : TLSPSKServerSocket(Options{})
{
}

// A failing step logs and returns early, leaving an object without a handshake thread. The
// destructor therefore tests each resource before releasing it.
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
    // Floor and ceiling are the same, so TLS 1.0 is the one version that can be negotiated.
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_app_data(ctx, this);
    SSL_CTX_set_psk_server_callback(ctx, psk_server_cb);
    if (SSL_CTX_set_cipher_list(ctx, CipherList) != 1) {
        m_serverLogger.error("SSL_CTX_set_cipher_list error - peer: %s", GetPeerName());
        return;
    }
    int wake[2];
    // Non-blocking on both ends: a full pipe must not stall AsyncAccept(), and the thread's
    // draining loop ends when the pipe is empty.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_serverLogger.error("Cannot create the handshake thread's wake-up pipe");
        return;
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    // Started last, because the thread uses the context and the pipe from its first pass on.
    m_thread = std::thread([this] { handshakes(); });
}

// The stop flag is set before the wake-up byte, so the thread finds it when poll() returns. The
// join comes before the pipe is closed and the context freed, as the thread uses both to the end.
// While it winds down, finish() still hands sockets to m_pool, which must be usable until then.
TLSPSKServerSocket::~TLSPSKServerSocket()
{
    m_stopping = true;
    if (m_wakeWrite >= 0)
        (void)!::write(m_wakeWrite, "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    try {
        m_listen.close();
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> lock(m_acceptedLock);
        m_accepted.clear();
    }
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
    if (m_context)
        SSL_CTX_free(m_context);
    m_context = nullptr;
}

ClientKeyMap& TLSPSKServerSocket::Keys()
{
    return m_options.keys ? *m_options.keys : ClientKeyMap::instance();
}

// Each kind has its own limiter, created on first use, so a flood of one message does not hide
// another. Kinds should be a few fixed words with the varying part in the text, since entries are
// not removed here. The lock is needed because both the accepting and the handshake thread log.
void TLSPSKServerSocket::logAtRate(const std::string& kind, const std::string& text)
{
    unsigned heldBack = 0;
    {
        std::lock_guard<std::mutex> lock(m_logLock);
        auto& rate = m_logRates[kind];
        if (!rate)
            rate = std::make_unique<RateLimit>(m_options.logInterval);
        if (!rate->allow(heldBack))
            return;
    }
    if (heldBack > 0)
        m_serverLogger.error("%s (%u times more since the last report)", text, heldBack);
    else
        m_serverLogger.error(text);
}

int TLSPSKServerSocket::Bind(const std::string& address, Poco::Net::AddressFamily::Family family, bool reuseAddress)
{
    try {
        Poco::Net::SocketAddress where(family, address);
        m_bound = where;
        // A fresh socket for each attempt, so that Bind() can be called again after a failure.
        m_listen = Poco::Net::ServerSocket();
        // Address reuse lets a restarted server bind despite old connections in
        // TIME_WAIT; port reuse stays off, or a second server could share a port
        // that is taken and the next-port fall-back would never happen.
        m_listen.bind(where, reuseAddress, false);
        // Replaces the requested address by the real one: a request for port 0 ends up with the
        // port the system picked.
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

// Returns true when a connection is waiting and false on a timeout; a descriptor that is not open
// throws. A wait interrupted by a signal starts again with the full time.
bool TLSPSKServerSocket::Select(long milliseconds)
{
    // poll(2) on the listening descriptor needs no descriptor of its own (the socket
    // library's wait would open one), so that a process out of descriptors still reaches
    // the accept, learns why it fails and pauses, instead of failing every wait at once.
    const int fd = FileDescriptor();
    if (fd < 0)
        throw Poco::Net::InvalidSocketException("listening socket");
    pollfd entry{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&entry, 1, static_cast<int>(milliseconds));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0 || (entry.revents & POLLNVAL))
        throw Poco::Net::InvalidSocketException("listening socket");
    return rc > 0 && (entry.revents & POLLIN);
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
    Poco::Net::StreamSocket accepted;
    try {
        accepted = m_listen.acceptConnection();
        m_outOfDescriptors = false;
    } catch (const Poco::Exception& e) {
        const int error = e.code() != 0 ? e.code() : errno;
        // Remembers whether the process or the whole system ran out of descriptors. The waiting
        // connection stays queued in that case, so trying again at once would fail the same way.
        m_outOfDescriptors = error == EMFILE || error == ENFILE;
        if (m_outOfDescriptors)
            logAtRate("descriptors", "Out of file descriptors: not accepting remote connections for a moment");
        else
            logAtRate("accept", "Error while accepting: " + e.displayText());
        return;
    }
    const std::string address = peerAddress(accepted);
    {
        std::lock_guard<std::mutex> lock(m_acceptedLock);
        // A flood of connections that never finish their handshake is refused at the door:
        // the bound keeps descriptors and memory for the clients that do. The share of one
        // address is settled by the handshake thread, which knows who has spoken.
        if (m_pendingTotal >= m_options.maxPending) {
            accepted.close();
            logAtRate("refused", "Too many TLS handshakes in progress, refusing a connection from " + address);
            return;
        }
        // Counted from here until finish() or discard() takes it back. Every way out of
        // handshakes() must go through exactly one of them, or the room under maxPending slowly
        // shrinks.
        ++m_pendingTotal;
        m_accepted.emplace_back(std::make_shared<TLSPSKSocket>(accepted, m_bound, m_context), address);
    }
    if (m_wakeWrite >= 0)
        (void)!::write(m_wakeWrite, "x", 1);
}

size_t TLSPSKServerSocket::AcceptedCount()
{
    std::lock_guard<std::mutex> lock(m_acceptedLock);
    return m_accepted.size();
}

// Ends a handshake and passes its socket on. The socket goes back to blocking mode first, because
// Send() and the read methods rely on the socket's timeouts to wait. The session may be null here,
// when it could not be created or the connection was never taken up. Without a pool the socket
// simply goes away with its last holder.
void TLSPSKServerSocket::finish(Handshake& handshake, bool done)
{
    handshake.socket->SetNonBlocking(false);
    handshake.socket->SSLConnection(handshake.ssl);
    handshake.socket->SSLBIO(handshake.bio);
    if (!done && !handshake.socket->ConnectionError())
        handshake.socket->ConnectionError(Socket::PROTOCOL_ERROR);
    {
        std::lock_guard<std::mutex> lock(m_acceptedLock);
        --m_pendingTotal;
    }
    if (!m_pool)
        return;
    if (done) {
        handshake.socket->SetTimeouts(m_options.connectionTimeout);
        m_pool->AddSocket(handshake.socket);
    } else {
        m_pool->AddTerminatedSocket(handshake.socket);
    }
}

// Closes the connection at once instead of passing it through the pool, so its descriptor is free
// again immediately. The caller removes the record from its list and from the address count.
void TLSPSKServerSocket::discard(Handshake& handshake)
{
    if (handshake.ssl) {
        // The socket frees the session (and its BIO) with itself.
        handshake.socket->SSLConnection(handshake.ssl);
        handshake.socket->SSLBIO(handshake.bio);
        handshake.ssl = nullptr;
        handshake.bio = nullptr;
    }
    handshake.socket->ConnectionError(Socket::PROTOCOL_ERROR);
    handshake.socket->ForceClose();
    std::lock_guard<std::mutex> lock(m_acceptedLock);
    --m_pendingTotal;
}

// Tells whether the peer has sent nothing at all. Bytes may have arrived that OpenSSL has not read
// yet: with 200 bytes waiting in the kernel the BIO still counts 0, but FIONREAD gives 200 and the
// handshake is spared. If the query fails, the peer counts as not silent.
bool TLSPSKServerSocket::silent(const Handshake& handshake)
{
    if (handshake.bio && BIO_number_read(handshake.bio) > 0)
        return false;
    int waiting = 0;
    const int fd = handshake.socket->Socket::FileDescriptor();
    return fd >= 0 && ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

// Takes the handshake as far as the data at hand allows. True means it must wait for the event in
// waitFor; false means finish() has already run and the caller may only drop the record.
bool TLSPSKServerSocket::advance(Handshake& handshake)
{
    // SSL_get_error() also looks at the thread's error queue, so an entry left by another
    // connection could make a mere wait look like a failure.
    TLSPSKSocket::ClearSSLError();
    const int rc = SSL_accept(handshake.ssl);
    if (rc > 0 && SSL_is_init_finished(handshake.ssl)) {
        finish(handshake, true);
        return false;
    }
    const int error = SSL_get_error(handshake.ssl, rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        handshake.waitFor = error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
        return true;
    }
    logAtRate("handshake", "TLS handshake failed: " + TLSPSKSocket::ErrorText(ERR_peek_last_error()) + " peer " +
                               handshake.address);
    finish(handshake, false);
    return false;
}

void TLSPSKServerSocket::handshakes()
{
    // In order of arrival, so the first of an address is its oldest.
    std::vector<Handshake> pending;
    // Handshakes in progress per peer address.
    std::map<std::string, std::size_t> perAddress;
    // Call this once for each handshake that was counted. Erasing at zero keeps the map from
    // growing with every address that ever connected.
    auto leave = [&perAddress](const std::string& address) {
        if (--perAddress[address] == 0)
            perAddress.erase(address);
    };
    while (!m_stopping) {
        // Takes up the connections accepted meanwhile.
        std::deque<std::pair<std::shared_ptr<TLSPSKSocket>, std::string>> fresh;
        {
            std::lock_guard<std::mutex> lock(m_acceptedLock);
            fresh.swap(m_accepted);
        }
        for (auto& [socket, address] : fresh) {
            Handshake handshake;
            handshake.socket = socket;
            handshake.address = address;
            // The share is checked before the newcomer is counted. With a limit of 4 and 4 in
            // progress, dropping the oldest silent one gives 3 and the newcomer makes it 4 again.
            if (perAddress[address] >= m_options.maxPendingPerAddress) {
                // The address's share is full: its oldest silent handshake makes room, else
                // the newcomer is refused.
                auto oldest = std::find_if(pending.begin(), pending.end(), [&](const Handshake& h) {
                    return h.address == address && silent(h);
                });
                if (oldest == pending.end()) {
                    logAtRate("refused", "Too many TLS handshakes in progress from " + address +
                                             ", refusing a connection");
                    // No leave() here, as the refused newcomer was never counted for its address.
                    discard(handshake);
                    continue;
                }
                logAtRate("dropped", "Too many TLS handshakes in progress from " + address +
                                         ", dropping the oldest that has sent nothing");
                discard(*oldest);
                pending.erase(oldest);
                leave(address);
            }
            // The deadlines run from the moment the thread takes up the connection.
            handshake.started = std::chrono::steady_clock::now();
            handshake.ssl = SSL_new(m_context);
            const int fd = socket->Socket::FileDescriptor();
            // BIO_NOCLOSE leaves the descriptor to the socket object; freeing the session must not
            // close it a second time.
            handshake.bio = handshake.ssl ? BIO_new_socket(fd, BIO_NOCLOSE) : nullptr;
            if (!handshake.ssl || !handshake.bio) {
                if (handshake.ssl)
                    SSL_free(handshake.ssl);
                handshake.ssl = nullptr;
                finish(handshake, false);
                continue;
            }
            SSL_set_bio(handshake.ssl, handshake.bio, handshake.bio);
            SSL_set_accept_state(handshake.ssl);
            // One slow peer would otherwise block the thread in SSL_accept() and hold up all the
            // others.
            socket->SetNonBlocking(true);
            ++perAddress[address];
            pending.push_back(std::move(handshake));
        }
        m_running = pending.size();

        // Deadlines: the first byte soon, the whole handshake within its time.
        const auto now = std::chrono::steady_clock::now();
        // Wakes after 100 ms at the latest, even if no deadline is near, so a stop is noticed
        // without the pipe as well.
        auto next = now + std::chrono::milliseconds(100);
        for (auto it = pending.begin(); it != pending.end();) {
            // Narrower than the method of the same name: only bytes OpenSSL has read count. With
            // limits of, say, 5 and 30 seconds, a peer that sent nothing ends at 5 and one that
            // began ends at 30, both measured from the start.
            const bool silent = BIO_number_read(it->bio) == 0;
            const auto limit = it->started + asDuration(silent ? m_options.firstByteTimeout : m_options.handshakeTimeout);
            if (now >= limit) {
                logAtRate("deadline", std::string(silent ? "No first byte" : "No finished handshake") +
                                          " in time from " + it->address);
                finish(*it, false);
                // The address is read from the record, so this has to come before the record is
                // erased.
                leave(it->address);
                it = pending.erase(it);
                continue;
            }
            next = std::min(next, limit);
            ++it;
        }
        m_running = pending.size();

        std::vector<pollfd> fds;
        fds.push_back({m_wakeRead, POLLIN, 0});
        for (const auto& handshake : pending)
            fds.push_back({handshake.socket->Socket::FileDescriptor(), handshake.waitFor, 0});
        // The cast cuts off fractions, so one is added: 2.4 ms left become a wait of 3 ms.
        // Otherwise poll() would return just before the deadline and the loop would spin until it
        // passed.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 1)));
        // A timeout and an interrupted wait both lead back to the top, where the stop flag, the
        // queue and the deadlines are looked at again.
        if (ready <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Empties the pipe, so many wake-ups end in one pass over the queue.
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        std::vector<Handshake> still;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            // Entry 0 is the pipe, so handshake i has entry i + 1; the list must not change
            // between the poll() and this loop. Those without an event are kept untouched, and the
            // order of arrival is preserved for the search for the oldest.
            if (fds[i + 1].revents == 0 || advance(pending[i]))
                still.push_back(std::move(pending[i]));
            else
                leave(pending[i].address);
        }
        pending.swap(still);
        m_running = pending.size();
    }
    // Stopping: every handshake in progress ends as a terminated connection, and so does
    // every connection not taken up yet.
    for (auto& handshake : pending)
        finish(handshake, false);
    m_running = 0;
    std::deque<std::pair<std::shared_ptr<TLSPSKSocket>, std::string>> left;
    {
        std::lock_guard<std::mutex> lock(m_acceptedLock);
        left.swap(m_accepted);
    }
    for (auto& [socket, address] : left) {
        Handshake handshake;
        handshake.socket = socket;
        handshake.address = address;
        finish(handshake, false);
    }
    // Releases what OpenSSL keeps for this thread. It has to run on the thread itself, after its
    // last use of OpenSSL.
    OPENSSL_thread_stop();
}

} // namespace VELTRA
