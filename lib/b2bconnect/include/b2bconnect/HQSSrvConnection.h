#pragma once
// The HTTP(S) client towards one management server (or, in plain HTTP, towards the
// repository server): one host, one port, TLS or not. Each request opens a fresh
// connection (HTTP/1.0, the complete URL as request target), sends a protobuf body by POST
// or, without a body, a GET, with the management protocol's fixed headers and the caller's
// Authorization value, and hands back the answer body only when the status is 200.
// Authentication (the token and the retry after 401) belongs to HqsConnectWrapper.
//
// TLS: the server's certificate chain is verified against the system's trusted
// authorities (OpenSSL's defaults, so SSL_CERT_FILE and SSL_CERT_DIR may point elsewhere)
// and its name against the server name, also for loopback hosts; a certificate that fails
// ends the handshake. The session may be given the resolved IP address as host and the
// name from the connection file as the name the certificate must carry. An address is
// matched against the certificate's IP entries only, a name against its DNS entries (and
// its common name only when it has no alternative names).
//
// The time-out applies once to connecting (the TLS handshake included), to each send and
// to each receive. The whole request, from connecting to the answer's last byte, ends
// within DefaultDeadlineFactor time-outs (2 minutes with the default 30 s): a server that
// trickles its answer a byte at a time fails the request as a time-out does (result 0),
// and the caller's next attempt starts afresh. The abort
// signal of the options ends a request in progress at once (result 9) and fails all later
// ones, so a daemon that stops is never held by a silent server.
//
// An answer body is read whole into memory up to the answer limit; a body over the limit,
// or shorter than its header announced, is a failed request (result 11), never a 200 with
// a partial answer.
//
// One request at a time: a second caller (another thread sharing the module's session)
// waits until the running request has ended.
#include "vlhttpclient/HttpClientSession.h"
#include "vlsocket/AbortSignal.h"

#include <Poco/Logger.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRA {

class HQSSrvConnection {
public:
    // Results other than an HTTP status.
    enum Result : int {
        ResultOtherError = 0,      // time-out, other library errors, anything unknown
        ResultFileNotOpened = 3,   // HqsConnectWrapper::Send: the answer file could not be opened
        ResultFileWrittenShort = 4, // HqsConnectWrapper::Send: the answer file was written short
        ResultAborted = 9,         // connection aborted (also by the abort signal)
        ResultReset = 10,          // connection reset by the peer
        ResultHttpError = 11,      // HTTP protocol error, answer over the limit or cut short
        ResultNetError = 12,       // other network errors: no route, refused, TLS failure
        ResultOk = 200,
    };

    static constexpr int DefaultTimeoutSeconds = 30;
    static constexpr int DefaultDeadlineFactor = 4;
    // Configuration answers, token answers and repository files stay far below this.
    static constexpr std::size_t DefaultMaxAnswerBytes = 32u * 1024 * 1024;
    static const std::string CipherList;

    struct Options {
        // The name the server's certificate must carry; empty: the host.
        std::string serverName;
        std::size_t maxAnswerBytes = DefaultMaxAnswerBytes;
        Poco::Timespan timeout{DefaultTimeoutSeconds, 0};
        // The deadline of a whole request, in time-outs; 0: none beyond the time-outs (a
        // caller that fetches large files and is bounded otherwise).
        int deadlineFactor = DefaultDeadlineFactor;
        // Raised when the program stops; none: requests end by their time-outs only.
        std::shared_ptr<AbortSignal> abort;
    };

    // Nothing is sent and no connection is opened.
    HQSSrvConnection(std::string host, bool tls, unsigned short port);
    HQSSrvConnection(std::string host, bool tls, unsigned short port, Options options);
    virtual ~HQSSrvConnection();
    HQSSrvConnection(const HQSSrvConnection&) = delete;
    HQSSrvConnection& operator=(const HQSSrvConnection&) = delete;

    // One request; 200, another HTTP status, or a Result code. `answer` is replaced by the
    // body only for 200. An empty path returns 200 at once and sends nothing.
    int send_query(const std::string& path, const std::string& authorization, const std::string& body,
                   std::string& answer);
    // The agent's own IP address on the connection of the last request; empty before the
    // first one.
    std::string ipaddress();
    // True when an interface is up, has an IP address and is Ethernet or IEEE 802.11.
    virtual bool connect_server();

    bool tls() const { return m_tls; }
    const std::string& host() const { return m_host; }
    unsigned short port() const { return m_port; }
    // The deadline of the requests from here on, in time-outs (0: none), for a caller whose
    // requests differ: a small list bounded as a whole, then large files that are not.
    void setDeadlineFactor(int factor) { m_deadlineFactor = factor; }
    // The transport session, for proxy settings made before the first request.
    Poco::Net::HTTPClientSession& session() { return *m_session; }

private:
    int exchange(const std::string& path, const std::string& authorization, const std::string& body,
                 std::string& answer);

    const std::string m_host;
    const unsigned short m_port;
    const bool m_tls;
    const Options m_options;
    std::atomic<int> m_deadlineFactor;
    std::unique_ptr<HttpClientSession> m_session;
    std::string m_localAddress;
    std::mutex m_mutex;
    Poco::Logger& m_logger;
};

} // namespace VELTRA
