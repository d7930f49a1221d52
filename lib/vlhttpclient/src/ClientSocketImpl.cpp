/*
 * Drives a non-blocking descriptor, with or without an OpenSSL session on top, turning each
 * would-block result into a poll and another try. connect opens the descriptor unless there is one
 * already, shakes hands when there is a TLS context, and only then sets m_connected, without which
 * transfer refuses to move bytes. sendBytes and receiveBytes both go through transfer, which picks
 * the plain or the TLS call by whether m_ssl is set. A failed TCP connect or handshake closes the
 * descriptor; close drops the session before the descriptor it writes to.
 */
#include "vlhttpclient/ClientSocketImpl.h"

#include "vlhttpclient/CertificateName.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace VELTRA {

namespace {

void MakeNonBlocking(poco_socket_t fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1)
        throw Poco::Net::NetException("cannot make the connection non-blocking", errno);
}

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE when the peer has
// gone; this one sends with MSG_NOSIGNAL, so a vanished server is a failed send.
int QuietSocketWrite(BIO* bio, const char* data, int length)
{
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    // SSL_get_error tells a full socket buffer from a real failure by the retry flags, so stale
    // ones are cleared before the call and one is set only when the send would block.
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do {
        n = ::send(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int QuietSocketRead(BIO* bio, char* data, int length)
{
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do {
        n = ::recv(fd, data, static_cast<std::size_t>(length), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

// OpenSSL flushes the BIO during the handshake and takes 0 as not done, so a flush must report
// success even though nothing is buffered here; other commands are answered as unsupported.
long QuietSocketControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int QuietSocketCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* QuietSocketMethod()
{
    // Built once on first use, which the static initialisation makes thread-safe, and kept for the
    // life of the process. A failed allocation leaves null, which handshake checks.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket without SIGPIPE");
        if (m) {
            BIO_meth_set_write(m, QuietSocketWrite);
            BIO_meth_set_read(m, QuietSocketRead);
            BIO_meth_set_ctrl(m, QuietSocketControl);
            BIO_meth_set_create(m, QuietSocketCreate);
        }
        return m;
    }();
    return method;
}

std::string OpenSslErrorText()
{
    const unsigned long code = ERR_peek_last_error();
    if (code == 0)
        return {};
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

ClientSocketImpl::ClientSocketImpl(Settings settings) : m_settings(std::move(settings)) {}

ClientSocketImpl::ClientSocketImpl(Settings settings, poco_socket_t descriptor)
    : Poco::Net::StreamSocketImpl(descriptor), m_settings(std::move(settings))
{
}

ClientSocketImpl::~ClientSocketImpl()
{
    releaseSession(false);
}

void ClientSocketImpl::checkAbort() const
{
    if (m_settings.abort && m_settings.abort->raised())
        throw Poco::Net::ConnectionAbortedException("aborted");
}

void ClientSocketImpl::checkDeadline(const char* what) const
{
    if (m_settings.deadline && Clock::now() >= *m_settings.deadline)
        throw Poco::TimeoutException(std::string(what) + " past the deadline of the exchange");
}

// Turns a time-out into a deadline counted from now, so each call starts a fresh period; 0 gives a
// wait without a bound of its own.
void ClientSocketImpl::waitFor(short events, const Poco::Timespan& timeout, const char* what)
{
    const bool bounded = timeout.totalMicroseconds() > 0;
    waitFor(events, Clock::now() + std::chrono::microseconds(timeout.totalMicroseconds()), bounded, what);
}

void ClientSocketImpl::waitFor(short events, Clock::time_point deadline, bool bounded, const char* what)
{
    pollfd fds[2]{};
    fds[0].fd = sockfd();
    fds[0].events = events;
    fds[1].fd = m_settings.abort ? m_settings.abort->descriptor() : -1; // a negative one is ignored
    fds[1].events = POLLIN;
    // The exchange's deadline ends the wait when it comes before the wait's own.
    const bool overall = m_settings.deadline && (!bounded || *m_settings.deadline < deadline);
    if (overall) {
        deadline = *m_settings.deadline;
        bounded = true;
    }
    for (;;) {
        checkAbort();
        int waitMs = -1;
        if (bounded) {
            // Rounded up, so the wait never ends before the deadline.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                throw Poco::TimeoutException(std::string(what) +
                                             (overall ? " past the deadline of the exchange" : " timed out"));
            // With 1500 microseconds left, (1500 + 999) / 1000 gives 2 ms. The cap of one day,
            // 86400000 ms, keeps the value within int; a longer wait gets rc 0 and goes round
            // again.
            waitMs = static_cast<int>(std::min<long long>((left + 999) / 1000, 24LL * 3600 * 1000));
        }
        const int rc = ::poll(fds, 2, waitMs);
        // The wake-up may come from the abort descriptor alone, so the signal is looked at before
        // rc > 0 is taken to mean the socket.
        checkAbort();
        if (rc > 0)
            return; // ready, or an error the next call reports
        if (rc < 0 && errno != EINTR)
            throw Poco::Net::NetException(std::string(what) + ": " + std::strerror(errno), errno);
    }
}

void ClientSocketImpl::connect(const Poco::Net::SocketAddress& address)
{
    connect(address, Poco::Timespan(0));
}

void ClientSocketImpl::connectNB(const Poco::Net::SocketAddress&)
{
    throw Poco::NotImplementedException("a TLS client connection connects whole");
}

void ClientSocketImpl::connect(const Poco::Net::SocketAddress& address, const Poco::Timespan& timeout)
{
    checkAbort();
    checkDeadline("connecting");
    const bool bounded = timeout.totalMicroseconds() > 0;
    // One deadline is taken before TCP starts and handed to both steps: with a time-out of 5 s and
    // 3 s spent on TCP, the handshake has 2 s left.
    const auto deadline = Clock::now() + std::chrono::microseconds(timeout.totalMicroseconds());
    m_checkedName = m_settings.serverName.empty() ? address.host().toString() : m_settings.serverName;
    // An initialised socket has its descriptor already, so only the mode is changed; left
    // blocking, it would make SSL_connect wait outside poll, where neither deadline nor abort
    // signal reaches.
    if (!initialized())
        tcpConnect(address, deadline, bounded);
    else
        MakeNonBlocking(sockfd());
    try {
        if (m_settings.context)
            handshake(deadline, bounded);
    } catch (...) {
        // Also frees the half-made session. A connection whose certificate failed the checks must
        // not stay usable.
        close();
        throw;
    }
    m_connected = true;
}

void ClientSocketImpl::tcpConnect(const Poco::Net::SocketAddress& address, Clock::time_point deadline, bool bounded)
{
    init(address.af());
    try {
        MakeNonBlocking(sockfd());
        int rc;
        do {
            rc = ::connect(sockfd(), address.addr(), address.length());
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            // EINPROGRESS is the normal answer of a non-blocking connect; a connection made at
            // once skips the wait.
            if (errno != EINPROGRESS)
                error(errno, address.toString());
            waitFor(POLLOUT, deadline, bounded, "connecting");
            // Writable means only that the attempt has ended. SO_ERROR holds its outcome, 0 for
            // connected.
            int failure = 0;
            socklen_t length = sizeof failure;
            if (::getsockopt(sockfd(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0)
                error(errno, address.toString());
            if (failure != 0)
                error(failure, address.toString());
        }
    } catch (...) {
        StreamSocketImpl::close();
        throw;
    }
}

void ClientSocketImpl::handshake(Clock::time_point deadline, bool bounded)
{
    if (!m_settings.context)
        throw Poco::Net::NetException("no TLS context");
    ERR_clear_error();
    m_ssl = SSL_new(m_settings.context->get());
    BIO* bio = m_ssl && QuietSocketMethod() ? BIO_new(QuietSocketMethod()) : nullptr;
    if (!bio)
        fail("TLS session not created", SSL_ERROR_SSL);
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(sockfd())));
    SSL_set_bio(m_ssl, bio, bio); // the session owns the BIO from here on
    if (!IsIpAddressLiteral(m_checkedName))
        SSL_set_tlsext_host_name(m_ssl, m_checkedName.c_str());
    SSL_set_connect_state(m_ssl);
    for (;;) {
        checkAbort();
        // SSL_get_error also consults the thread's error queue, so an entry left by an earlier
        // call could turn a plain want-read into a failure.
        ERR_clear_error();
        const int rc = SSL_connect(m_ssl);
        if (rc == 1)
            break;
        const int error = SSL_get_error(m_ssl, rc);
        if (error == SSL_ERROR_WANT_READ)
            waitFor(POLLIN, deadline, bounded, "TLS handshake");
        else if (error == SSL_ERROR_WANT_WRITE)
            waitFor(POLLOUT, deadline, bounded, "TLS handshake");
        else
            fail("TLS handshake with " + m_checkedName + " failed", error);
    }
    X509* certificate = SSL_get1_peer_certificate(m_ssl);
    const bool present = certificate != nullptr;
    const bool named = CertificateNamesHost(certificate, m_checkedName);
    X509_free(certificate);
    // OpenSSL reports X509_V_OK also when the peer sent no certificate, so its presence is tested
    // as well.
    if (SSL_get_verify_result(m_ssl) != X509_V_OK || !present)
        throw Poco::Net::NetException("the certificate of " + m_checkedName + " is not trusted");
    if (!named)
        throw Poco::Net::NetException("the certificate presented is not one of " + m_checkedName);
}

void ClientSocketImpl::fail(const std::string& what, int sslError)
{
    std::string detail = OpenSslErrorText();
    if (m_ssl) {
        // The verification result says why a chain was refused, more exactly than the general
        // handshake error in the queue, so it replaces that text.
        const long verify = SSL_get_verify_result(m_ssl);
        if (verify != X509_V_OK)
            detail = X509_verify_cert_error_string(verify);
    }
    if (detail.empty() && sslError == SSL_ERROR_SYSCALL)
        detail = errno != 0 ? std::strerror(errno) : "connection closed by the peer";
    ERR_clear_error();
    throw Poco::Net::NetException(what + (detail.empty() ? std::string() : ": " + detail));
}

template <typename Plain, typename Tls>
int ClientSocketImpl::transfer(bool receiving, int length, Plain plain, Tls tls)
{
    if (!m_connected || !initialized())
        throw Poco::Net::InvalidSocketException("not connected");
    if (length <= 0)
        return 0;
    const Poco::Timespan& timeout = receiving ? m_receiveTimeout : m_sendTimeout;
    const char* what = receiving ? "receiving" : "sending";
    for (;;) {
        checkAbort();
        // Checked on every round and not just in waitFor: a call that finds bytes ready never
        // waits, and a trickling peer would otherwise outlast the deadline.
        checkDeadline(what);
        if (!m_ssl) {
            const ssize_t n = plain();
            if (n >= 0)
                return static_cast<int>(n);
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                waitFor(receiving ? POLLIN : POLLOUT, timeout, what);
            else if (errno != EINTR)
                error(errno);
            continue;
        }
        ERR_clear_error();
        const int n = tls();
        if (n > 0)
            return n;
        const int error = SSL_get_error(m_ssl, n);
        // TLS may need the other direction, such as a read that must first send a protocol reply,
        // so the poll follows the session's wish and not `receiving`. The next round repeats the
        // call with the same buffer and length, as OpenSSL by default requires of a retried
        // SSL_write.
        if (error == SSL_ERROR_WANT_READ)
            waitFor(POLLIN, timeout, what);
        else if (error == SSL_ERROR_WANT_WRITE)
            waitFor(POLLOUT, timeout, what);
        else if (receiving &&
                 (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && n == 0)))
            return 0; // the end of the peer's data; a cut-off answer shows in its framing
        else
            fail(std::string(what) + (receiving ? " from " : " to ") + m_checkedName + " failed", error);
    }
}

int ClientSocketImpl::sendBytes(const void* buffer, int length, int)
{
    return transfer(
        false, length,
        [&] { return ::send(sockfd(), buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL); },
        [&] { return SSL_write(m_ssl, buffer, length); });
}

int ClientSocketImpl::receiveBytes(void* buffer, int length, int)
{
    return transfer(
        true, length, [&] { return ::recv(sockfd(), buffer, static_cast<std::size_t>(length), 0); },
        [&] { return SSL_read(m_ssl, buffer, length); });
}

int ClientSocketImpl::available()
{
    // Decrypted bytes held inside the session are counted because a poll on the descriptor cannot
    // see them.
    return m_ssl ? SSL_pending(m_ssl) : 0;
}

void ClientSocketImpl::releaseSession(bool notifyPeer)
{
    if (!m_ssl)
        return;
    // One attempt at the closing notice, which never waits: the descriptor is non-blocking.
    if (notifyPeer && SSL_is_init_finished(m_ssl))
        SSL_shutdown(m_ssl);
    // Frees the BIO too, but its method has no destroy callback, so the descriptor stays open for
    // the base class to close. Clearing m_ssl makes a second call, as from the destructor after
    // close(), do nothing.
    SSL_free(m_ssl);
    m_ssl = nullptr;
    ERR_clear_error();
}

void ClientSocketImpl::close()
{
    // Comes first, while the descriptor is still open, because the closing notice goes out through
    // it.
    releaseSession(true);
    m_connected = false;
    StreamSocketImpl::close();
}

void ClientSocketImpl::shutdownSend()
{
    // The notice goes before the TCP half-close, after which nothing more could be sent. The
    // session is kept, so what the peer still sends can be read.
    if (m_ssl && SSL_is_init_finished(m_ssl)) {
        ERR_clear_error();
        SSL_shutdown(m_ssl);
        ERR_clear_error();
    }
    if (initialized())
        StreamSocketImpl::shutdownSend();
}

void ClientSocketImpl::shutdown()
{
    shutdownSend();
    if (initialized())
        StreamSocketImpl::shutdownReceive();
}

} // namespace VELTRA
