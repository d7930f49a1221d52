/*
 * Runs one HTTP or HTTPS exchange at a time with a fixed host and reports its outcome as an
 * integer. send_query takes the mutex and calls exchange, which resets the session, connects,
 * sends the request and reads the answer. Failures on that path travel as exceptions and become
 * result codes in send_query alone. The mutex also guards the local address that a request records
 * for ipaddress, while the deadline factor is atomic because it can be set during a running
 * request.
 */
#include "b2bconnect/HQSSrvConnection.h"

#include <Poco/Format.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/URI.h>

namespace VELTRA {

const std::string HQSSrvConnection::CipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";

namespace {

constexpr std::size_t ReadChunk = 8192;

// The body of a 200 answer, at most `limit` bytes; a larger body, or one shorter than its
// announced length, throws.
std::string ReadBody(std::istream& in, Poco::Net::HTTPClientSession& session,
                     const Poco::Net::HTTPResponse& response, std::size_t limit)
{
    // An announced length over the limit is refused before any of the body is read; without one,
    // the running total below decides.
    const bool announced = response.hasContentLength();
    const auto length = announced ? static_cast<std::uint64_t>(response.getContentLength64()) : 0;
    if (announced && length > limit)
        throw Poco::Net::HTTPException(Poco::format("answer of %?u bytes exceeds the limit of %?u bytes",
                                                    length, static_cast<std::uint64_t>(limit)));
    std::string body;
    char buffer[ReadChunk];
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        // Checked before appending, so body never grows past the limit. With a limit of 10000,
        // chunks of 8192 and 1808 bytes pass; one byte more throws.
        if (body.size() + n > limit)
            throw Poco::Net::HTTPException(
                Poco::format("answer exceeds the limit of %?u bytes", static_cast<std::uint64_t>(limit)));
        body.append(buffer, n);
    }
    // A socket failure does not throw out of the stream, it only ends the loop, and the session
    // keeps the exception. Rethrowing it before the length check lets send_query tell an abort or
    // a reset from a short body.
    if (const Poco::Exception* failure = session.networkException())
        failure->rethrow();
    if (in.bad())
        throw Poco::Net::HTTPException("answer body could not be read");
    if (announced && body.size() != length)
        throw Poco::Net::HTTPException(
            Poco::format("answer cut short after %?u of %?u bytes", static_cast<std::uint64_t>(body.size()), length));
    return body;
}

} // namespace

HQSSrvConnection::HQSSrvConnection(std::string host, bool tls, unsigned short port)
    : HQSSrvConnection(std::move(host), tls, port, Options())
{
}

// The deadline factor is read from m_options, not from the moved-from parameter; this relies on
// m_options being declared before m_deadlineFactor in the class.
HQSSrvConnection::HQSSrvConnection(std::string host, bool tls, unsigned short port, Options options)
    : m_host(std::move(host)), m_port(port), m_tls(tls), m_options(std::move(options)), m_deadlineFactor(m_options.deadlineFactor),
      m_logger(Poco::Logger::get("HqsSession"))
{
    HttpClientSession::Options session;
    session.tls = m_tls;
    if (m_tls)
        session.context = std::make_shared<TlsClientContext>(CipherList);
    session.serverName = m_options.serverName;
    session.abort = m_options.abort;
    m_session = std::make_unique<HttpClientSession>(std::move(session));
    m_session->setTimeout(m_options.timeout);
}

HQSSrvConnection::~HQSSrvConnection() = default;

int HQSSrvConnection::send_query(const std::string& path, const std::string& authorization,
                                 const std::string& body, std::string& answer)
{
    if (path.empty())
        return ResultOk;
    // Held during the whole network exchange, so another caller, ipaddress included, may wait as
    // long as the running request takes.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The handlers go from derived to base: the HTTP, aborted and reset exceptions are all
    // NetExceptions, so catching that one earlier would turn results 11, 9 and 10 into 12.
    try {
        return exchange(path, authorization, body, answer);
    } catch (const Poco::Net::HTTPException& e) {
        m_logger.error(Poco::format("srv_connection::send_query Poco::Net::HTTPException >%s< >%s<", e.message(),
                                    e.displayText()));
        return ResultHttpError;
    } catch (const Poco::Net::ConnectionAbortedException& e) {
        m_logger.error(Poco::format("srv_connection::send_query Poco::Net::ConnectionAbortedException >%s< >%s<",
                                    e.message(), e.displayText()));
        return ResultAborted;
    } catch (const Poco::Net::ConnectionResetException& e) {
        m_logger.error(Poco::format("srv_connection::send_query Poco::Net::ConnectionResetException >%s< >%s<",
                                    e.message(), e.displayText()));
        return ResultReset;
    } catch (const Poco::Net::NetException& e) {
        m_logger.error(Poco::format("srv_connection::send_query Poco::Net::NetException >%s< >%s<", e.message(),
                                    e.displayText()));
        return ResultNetError;
    } catch (const Poco::Exception& e) {
        // Poco's TimeoutException is not a NetException, so time-outs arrive here and leave with
        // result 0 below.
        m_logger.error(
            Poco::format("srv_connection::send_query Poco::Exception  >%s< >%s<", e.message(), e.displayText()));
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("srv_connection::send_query QueryResponse UnknownError >%s< >%s<",
                                    std::string(e.what()), std::string(e.what())));
    } catch (...) {
        m_logger.error("srv_connection::send_query >" + std::string() + "<");
    }
    return ResultOtherError;
}

int HQSSrvConnection::exchange(const std::string& path, const std::string& authorization, const std::string& body,
                               std::string& answer)
{
    Poco::URI uri;
    uri.setScheme(m_tls ? "https" : "http");
    uri.setHost(m_host);
    uri.setPort(m_port);
    // front() needs a non-empty path, which send_query has ensured. "veltra/x" becomes
    // "/veltra/x".
    uri.setPathEtc(path.front() == '/' ? path : "/" + path);

    // Every request opens its own connection.
    m_session->reset();
    // Cleared before connecting, so a failed attempt does not leave the address of an earlier
    // request.
    m_localAddress.clear();
    m_session->setHost(uri.getHost());
    m_session->setPort(uri.getPort());
    m_session->setTimeout(m_options.timeout);
    // A time-out of 0 means no limit to the socket: no deadline then either (a deadline of
    // "now" would fail every request).
    const int deadlineFactor = m_deadlineFactor;
    // The local copy keeps the test and the product on one value even if the factor is changed
    // meanwhile. With 30 s and a factor of 4 the deadline lies 120 s ahead.
    if (deadlineFactor > 0 && m_options.timeout.totalMicroseconds() > 0)
        m_session->setDeadline(std::chrono::steady_clock::now() +
                               std::chrono::microseconds(m_options.timeout.totalMicroseconds()) * deadlineFactor);
    else
        m_session->setDeadline(std::nullopt);

    Poco::Net::HTTPRequest request(body.empty() ? Poco::Net::HTTPRequest::HTTP_GET : Poco::Net::HTTPRequest::HTTP_POST,
                                   uri.toString(), Poco::Net::HTTPMessage::HTTP_1_0);
    request.set("User-Agent", "Veltra Agent/1.0");
    request.setContentType("application/x-protobuf");
    request.set("Accept", "application/x-protobuf, */*");
    if (!authorization.empty())
        request.set("Authorization", authorization);
    if (!body.empty())
        request.setContentLength64(static_cast<Poco::Int64>(body.size()));

    std::ostream& out = m_session->sendRequest(request);
    // The session has a connected socket only after sendRequest; address() is the local end of it,
    // not the server's.
    m_localAddress = m_session->socket().address().host().toString();
    if (!body.empty()) {
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        out.flush();
    }
    Poco::Net::HTTPResponse response;
    std::istream& in = m_session->receiveResponse(response);
    const int status = static_cast<int>(response.getStatus());
    // Any other status, 204 included, counts as a failure and leaves answer as it was. So does a
    // throw from ReadBody, since it comes before the assignment.
    if (status == ResultOk) {
        answer = ReadBody(in, *m_session, response, m_options.maxAnswerBytes);
        return status;
    }
    // An unexpected content type is only logged; the status is returned either way.
    if (response.getContentType() != "application/x-protobuf")
        m_logger.error("HQSSrvConnection::send_query response is not protobuf.");
    m_logger.error(Poco::format("HQSSrvConnection::send_query state => %?i reason = %s", status, response.getReason()));
    return status;
}

std::string HQSSrvConnection::ipaddress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_localAddress;
}

// Looks only at the local interface table and contacts no server. A machine with nothing but
// loopback or a tunnel up gets false, as does one whose interfaces cannot be read.
bool HQSSrvConnection::connect_server()
{
    try {
        for (const auto& entry : Poco::Net::NetworkInterface::map(true, true)) {
            const auto type = entry.second.type();
            if (type == Poco::Net::NetworkInterface::NI_TYPE_ETHERNET_CSMACD ||
                type == Poco::Net::NetworkInterface::NI_TYPE_IEEE80211)
                return true;
        }
    } catch (const Poco::Exception& e) {
        m_logger.error("HQSSrvConnection::connect_server interfaces not readable: " + e.displayText());
    }
    return false;
}

} // namespace VELTRA
