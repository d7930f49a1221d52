/*
 * Sends HTTP requests over two transports, one plain and one TLS, and passes the answers on
 * through a Sink. requestQuery() collects the body in a string and requestToStream() writes it to
 * a stream; both fill a Sink and leave the work to exchange(), which reads through copyBody().
 * exchange() picks the transport by the URL's scheme but sets no host, so connectToHost() has to
 * be called first for the same scheme and host. Failures on the way are logged and come back as
 * TransportFailure instead of an exception.
 */
#include "qorupdate/VLClientSession.h"

#include "update_server.pb.h"

#include "vlhttpclient/HttpClientSession.h"

#include <Poco/Format.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/NetException.h>
#include <Poco/String.h>

#include <functional>

namespace VELTRA {

namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;

// OpenSSL syntax: all suites except anonymous Diffie-Hellman, low-grade, export and MD5 ones, with
// the strongest first.
const std::string VLClientSession::CipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";

// Where the body of a 200 answer goes, and how much of it may arrive.
class VLClientSession::Sink {
public:
    // With the initial 0 any non-empty body of a 200 answer would be refused, so both request
    // methods set a limit.
    std::uint64_t limit = 0;
    // With a token only answers of the protobuf, octet-stream or JSON types are handed over.
    bool checkContentType = false;
    // Has to be set before exchange(); calling an empty std::function throws.
    std::function<void(const char*, std::size_t)> write;
    // Set once the body has been copied to its end. If copying throws, it stays 0 even though
    // write() may already have received data.
    std::uint64_t received = 0;
};

namespace {

// Positions in m_sessions. The constructor has to fill the vector in this order.
const int PlainSession = 0;
const int TlsSession = 1;

// The first two types must match exactly, while JSON is searched for, so "application/json;
// charset=utf-8" passes as well.
bool acceptedWithToken(const std::string& contentType)
{
    return contentType == "application/x-protobuf" || contentType == "application/octet-stream" ||
           contentType.find("application/json") != std::string::npos;
}

// Copies the body into `write`, at most `limit` bytes. With `strict`, a body larger than
// the limit or shorter than the length its header announced throws; otherwise reading
// simply stops at the limit. Returns the number of bytes copied.
std::uint64_t copyBody(std::istream& in, Poco::Net::HTTPClientSession& session, const Poco::Net::HTTPResponse& response,
                       std::uint64_t limit, bool strict, const std::function<void(const char*, std::size_t)>& write)
{
    // Without an announced length, 0 is a mere placeholder; the checks on length below test
    // `announced` first.
    const bool announced = response.hasContentLength();
    const auto length = announced ? static_cast<std::uint64_t>(response.getContentLength64()) : 0;
    // Refusing by the header alone means that `write` has not seen a single byte yet.
    if (strict && announced && length > limit)
        throw Poco::Net::MessageException(
            Poco::format("answer of %?u bytes exceeds the limit of %?u bytes", length, limit));
    char buffer[VLClientSession::ReadChunk];
    std::uint64_t total = 0;
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        // A body of exactly `limit` bytes passes. When not strict, the last piece is trimmed: with
        // limit 10, total 8 and n 4, two bytes are written and 10 is returned. When strict,
        // earlier pieces have already been written by the time this throws.
        if (total + n > limit) {
            if (strict)
                throw Poco::Net::MessageException(Poco::format("answer exceeds the limit of %?u bytes", limit));
            write(buffer, static_cast<std::size_t>(limit - total));
            return limit;
        }
        total += n;
        write(buffer, n);
    }
    // Poco's body stream turns a network error into a stream state and keeps the exception in the
    // session. Rethrowing it before the bad() check preserves its type and text.
    if (const Poco::Exception* failure = session.networkException())
        failure->rethrow();
    if (in.bad())
        throw Poco::IOException("answer body could not be read");
    // A connection closed early looks like a normal end of the stream, so only the comparison with
    // the announced length reveals a truncated body.
    if (strict && announced && total != length)
        throw Poco::Net::MessageException(Poco::format("answer cut short after %?u of %?u bytes", total, length));
    return total;
}

} // namespace

VLClientSession::VLClientSession() : VLClientSession(DefaultMaxAnswerBytes) {}

VLClientSession::VLClientSession(std::size_t maxAnswerBytes)
    : m_maxAnswerBytes(maxAnswerBytes), m_logger(Poco::Logger::get("qorupdate.vlclientsession"))
{
    HttpClientSession::Options plain;
    plain.tls = false;
    m_sessions.push_back(std::make_shared<HttpClientSession>(plain));
    // An empty place for the TLS transport. initSslSession() indexes this element, so it must
    // exist before the call.
    m_sessions.emplace_back();
    initSslSession();
}

VLClientSession::~VLClientSession() = default;

// Does nothing if the TLS transport exists, so calling it again keeps the present session and its
// settings.
void VLClientSession::initSslSession()
{
    if (m_sessions[TlsSession])
        return;
    // Chain and host name are verified against the system's trusted authorities; nothing
    // ever accepts a certificate that fails, loopback hosts included.
    HttpClientSession::Options tls;
    tls.context = std::make_shared<TlsClientContext>(CipherList);
    m_sessions[TlsSession] = std::make_shared<HttpClientSession>(tls);
}

// Both transports share the one signal, so it applies whichever scheme a request uses.
void VLClientSession::setAbortSignal(std::shared_ptr<AbortSignal> signal)
{
    for (const auto& session : m_sessions) {
        if (session)
            session->setAbortSignal(signal);
    }
}

// Any scheme other than "http" gets the TLS transport, so an unexpected scheme does not fall back
// to plain text. Poco::URI lowers the case of the scheme, which makes "HTTP" match too.
Poco::Net::HTTPClientSession& VLClientSession::sessionFor(const Poco::URI& uri)
{
    const auto& session = m_sessions[uri.getScheme() == "http" ? PlainSession : TlsSession];
    if (!session)
        throw Poco::NullPointerException("no transport session for " + uri.getScheme());
    return *session;
}

void VLClientSession::connectToHost(const Poco::URI& uri, int timeoutSeconds)
{
    connectToHost(uri, Poco::Timespan(timeoutSeconds, 0));
}

// Prepares only the transport of the URI's scheme; the other one keeps its host, timeout and
// proxy.
void VLClientSession::connectToHost(const Poco::URI& uri, const Poco::Timespan& timeout)
{
    Poco::Net::HTTPClientSession& session = sessionFor(uri);
    // Poco refuses to change host, port or proxy while a session is connected, so the old
    // connection is closed first.
    session.reset();
    session.setTimeout(timeout);
    session.setHost(uri.getHost());
    session.setPort(uri.getPort());
    // A colon inside the host means an IPv6 address, which needs brackets to keep a following port
    // apart: "::1" with port 8443 becomes "[::1]:8443".
    m_host = uri.getHost().find(':') == std::string::npos ? uri.getHost() : "[" + uri.getHost() + "]";
    const unsigned short port = uri.getSpecifiedPort();
    if (port != 0 && port != Poco::URI(uri.getScheme() + "://x").getPort())
        m_host += ":" + std::to_string(port);
    if (m_proxyHost.empty()) {
        // Proxy values set earlier on this transport must not linger.
        session.setProxyHost("");
    } else {
        session.setProxy(m_proxyHost, m_proxyPort);
        session.setProxyCredentials(m_proxyUserName, m_proxyPassword);
    }
}

// Header names are compared without regard to case, so the two secret values are masked however
// they are spelled.
void VLClientSession::logHeaders(const Poco::Net::HTTPRequest& request)
{
    m_logger.debug("Request headers:");
    for (const auto& [name, value] : request) {
        const bool secret = Poco::icompare(name, "X-App-Token") == 0 || Poco::icompare(name, "Authorization") == 0;
        m_logger.debug(" - Key: \"" + name + "\", Value: \"" + (secret ? std::string("********") : value) + "\"");
    }
}

// In the status line "OK" merely means that a body arrived; it says nothing about the status or
// the content.
void VLClientSession::logErrorBody(Status status, const Poco::Net::HTTPResponse& response, const std::string& body)
{
    if (m_logger.information())
        m_logger.information(Poco::format("HTTP response received with status code %d: %s", static_cast<int>(status),
                                          std::string(body.empty() ? "Empty" : "OK")));
    if (response.getContentType() != "application/x-protobuf")
        return;
    pb::ErrorResult error;
    if (!error.ParseFromString(body)) {
        // What was read before the damage; a text cut off by it ends at its first NUL.
        const std::string message = error.message().substr(0, error.message().find('\0'));
        m_logger.error(Poco::format("Error parsing result: %s (Code: %d)", message, static_cast<int>(error.code())));
    }
}

// An empty body makes a GET, anything else a protobuf POST. The return value is the server's
// status, whatever it is, or TransportFailure if an exception ended the exchange.
VLClientSession::Status VLClientSession::exchange(const std::string& url, const std::string& token,
                                                  const std::string& body, Sink& sink)
{
    // Declared outside the try block so that the failure path can reset it. It is still null if
    // the address did not parse or no transport was found.
    Poco::Net::HTTPClientSession* session = nullptr;
    try {
        const Poco::URI uri(url);
        session = &sessionFor(uri);
        // HTTP 1.0 has no chunked transfer coding: the body ends at its announced length or when
        // the connection closes.
        Poco::Net::HTTPRequest request(body.empty() ? Poco::Net::HTTPRequest::HTTP_GET : Poco::Net::HTTPRequest::HTTP_POST,
                                       url, Poco::Net::HTTPMessage::HTTP_1_0);
        if (!body.empty()) {
            request.setContentType("application/x-protobuf");
            request.setContentLength64(static_cast<Poco::Int64>(body.size()));
        }
        request.set("User-Agent", "Veltra Agent/1.0");
        request.set("Accept", "application/x-protobuf, */*");
        if (!token.empty())
            request.set("X-App-Token", token);
        if (m_logger.debug())
            logHeaders(request);

        std::ostream& out = session->sendRequest(request);
        if (!body.empty()) {
            out.write(body.data(), static_cast<std::streamsize>(body.size()));
            out.flush();
        }
        Poco::Net::HTTPResponse response;
        std::istream& in = session->receiveResponse(response);
        const Status status = response.getStatus();
        if (status == Poco::Net::HTTPResponse::HTTP_OK) {
            // A refused content type still returns 200, but nothing is written, so a caller with a
            // token must expect an empty answer.
            if (!sink.checkContentType || acceptedWithToken(response.getContentType()))
                sink.received = copyBody(in, *session, response, sink.limit, true, sink.write);
            return status;
        }
        if (status == Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED)
            return status;
        std::string errorBody;
        // The error body serves the log alone, so an oversized one is cut at the limit instead of
        // throwing, and the caller still gets the real status.
        copyBody(in, *session, response, m_maxAnswerBytes, false,
                 [&](const char* data, std::size_t n) { errorBody.append(data, n); });
        logErrorBody(status, response, errorBody);
        return status;
    } catch (const Poco::Exception& e) {
        m_logger.error("Failed to send request or receive response : " + e.displayText());
    } catch (const std::exception& e) {
        m_logger.error(std::string("Failed to send request or receive response : ") + e.what());
    }
    // A broken exchange may leave unread bytes on the connection, which the next request would
    // take for its answer.
    if (session)
        session->reset();
    return TransportFailure;
}

std::pair<VLClientSession::Status, std::string> VLClientSession::requestQuery(const std::string& url,
                                                                              const std::string& token,
                                                                              const std::string& body)
{
    std::string answer;
    Sink sink;
    sink.limit = m_maxAnswerBytes;
    sink.checkContentType = !token.empty();
    sink.write = [&](const char* data, std::size_t n) { answer.append(data, n); };
    const Status status = exchange(url, token, body, sink);
    // Pieces may have been appended before a later one failed, so the partial text is dropped.
    // Callers can then treat an empty answer as failure without looking at the status.
    if (status != Poco::Net::HTTPResponse::HTTP_OK)
        answer.clear();
    return {status, std::move(answer)};
}

// On failure `out` may already hold the beginning of the body, although `received` is 0; the
// caller has to discard it.
VLClientSession::Status VLClientSession::requestToStream(const std::string& url, std::ostream& out,
                                                         std::uint64_t maxBytes, std::uint64_t& received)
{
    Sink sink;
    sink.limit = maxBytes;
    sink.write = [&](const char* data, std::size_t n) {
        out.write(data, static_cast<std::streamsize>(n));
        // Thrown inside copyBody() and caught in exchange(), so a full disk ends the transfer and
        // reaches the caller as TransportFailure.
        if (!out)
            throw Poco::WriteFileException("download could not be written");
    };
    const Status status = exchange(url, std::string(), std::string(), sink);
    received = status == Poco::Net::HTTPResponse::HTTP_OK ? sink.received : 0;
    return status;
}

} // namespace VELTRA
