#pragma once
// The client end of one TCP connection, with TLS when given a TLS context, as a socket
// implementation the POCO library's stream sockets and HTTP sessions run over.
//
// Every wait for the peer is a poll(2) on the descriptor, which is never left blocking in
// the operating system, so each time-out fires once, at its value: connecting (TCP and the
// TLS handshake together) within the connection time-out, every send and every receive
// within its own time-out after the last byte that moved. A transfer that goes on slowly
// but steadily takes as long as it takes; a peer that falls silent is given up exactly one
// time-out after its last byte. The same waits watch an abort signal, whose raising ends
// the call in progress at once (Poco::Net::ConnectionAbortedException) and fails every
// later one. A deadline for the whole exchange, when set, bounds every wait beside its own
// time-out: past it every call fails (Poco::TimeoutException), however steadily the peer
// trickles its bytes.
//
// With TLS, the server's name is checked in its certificate after the handshake
// (CertificateName.h) against the name given, or the address connected to when none is.
#include "vlhttpclient/TlsClientContext.h"

#include "vlsocket/AbortSignal.h"

#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/Timespan.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace VELTRA {

class ClientSocketImpl : public Poco::Net::StreamSocketImpl {
public:
    struct Settings {
        // None: a plain connection.
        std::shared_ptr<TlsClientContext> context;
        // The name the server's certificate must carry (and the name indication sent).
        std::string serverName;
        std::shared_ptr<AbortSignal> abort;
        // None: only the time-outs bound the waits.
        std::optional<std::chrono::steady_clock::time_point> deadline;
    };

    explicit ClientSocketImpl(Settings settings);
    // Over a connection that is open already (a proxy's tunnel): connect() only shakes hands.
    ClientSocketImpl(Settings settings, poco_socket_t descriptor);

    using Poco::Net::StreamSocketImpl::receiveBytes;
    using Poco::Net::StreamSocketImpl::sendBytes;

    // A time-out of 0 sets no bound.
    void connect(const Poco::Net::SocketAddress& address) override;
    void connect(const Poco::Net::SocketAddress& address, const Poco::Timespan& timeout) override;
    void connectNB(const Poco::Net::SocketAddress& address) override;
    int sendBytes(const void* buffer, int length, int flags = 0) override;
    // 0 at the end of the peer's data.
    int receiveBytes(void* buffer, int length, int flags = 0) override;
    int available() override;
    void close() override;
    void shutdown() override;
    void shutdownSend() override;

    // The time-outs are kept here: the descriptor carries none.
    void setSendTimeout(const Poco::Timespan& timeout) override { m_sendTimeout = timeout; }
    Poco::Timespan getSendTimeout() override { return m_sendTimeout; }
    void setReceiveTimeout(const Poco::Timespan& timeout) override { m_receiveTimeout = timeout; }
    Poco::Timespan getReceiveTimeout() override { return m_receiveTimeout; }
    // Blocking as far as the callers can tell; the waits are this class's own.
    void setBlocking(bool) override {}
    bool getBlocking() const override { return true; }
    bool secure() const override { return m_settings.context != nullptr; }
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { m_settings.deadline = deadline; }

protected:
    ~ClientSocketImpl() override;

private:
    using Clock = std::chrono::steady_clock;

    void tcpConnect(const Poco::Net::SocketAddress& address, Clock::time_point deadline, bool bounded);
    void handshake(Clock::time_point deadline, bool bounded);
    // Waits until the descriptor is ready for `events`; throws when the deadline passes or
    // the abort signal is raised.
    void waitFor(short events, Clock::time_point deadline, bool bounded, const char* what);
    void waitFor(short events, const Poco::Timespan& timeout, const char* what);
    void checkAbort() const;
    // Throws once the exchange's deadline has passed.
    void checkDeadline(const char* what) const;
    // One send or receive: `plain` or `tls` tried until it moves bytes, waiting in between
    // within the send or receive time-out.
    template <typename Plain, typename Tls>
    int transfer(bool receiving, int length, Plain plain, Tls tls);
    void releaseSession(bool notifyPeer);
    [[noreturn]] void fail(const std::string& what, int sslError);

    Settings m_settings;
    std::string m_checkedName;
    SSL* m_ssl = nullptr;
    bool m_connected = false;
    Poco::Timespan m_sendTimeout;
    Poco::Timespan m_receiveTimeout;
};

} // namespace VELTRA
