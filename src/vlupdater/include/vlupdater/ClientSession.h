#pragma once
// One HTTPS connection of the updater with its time-outs and proxy, and the filling of
// every request. The connection is kept open between requests to the same server (the
// same host and port) and re-targeted for another; a failure resets it. The connection
// time-out bounds connecting (the TLS handshake included), the I/O time-out each send and
// each receive: a silent server is given up once, at that value, while an answer that
// keeps coming, however slowly, is read to its end.
#include "vlupdater/TlsClientContext.h"

#include "vlhttpclient/HttpClientSession.h"

#include <Poco/Logger.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/URI.h>

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>

namespace VlUpdater::Update {

class ClientSession {
public:
    // Answer bodies and downloads are copied in pieces of this size.
    static constexpr std::size_t CopyBufferSize = 8192;

    // The TLS context defaults to the updater's (TlsClientContext).
    explicit ClientSession(TlsClientContext::Pointer context = nullptr);
    virtual ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // Keeps an open connection to the URI's host and port as it is; otherwise closes
    // the connection and sets target, time-outs and proxy for the next request.
    void InitializeClientSession(const Poco::URI& uri, int connectSeconds, int ioSeconds);
    // The token (when not empty) in "X-App-Token" and "Authorization" exactly as given;
    // POST with an "application/x-protobuf" body, GET without one; the whole URI as the
    // target; "User-Agent" and "Accept".
    void PrepareRequest(const Poco::URI& uri, const std::string& token, const std::string& body,
                        Poco::Net::HTTPRequest& request) const;
    // Closes the connection.
    void ResetSession();

    // Taken into use at the next re-targeting.
    void ProxyHost(const std::string& host) { m_proxyHost = host; }
    void ProxyPort(std::uint16_t port) { m_proxyPort = port; }
    void ProxyUsername(const std::string& name) { m_proxyUsername = name; }
    void ProxyPassword(const std::string& password) { m_proxyPassword = password; }

    VELTRA::HttpClientSession& Session() { return *m_session; }

protected:
    // Copies the answer body to `write`, at most `limit` bytes. A body larger than the
    // limit, or shorter than its announced length, and a broken connection throw, so a
    // cut-off or oversized answer is never taken for a whole one. Returns the bytes copied.
    std::uint64_t CopyBody(std::istream& in, const Poco::Net::HTTPResponse& response, std::uint64_t limit,
                           const std::function<void(const char*, std::size_t)>& write);

    Poco::Logger& m_logger;

private:
    std::unique_ptr<VELTRA::HttpClientSession> m_session;
    std::string m_proxyHost;
    std::uint16_t m_proxyPort = 80;
    std::string m_proxyUsername;
    std::string m_proxyPassword;
};

} // namespace VlUpdater::Update
