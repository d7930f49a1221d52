/*
 * Sends one query over HTTP and returns the reply body as a string. RequestQuery sets up the
 * session for the URI, sends headers and body, reads the whole reply and judges the status code
 * last. A Poco failure while sending, or any failure while receiving, is logged, resets the
 * session and is rethrown, so the caller sees the original exception.
 */
#include "vlupdater/MetaDataClientSession.h"

#include "vlupdater/UpdaterExceptions.h"

namespace VlUpdater::Update {

MetaDataClientSession::MetaDataClientSession(TlsClientContext::Pointer context, std::uint64_t maxAnswerBytes)
    : ClientSession(context), m_queryLogger(Poco::Logger::get("MetaDataClientSession")),
      m_maxAnswerBytes(maxAnswerBytes)
{
}

MetaDataClientSession::~MetaDataClientSession() = default;

std::string MetaDataClientSession::RequestQuery(const Poco::URI& uri, const std::string& token,
                                                const std::string& body)
{
    InitializeClientSession(uri, m_connectSeconds, m_ioSeconds);
    Poco::Net::HTTPRequest request;
    PrepareRequest(uri, token, body, request);
    try {
        std::ostream& out = Session().sendRequest(request);
        if (!body.empty()) {
            out.write(body.data(), static_cast<std::streamsize>(body.size()));
            out.flush();
        }
    } catch (const Poco::Exception& e) {
        m_queryLogger.error("Failed to send request due to exception %s", e.displayText());
        // A half-sent request leaves the connection in the middle of an exchange, so the session
        // is reset before the error goes on.
        ResetSession();
        throw;
    }

    Poco::Net::HTTPResponse response;
    std::string answer;
    try {
        std::istream& in = Session().receiveResponse(response);
        // The body is read before the status is looked at, so an error reply is taken off the
        // connection as well; m_maxAnswerBytes goes along as the size limit.
        CopyBody(in, response, m_maxAnswerBytes, [&](const char* data, std::size_t n) { answer.append(data, n); });
    } catch (const Poco::Exception& e) {
        m_queryLogger.error("Failed to receive response due to Poco exception %s", e.displayText());
        ResetSession();
        throw;
    } catch (const std::exception& e) {
        // Poco's %s expects a std::string, so the plain char pointer from what() is wrapped.
        m_queryLogger.error("Failed to receive response due to exception %s", std::string(e.what()));
        ResetSession();
        throw;
    } catch (...) {
        m_queryLogger.error("Failed to receive response due to unknown exception ");
        ResetSession();
        throw;
    }

    const auto status = response.getStatus();
    if (status != Poco::Net::HTTPResponse::HTTP_OK) {
        const std::string code = std::to_string(static_cast<int>(status));
        m_queryLogger.error("Server responded with HTTP error %s", code);
        throw Exception::WrongHttpResponseException(status, "HTTP error status: " + code);
    }
    return answer;
}

} // namespace VlUpdater::Update
