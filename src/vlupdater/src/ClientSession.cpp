/*
 * Keeps one HTTP connection alive across several requests to the same server.
 * InitializeClientSession points it at a target before a request is sent, PrepareRequest fills in
 * method and headers without touching the connection, and CopyBody drains the answer under a size
 * limit. ResetSession drops the connection after a failure, so that the next request does not meet
 * leftovers of the last one.
 */
#include "vlupdater/ClientSession.h"

#include <Poco/Format.h>
#include <Poco/Net/NetException.h>

namespace VlUpdater::Update {

namespace {

VELTRA::HttpClientSession::Options TlsOptions(TlsClientContext::Pointer context)
{
    VELTRA::HttpClientSession::Options options;
    // A null context falls back to TlsClientContext::Current(), asked once at construction.
    options.context = context ? std::move(context) : TlsClientContext::Current();
    return options;
}

} // namespace

ClientSession::ClientSession(TlsClientContext::Pointer context)
    : m_logger(Poco::Logger::get("Update.ClientSession")),
      m_session(std::make_unique<VELTRA::HttpClientSession>(TlsOptions(std::move(context))))
{
    m_session->setKeepAlive(true);
}

ClientSession::~ClientSession() = default;

void ClientSession::InitializeClientSession(const Poco::URI& uri, int connectSeconds, int ioSeconds)
{
    // The port counts as much as the host: two servers on one host are two servers.
    if (m_session->connected() && m_session->getHost() == uri.getHost() && m_session->getPort() == uri.getPort())
        return;
    // Timeouts and proxy are applied only on this path; a call that keeps the open connection
    // leaves the earlier values in force.
    m_session->reset();
    m_session->setTimeout(Poco::Timespan(connectSeconds, 0), Poco::Timespan(ioSeconds, 0),
                          Poco::Timespan(ioSeconds, 0));
    m_session->setHost(uri.getHost());
    m_session->setPort(uri.getPort());
    if (m_proxyHost.empty()) {
        m_session->setProxyHost(""); // no proxy left over from an earlier target
    } else {
        m_session->setProxy(m_proxyHost, m_proxyPort);
        m_session->setProxyCredentials(m_proxyUsername, m_proxyPassword);
    }
}

void ClientSession::PrepareRequest(const Poco::URI& uri, const std::string& token, const std::string& body,
                                   Poco::Net::HTTPRequest& request) const
{
    if (!token.empty()) {
        request.set("X-App-Token", token);
        request.set("Authorization", token);
    }
    // The body alone picks the method: POST when it has bytes, GET when it is empty. Only its
    // length is set here, so the caller must send exactly these bytes after the headers.
    if (!body.empty()) {
        request.setMethod(Poco::Net::HTTPRequest::HTTP_POST);
        request.setContentType("application/x-protobuf");
        request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    } else {
        request.setMethod(Poco::Net::HTTPRequest::HTTP_GET);
    }
    request.setURI(uri.toString());
    request.setVersion(Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("User-Agent", "Veltra Agent/1.0");
    request.set("Accept", "application/x-protobuf, */*");
}

void ClientSession::ResetSession()
{
    m_session->reset();
}

std::uint64_t ClientSession::CopyBody(std::istream& in, const Poco::Net::HTTPResponse& response, std::uint64_t limit,
                                      const std::function<void(const char*, std::size_t)>& write)
{
    const bool announced = response.hasContentLength();
    const auto length = announced ? static_cast<std::uint64_t>(response.getContentLength64()) : 0;
    if (announced && length > limit)
        throw Poco::Net::MessageException(Poco::format("answer of %?u bytes exceeds the limit of %?u bytes", length, limit));
    char buffer[CopyBufferSize];
    std::uint64_t total = 0;
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        // Tested before the block is passed on, so write never receives more than limit bytes in
        // total: with limit 1000 and total 900, a block of 100 passes and one of 101 throws.
        if (total + n > limit)
            throw Poco::Net::MessageException(Poco::format("answer exceeds the limit of %?u bytes", limit));
        total += n;
        write(buffer, n);
    }
    // A broken connection can look like a normal end of the stream, so the session's stored error
    // is rethrown first as the real cause. The length test comes last and refuses, say, 300 of 500
    // announced bytes.
    if (const Poco::Exception* failure = m_session->networkException())
        failure->rethrow();
    if (in.bad())
        throw Poco::IOException("answer body could not be read");
    if (announced && total != length)
        throw Poco::Net::MessageException(Poco::format("answer cut short after %?u of %?u bytes", total, length));
    return total;
}

} // namespace VlUpdater::Update
