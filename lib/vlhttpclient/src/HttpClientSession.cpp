/*
 * Runs HTTP requests over sockets of its own kind, with TLS or without. The options fixed at
 * construction are copied into fresh socket settings at each connect, so a reconnect keeps the
 * same TLS context, abort signal and latest deadline. With TLS behind a proxy the session talks to
 * the server through a tunnel, so the proxy hooks add nothing to its requests.
 */
#include "vlhttpclient/HttpClientSession.h"

#include "vlhttpclient/ClientSocketImpl.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace VELTRA {

HttpClientSession::HttpClientSession() : HttpClientSession(Options()) {}

HttpClientSession::HttpClientSession(Options options) : m_options(std::move(options))
{
    if (m_options.tls && !m_options.context)
        m_options.context = std::make_shared<TlsClientContext>();
    // Keeps the context empty exactly when TLS is off, even if the caller supplied one.
    if (!m_options.tls)
        m_options.context.reset();
}

HttpClientSession::~HttpClientSession() = default;

void HttpClientSession::connect(const Poco::Net::SocketAddress& address)
{
    ClientSocketImpl::Settings settings;
    settings.context = m_options.context;
    settings.serverName = m_options.serverName.empty() ? getHost() : m_options.serverName;
    settings.abort = m_options.abort;
    settings.deadline = m_options.deadline;
    if (m_options.tls && !getProxyHost().empty() && !bypassProxy()) {
        // CONNECT through the proxy, then TLS over the tunnel it opened.
        Poco::Net::StreamSocket tunnel = proxyConnect();
        // The duplicate keeps the tunnel's connection open when the Poco socket closes its own
        // descriptor just below.
        const int descriptor = ::fcntl(static_cast<int>(tunnel.impl()->sockfd()), F_DUPFD_CLOEXEC, 0);
        tunnel.close();
        if (descriptor < 0)
            throw Poco::Net::NetException("cannot take over the proxy's tunnel", errno);
        attachSocket(Poco::Net::StreamSocket(new ClientSocketImpl(settings, descriptor)));
    } else {
        attachSocket(Poco::Net::StreamSocket(new ClientSocketImpl(settings)));
    }
    HTTPClientSession::connect(address);
}

void HttpClientSession::setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    m_options.deadline = deadline;
    // Before a connect has attached a ClientSocketImpl the cast gives null, and the stored
    // deadline waits for the next connect.
    if (auto* impl = dynamic_cast<ClientSocketImpl*>(socket().impl()))
        impl->setDeadline(deadline);
}

std::string HttpClientSession::proxyRequestPrefix() const
{
    return m_options.tls ? std::string() : HTTPClientSession::proxyRequestPrefix();
}

void HttpClientSession::proxyAuthenticate(Poco::Net::HTTPRequest& request)
{
    // A tunnel was authenticated when it was opened.
    if (!m_options.tls)
        HTTPClientSession::proxyAuthenticate(request);
}

} // namespace VELTRA
