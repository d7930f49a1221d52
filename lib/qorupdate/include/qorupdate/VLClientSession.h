#pragma once
// The small HTTP(S) client of the update sessions: one plain and one TLS transport
// session, the proxy settings, and one call that sends a request and returns the HTTP
// status with the answer body.
//
// The TLS context verifies the server's certificate chain against the system's trusted
// authorities (OpenSSL's default locations, which SSL_CERT_FILE and SSL_CERT_DIR may
// point elsewhere) and the server's host name; a certificate that fails ends the
// handshake; an address is matched against the certificate's IP entries only, a name
// against its DNS entries (its common name only when it has no alternative names).
// Requests are HTTP/1.0 without keep-alive, with the complete URL as their target.
//
// The time-out of connectToHost applies once to connecting (the TLS handshake included),
// to each send and to each receive: a download that keeps coming, however slowly, goes
// on; a server that falls silent is given up one time-out after its last byte.
//
// Transport failures never leave as exceptions: they come back as status 205 with an
// empty body. An answer body larger than the answer limit, or shorter than the length
// its header announced, is such a failure too, so that a cut-off or oversized answer is
// never taken for a whole one.
#include "vlsocket/AbortSignal.h"

#include <Poco/Logger.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace VELTRA {

class HttpClientSession;

class VLClientSession {
public:
    using Status = Poco::Net::HTTPResponse::HTTPStatus;
    // The status that stands for a transport failure.
    static constexpr Status TransportFailure = Poco::Net::HTTPResponse::HTTP_RESET_CONTENT;
    // Answers kept in memory (protobuf messages, file lists) are at most this large.
    static constexpr std::size_t DefaultMaxAnswerBytes = 32u * 1024 * 1024;
    static constexpr std::size_t ReadChunk = 8192;
    static const std::string CipherList;

    VLClientSession();
    explicit VLClientSession(std::size_t maxAnswerBytes);
    virtual ~VLClientSession();
    VLClientSession(const VLClientSession&) = delete;
    VLClientSession& operator=(const VLClientSession&) = delete;

    void initSslSession();

    // Prepares the session that the URI's scheme selects ("http": plain, else TLS) for
    // the next requests: closes its connection, sets host, port, time-out and proxy.
    void connectToHost(const Poco::URI& uri, int timeoutSeconds);
    void connectToHost(const Poco::URI& uri, const Poco::Timespan& timeout);

    // One request: POST with an "application/x-protobuf" body, GET without one; the
    // token, when not empty, as "X-App-Token". Returns the status and, for 200 (with a
    // token: only with a protobuf, octet-stream or JSON answer), the body.
    std::pair<Status, std::string> requestQuery(const std::string& url, const std::string& token,
                                                const std::string& body);

    // A GET without token whose 200 answer is streamed into `out`, at most `maxBytes`;
    // `received` tells how many bytes were written. Anything else writes nothing.
    Status requestToStream(const std::string& url, std::ostream& out, std::uint64_t maxBytes,
                           std::uint64_t& received);

    void set_proxyhost(const std::string& host) { m_proxyHost = host; }
    void set_proxyport(int port) { m_proxyPort = static_cast<std::uint16_t>(port); }
    void set_proxyusername(const std::string& name) { m_proxyUserName = name; }
    void set_proxypassword(const std::string& password) { m_proxyPassword = password; }
    // Raising `signal` ends a request in progress at once and fails the later ones.
    void setAbortSignal(std::shared_ptr<AbortSignal> signal);
    void setMaxAnswerBytes(std::size_t bytes) { m_maxAnswerBytes = bytes; }
    std::size_t maxAnswerBytes() const { return m_maxAnswerBytes; }

    // The host of the last connectToHost, with ":<port>" when the URI named a port
    // other than its scheme's own.
    std::string host() const { return m_host; }

private:
    class Sink;
    Poco::Net::HTTPClientSession& sessionFor(const Poco::URI& uri);
    Status exchange(const std::string& url, const std::string& token, const std::string& body, Sink& sink);
    void logHeaders(const Poco::Net::HTTPRequest& request);
    void logErrorBody(Status status, const Poco::Net::HTTPResponse& response, const std::string& body);

    std::vector<std::shared_ptr<HttpClientSession>> m_sessions;
    std::string m_host;
    std::string m_proxyHost;
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    std::uint16_t m_proxyPort = 80;
    std::size_t m_maxAnswerBytes;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
