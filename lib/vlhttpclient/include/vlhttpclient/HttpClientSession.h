#pragma once
// The POCO library's HTTP client session over ClientSocketImpl: plain HTTP, or HTTPS with
// the product's TLS settings (TlsClientContext) and the server's name checked in its
// certificate. Its time-outs fire once, at their value (connecting, which includes the TLS
// handshake; every send; every receive, measured from the last byte that arrived), and an
// abort signal ends a request in progress at once. A deadline, when set, bounds the
// whole of what follows (connecting, sending, the whole answer) beside those time-outs.
//
// Through a proxy, an HTTPS session tunnels (CONNECT) and speaks TLS with the server
// itself; a plain one sends its requests to the proxy as the POCO session does.
#include "vlhttpclient/TlsClientContext.h"

#include "vlsocket/AbortSignal.h"

#include <Poco/Net/HTTPClientSession.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace VELTRA {

class HttpClientSession : public Poco::Net::HTTPClientSession {
public:
    struct Options {
        bool tls = true;
        // The TLS settings; none: the defaults (a context of its own for this session).
        std::shared_ptr<TlsClientContext> context;
        // The name the server's certificate must carry; empty: the host the session is set to.
        std::string serverName;
        std::shared_ptr<AbortSignal> abort;
        std::optional<std::chrono::steady_clock::time_point> deadline;
    };

    HttpClientSession();
    explicit HttpClientSession(Options options);
    ~HttpClientSession() override;

    void setServerName(const std::string& name) { m_options.serverName = name; }
    void setAbortSignal(std::shared_ptr<AbortSignal> signal) { m_options.abort = std::move(signal); }
    // From now on, for the connection open and those to come; none: no bound but the
    // time-outs.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);
    bool secure() const override { return m_options.tls; }

protected:
    void connect(const Poco::Net::SocketAddress& address) override;
    // The requests of a tunnelled session go to the server itself, not to the proxy.
    std::string proxyRequestPrefix() const override;
    void proxyAuthenticate(Poco::Net::HTTPRequest& request) override;

private:
    Options m_options;
};

} // namespace VELTRA
