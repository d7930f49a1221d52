/*
 * Sends and receives length-prefixed messages over a TLS session with a pre-shared key, for
 * accepted connections and for clients made by ConnectClient(). A frame is ten decimal digits
 * giving the payload size, followed by the payload. The mutex m_io keeps the session to one thread
 * at a time: public methods take it and call the variants ending in Locked, which expect it held,
 * as it cannot be locked twice. A fatal session error is remembered in m_fatal, so that closing no
 * longer attempts a TLS shutdown.
 */
#include "iobasescan/TLSPSKSocket.h"

#include <Poco/Format.h>
#include <Poco/Net/NetException.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>

namespace VELTRA {

namespace {
// Zero seconds and 10 microseconds: long enough to send a close notification, with practically no
// wait for the peer.
const Poco::Timespan TinyTimeout(0, 10);

// Counts in nanoseconds on a clock that does not jump when the system time is changed.
std::int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string systemError()
{
    return std::strerror(errno);
}
} // namespace

// Writing to a connection the peer has closed raises SIGPIPE, which ends the process by default.
// Ignored, the write fails with an error that Send() can handle. The setting applies to the whole
// process and is made once.
void IgnoreSigPipe()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

TLSPSKSocket::TLSPSKSocket()
    : m_tlsLogger(Poco::Logger::get("iobasescan.TLSPSKSocket"))
{
    IgnoreSigPipe();
}

// The socket counts as closed until its handshake is done: SocketPool::AddSocket() then makes it
// idle, and ConnectClient() marks its own as in use. The context stays the property of the caller.
TLSPSKSocket::TLSPSKSocket(Poco::Net::StreamSocket socket, Poco::Net::SocketAddress address, SSL_CTX* context)
    : Socket(std::move(socket), std::move(address))
    , m_context(context)
    , m_tlsLogger(Poco::Logger::get("iobasescan.TLSPSKSocket"))
{
    IgnoreSigPipe();
    m_status.store(SOCKET_CLOSED);
    Touch();
}

TLSPSKSocket::~TLSPSKSocket()
{
    std::lock_guard<std::mutex> lock(m_io);
    // The close notification goes out, but the peer's answer is not waited for.
    if (m_ssl && FileDescriptor() >= 0)
        SetTimeouts(TinyTimeout);
    sslCloseLocked();
    if (m_ssl)
        SSL_free(m_ssl); // frees the BIO with it
    m_ssl = nullptr;
    m_bio = nullptr;
    // Set by ConnectClient() alone; the context of an accepted connection belongs to its server
    // socket.
    if (m_ownedContext)
        SSL_CTX_free(m_ownedContext);
}

// Hands the session over to this socket, whose destructor frees it. An earlier session is not
// released here, so this is meant to be set once.
void TLSPSKSocket::SSLConnection(SSL* session)
{
    std::lock_guard<std::mutex> lock(m_io);
    m_ssl = session;
}

// Stored for reference only: the BIO is freed together with the session and must not be freed by
// itself.
void TLSPSKSocket::SSLBIO(BIO* bio)
{
    std::lock_guard<std::mutex> lock(m_io);
    m_bio = bio;
}

// Needed before each TLS call whose result goes to SSL_get_error(), which also consults the error
// queue of the calling thread. That queue is shared by all sessions the thread handles.
void TLSPSKSocket::ClearSSLError()
{
    while (ERR_peek_error() != 0)
        ERR_get_error();
    ERR_clear_error();
}

std::string TLSPSKSocket::ErrorText(unsigned long code)
{
    char buffer[1024] = {};
    ERR_error_string_n(code, buffer, sizeof(buffer));
    return buffer;
}

bool TLSPSKSocket::SetNonBlocking(bool on)
{
    const int fd = FileDescriptor();
    if (fd < 0)
        return false;
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    // Changes one bit of the flags read before, so that the descriptor's other flags survive.
    return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

// Sends one frame and blocks until it is written or fails. A positive result is the size of the
// last write with the header included, 0 means the peer closed the session, and -1 is a failure.
int TLSPSKSocket::Send(const std::string& payload)
{
    std::lock_guard<std::mutex> lock(m_io);
    // A closed socket's descriptor number may belong to another connection by now.
    if (!m_ssl || FileDescriptor() < 0) {
        m_tlsLogger.error("Send() No connection to %s", GetPeerName());
        return -1;
    }
    // A payload of "hello" goes out as "0000000005hello", 15 bytes.
    std::string pending = Poco::format("%010z", payload.size()) + payload;
    int waits = 0;
    for (;;) {
        ClearSSLError();
        const int written = SSL_write(m_ssl, pending.data(), static_cast<int>(pending.size()));
        const int error = SSL_get_error(m_ssl, written);
        Touch();
        switch (error) {
        case SSL_ERROR_NONE:
            pending.erase(0, static_cast<size_t>(written));
            if (pending.empty())
                return written;
            continue;
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            m_tlsLogger.error("Send() WANT READ WRITE num= %d errmsg= %s", written, ErrorText(static_cast<unsigned>(error)));
            m_tlsLogger.error("Send() error: %s : %d socket state %d", systemError(), errno, static_cast<int>(Status()));
            // The count covers the whole call and is not reset by progress, so a peer that stops
            // reading cannot hold the caller forever. Until a write succeeds the pending text is
            // unchanged, as OpenSSL wants the same data when a write is repeated.
            if (waits < MaxWaits) {
                ++waits;
                continue;
            }
            m_tlsLogger.error("Send() Read/Write BLOCK exceeded limit! peer: %s", GetPeerName());
            SetStatus(SOCKET_CLOSED);
            return -1;
        case SSL_ERROR_SSL:
            ConnectionError(PROTOCOL_ERROR);
            m_fatal = true;
            m_tlsLogger.error("Send() client error BLOCK: %s", ErrorText(static_cast<unsigned>(error)));
            m_tlsLogger.error("Send() error: %s : %d socket state: %d", systemError(), errno, static_cast<int>(Status()));
            SetStatus(SOCKET_CLOSED);
            return -1;
        case SSL_ERROR_WANT_X509_LOOKUP:
        case SSL_ERROR_SYSCALL:
            m_fatal = true;
            m_tlsLogger.error("Send() SSL_ERROR_WANT OR SSL_ERROR_SYSCALL: %s", ErrorText(static_cast<unsigned>(error)));
            m_tlsLogger.error("Send() error: %s : %d socket state: %d", systemError(), errno, static_cast<int>(Status()));
            SetStatus(SOCKET_CLOSED);
            return -1;
        case SSL_ERROR_ZERO_RETURN:
            SetStatus(SOCKET_CLOSED);
            return 0;
        default:
            return -1;
        }
    }
}

// Marks the time of a running read for PeerSilent(). The destructor resets the mark on every way
// out of the read, so a nonzero value means that a thread is waiting for data now.
class TLSPSKSocket::SilenceWatch {
public:
    explicit SilenceWatch(TLSPSKSocket& socket) : m_socket(socket)
    {
        // The limit is stored before the starting time, so that PeerSilent() does not pair a new
        // start with the limit of an earlier read.
        m_socket.m_silenceLimit.store(m_socket.m_receiveTimeout.totalMicroseconds());
        heard();
    }
    ~SilenceWatch() { m_socket.m_silentSince.store(0); }
    SilenceWatch(const SilenceWatch&) = delete;
    SilenceWatch& operator=(const SilenceWatch&) = delete;
    void heard() { m_socket.m_silentSince.store(steadyNow()); }

private:
    TLSPSKSocket& m_socket;
};

// Takes no lock, because the reading thread holds m_io for as long as it waits. The limit is in
// microseconds and the clock in nanoseconds: 30 seconds are stored as 30,000,000 and compared as
// 30,000,000,000. A limit of zero never counts as silence.
bool TLSPSKSocket::PeerSilent()
{
    const std::int64_t since = m_silentSince.load();
    const std::int64_t limit = m_silenceLimit.load();
    return since != 0 && limit > 0 && steadyNow() - since >= limit * 1000;
}

int TLSPSKSocket::ReadNBytes(std::string& buffer, unsigned int n)
{
    std::lock_guard<std::mutex> lock(m_io);
    return readNBytesLocked(buffer, n);
}

// Needs m_io held. Returns n once all bytes are there, 0 if the peer closed the session and -1 on
// failure, never a short count; after an early end the buffer may hold the part that arrived.
int TLSPSKSocket::readNBytesLocked(std::string& buffer, unsigned int n)
{
    // A closed socket's descriptor number may belong to another connection by now.
    if (!m_ssl || FileDescriptor() < 0) {
        m_tlsLogger.error("ReadNBytes() No connection");
        return -1;
    }
    buffer.clear();
    char scratch[ReadChunk];
    int waits = 0;
    SilenceWatch silence(*this);
    while (buffer.size() < n) {
        // Asks for no more than is missing, so the start of the next frame stays in the session:
        // with 25 wanted and 10 read, at most 15 are requested.
        const int want = static_cast<int>(std::min<size_t>(ReadChunk, n - buffer.size()));
        ClearSSLError();
        const int got = SSL_read(m_ssl, scratch, want);
        const int error = SSL_get_error(m_ssl, got);
        Touch();
        switch (error) {
        case SSL_ERROR_NONE:
            buffer.append(scratch, static_cast<size_t>(got));
            silence.heard();
            break;
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            // Waits add up over the whole call, even if data arrives between them.
            if (waits < MaxWaits) {
                ++waits;
                break;
            }
            m_tlsLogger.error("ReadNBytes() SSL_ERROR_WANT_WRITEREAD BLOCK exceeded limit! - peer: %s", GetPeerName());
            SetStatus(SOCKET_CLOSED);
            return -1;
        case SSL_ERROR_SSL:
            ConnectionError(PROTOCOL_ERROR);
            m_fatal = true;
            m_tlsLogger.error("ReadNBytes() SSL_ERROR_SSL err: %s error: %s : %d", ErrorText(static_cast<unsigned>(error)),
                              systemError(), errno);
            m_tlsLogger.error("ReadNBytes() SSL_ERROR_SSL socket state: %d peer: %s", static_cast<int>(Status()),
                              GetPeerName());
            SetStatus(SOCKET_CLOSED);
            return -1;
        case SSL_ERROR_SYSCALL:
            m_fatal = true;
            m_tlsLogger.error("ReadNBytes() SSL_ERROR_SYSCALL err: %s error: %s : %d",
                              ErrorText(static_cast<unsigned>(error)), systemError(), errno);
            m_tlsLogger.error("ReadNBytes() SSL_ERROR_SYSCALL socket state: %d peer: %s", static_cast<int>(Status()),
                              GetPeerName());
            SetStatus(SOCKET_CLOSED);
            return -1;
        case SSL_ERROR_ZERO_RETURN:
            SetStatus(SOCKET_CLOSED);
            return 0;
        default:
            // Nothing else arises on an established session; never loop on it.
            m_fatal = true;
            SetStatus(SOCKET_CLOSED);
            return -1;
        }
    }
    return static_cast<int>(buffer.size());
}

int TLSPSKSocket::ReadLength(std::string& buffer)
{
    std::lock_guard<std::mutex> lock(m_io);
    return readLengthLocked(buffer);
}

// Reads the ten digits and returns their value, leaving the buffer empty. Needs m_io held.
int TLSPSKSocket::readLengthLocked(std::string& buffer)
{
    const int got = readNBytesLocked(buffer, 10);
    // If the peer closes after four digits, the read gives 0 but the buffer is not empty. The
    // digit check below then turns this into -1, so a cut-off frame is not taken for an orderly
    // close.
    if (got < 1) {
        m_tlsLogger.error("ReadLength() Read empty length");
        // An orderly close by the peer reads as 0, every failure as -1.
        if (buffer.empty())
            return got;
    }
    // Exactly ten decimal digits; anything else is not a frame of this protocol.
    bool digits = buffer.size() >= 10;
    // Ten digits reach 9,999,999,999, which is too much for a 32-bit int. The value is therefore
    // built in a wider type and narrowed only after the limit check.
    long long length = 0;
    for (size_t i = 0; digits && i < 10; ++i) {
        if (buffer[i] < '0' || buffer[i] > '9')
            digits = false;
        else
            length = length * 10 + (buffer[i] - '0');
    }
    if (!digits) {
        m_tlsLogger.error("ReadLength() Wrong format in: %s", buffer);
        return -1;
    }
    // A length over the limit ends the connection before any memory is spent on the payload. The
    // refused size is kept in m_refusedLength, which the next Read() resets.
    if (length > ReadLimit()) {
        // The payload stays unread, so the stream cannot be followed any further.
        m_refusedLength = static_cast<std::uint64_t>(length);
        if (length > MaxFrameLength)
            m_tlsLogger.error("ReadLength() announced length %s exceeds the limit of %d bytes, peer: %s",
                              std::to_string(length), MaxFrameLength, GetPeerName());
        SetStatus(SOCKET_CLOSED);
        return -1;
    }
    buffer.erase(0, 10);
    return static_cast<int>(length);
}

// Reads one whole frame and returns the payload size. The lock is held across header and payload,
// or a second reader could take the payload in between. The result is 0 for an orderly close and
// also for an empty frame, but only the close sets the status to closed. The content of the string
// counts only when the result is positive.
int TLSPSKSocket::Read(std::string& out)
{
    std::lock_guard<std::mutex> lock(m_io);
    m_refusedLength = 0;
    out.clear();
    const int length = readLengthLocked(out);
    if (length < 1)
        return length;
    const int got = readNBytesLocked(out, static_cast<unsigned>(length));
    if (got < 1) {
        m_tlsLogger.error("Read() failed to read remaining bytes on socket");
        return got;
    }
    return static_cast<int>(out.size());
}

// The number passed in has no effect; ReadLimit() decides what is accepted.
int TLSPSKSocket::Read(std::string& out, unsigned int)
{
    return Read(out);
}

void TLSPSKSocket::SSLClose()
{
    std::lock_guard<std::mutex> lock(m_io);
    sslCloseLocked();
}

void TLSPSKSocket::sslCloseLocked()
{
    // After a fatal error OpenSSL forbids a shutdown on the session. Once the socket is
    // closed (Close, ForceClose, then the destructor), the session's BIO still holds the bare
    // descriptor number, which the process may already have handed to a new connection: a
    // shutdown then would write an alert into that connection and read (steal) its data.
    if (!m_ssl || m_fatal || FileDescriptor() < 0 || !SSL_is_init_finished(m_ssl))
        return;
    for (int i = 0; i < MaxWaits; ++i) {
        ClearSSLError();
        const int rc = SSL_shutdown(m_ssl);
        if (rc == 1)
            return;
        // Zero means our notification is out but the peer's has not come. The next call waits for
        // it, and MaxWaits bounds the attempts.
        if (rc == 0)
            continue;
        const int error = SSL_get_error(m_ssl, rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            continue;
        m_tlsLogger.error("SSLClose() shutdown failed ret= %d ssl error = %d errno= %d", rc, error, errno);
        m_tlsLogger.error("SSLClose() peer:%s FD = %d", GetPeerName(), FileDescriptor());
        // Keeps a later Close() or the destructor from trying the shutdown again.
        m_fatal = true;
        return;
    }
}

// Waits for a read or write in progress to end; ForceClose() is the one that interrupts it. The
// TLS shutdown comes first because it needs the open descriptor. The session is kept until the
// destructor, so GetId() still answers afterwards.
void TLSPSKSocket::Close()
{
    std::lock_guard<std::mutex> lock(m_io);
    if (FileDescriptor() >= 0)
        SetTimeouts(TinyTimeout);
    if (m_ssl)
        sslCloseLocked();
    Socket::Close();
}

// The descriptor is closed only with m_io held, so its number cannot pass to another connection
// while a worker is still using the session.
void TLSPSKSocket::ForceClose()
{
    std::unique_lock<std::mutex> lock(m_io, std::try_to_lock);
    const int fd = FileDescriptor();
    if (!lock.owns_lock()) {
        // A worker is inside a read or write: cut the connection under it so its
        // call returns, then close once it has let go of the session.
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        lock.lock();
    }
    // Looked up again, since the worker may have closed the socket while this thread waited for
    // the lock.
    if (FileDescriptor() < 0)
        m_tlsLogger.error("ForceClose() socket fd invalid, doing nothing");
    else
        SetTimeouts(TinyTimeout);
    if (m_ssl) {
        if (FileDescriptor() >= 0) {
            try {
                // Lingering for zero seconds makes the close drop unsent data and reset the
                // connection. If the option cannot be set, the close must still go ahead.
                m_socket.setLinger(true, 0);
            } catch (...) {
            }
        }
        sslCloseLocked();
    }
    Socket::Close();
}

// The identity the peer named in the handshake, or an empty string if there is no session or no
// identity.
std::string TLSPSKSocket::GetId()
{
    if (!m_ssl)
        return {};
    const char* identity = SSL_get_psk_identity(m_ssl);
    if (!identity) {
        m_tlsLogger.error("Socket has no PSK associated peer: %s", GetPeerName());
        return {};
    }
    return identity;
}

// OpenSSL calls this within SSL_connect() for the client's identity and key. The identity needs
// room for its closing zero, so a maxIdentityLen of 128 allows 127 characters, while the key is
// copied as bare bytes. Returning 0 makes the handshake fail.
unsigned int psk_client_cb(SSL* ssl, const char*, char* identity, unsigned int maxIdentityLen, unsigned char* psk,
                           unsigned int maxPskLen)
{
    auto* self = static_cast<TLSPSKSocket*>(SSL_get_app_data(ssl));
    if (!self || self->m_clientIdentity.size() + 1 > maxIdentityLen || self->m_clientKey.size() > maxPskLen)
        return 0;
    std::memcpy(identity, self->m_clientIdentity.c_str(), self->m_clientIdentity.size() + 1);
    std::memcpy(psk, self->m_clientKey.data(), self->m_clientKey.size());
    return static_cast<unsigned>(self->m_clientKey.size());
}

// Connects and does the handshake in the calling thread; failures to connect or to set up the
// session give a null pointer. From the moment the context is stored in the socket, an early
// return frees everything through the destructor.
std::shared_ptr<TLSPSKSocket> TLSPSKSocket::ConnectClient(const std::string& address, const std::string& identity,
                                                          const std::string& key, const Poco::Timespan& timeout)
{
    IgnoreSigPipe();
    std::shared_ptr<TLSPSKSocket> socket;
    try {
        Poco::Net::SocketAddress peer(address);
        Poco::Net::StreamSocket stream;
        stream.connect(peer, timeout);
        socket = std::make_shared<TLSPSKSocket>(stream, peer, nullptr);
    } catch (const Poco::Exception&) {
        return nullptr;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx)
        return nullptr;
    socket->m_ownedContext = ctx;
    socket->m_context = ctx;
    socket->m_clientIdentity = identity;
    socket->m_clientKey = key;
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_VERSION);
    if (SSL_CTX_set_cipher_list(ctx, "PSK") != 1)
        return nullptr;
    SSL_CTX_set_psk_client_callback(ctx, psk_client_cb);
    SSL* ssl = SSL_new(ctx);
    if (!ssl)
        return nullptr;
    // Must be set before SSL_connect(), in which psk_client_cb() looks it up. A plain pointer is
    // enough, since the session belongs to the socket and goes with it.
    SSL_set_app_data(ssl, socket.get());
    SSL_set_fd(ssl, socket->FileDescriptor());
    socket->m_ssl = ssl;
    // Bounds the blocking reads and writes of the handshake as well, and stays in force
    // afterwards.
    socket->SetTimeouts(timeout);
    ClearSSLError();
    if (SSL_connect(ssl) != 1) {
        // Tells the destructor not to attempt a shutdown on the failed session.
        socket->m_fatal = true;
        return nullptr;
    }
    socket->SetStatus(SOCKET_IN_USE);
    return socket;
}

} // namespace VELTRA
