/*
 * Wraps a query session and a download session and repeats a request when the server answers that
 * the access token is not accepted. The caller's token travels by reference: a 401 leads to
 * RenewToken(), which gets a new one from UpdateToken() and overwrites the caller's string, so the
 * next attempt already uses it. Proxy settings go to both sessions alike.
 */
#include "vlupdater/UpdateClient.h"

#include "vlupdater/UpdaterExceptions.h"

#include <optional>

namespace VlUpdater::Update {

// A null session is replaced by a default one, so the methods below use both pointers without
// checking.
Client::Client(std::unique_ptr<MetaDataClientSession> query, std::unique_ptr<DownloadClientSession> download)
    : m_query(query ? std::move(query) : std::make_unique<MetaDataClientSession>()),
      m_download(download ? std::move(download) : std::make_unique<DownloadClientSession>())
{
}

Client::~Client() = default;

void Client::ProxyAddress(const std::string& host)
{
    m_query->ProxyHost(host);
    m_download->ProxyHost(host);
}

void Client::ProxyPort(std::uint16_t port)
{
    m_query->ProxyPort(port);
    m_download->ProxyPort(port);
}

void Client::ProxyUsername(const std::string& name)
{
    m_query->ProxyUsername(name);
    m_download->ProxyUsername(name);
}

void Client::ProxyPassword(const std::string& password)
{
    m_query->ProxyPassword(password);
    m_download->ProxyPassword(password);
}

void Client::RenewToken(std::string& token)
{
    std::string fresh = UpdateToken();
    if (fresh.empty()) {
        Poco::Logger::get("Update.ClientSession").warning("No new token received; the previous one is kept.");
        return;
    }
    token = std::move(fresh);
}

std::string Client::RequestQueryWithToken(const Poco::URI& uri, std::string& token, const std::string& body)
{
    return Query(uri, token, body, false);
}

std::string Client::SendWithToken(const Poco::URI& uri, std::string& token, const std::string& body)
{
    return Query(uri, token, body, true);
}

// An empty answer is retried unless emptyIsAnswer is set, as SendWithToken() does for requests
// whose reply may be empty. When the attempts run out, on empty answers or on 401, the result is
// an empty string and not an exception.
std::string Client::Query(const Poco::URI& uri, std::string& token, const std::string& body, bool emptyIsAnswer)
{
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        try {
            std::string answer = m_query->RequestQuery(uri, token, body);
            if (!answer.empty() || emptyIsAnswer)
                return answer;
        } catch (const Exception::WrongHttpResponseException& e) {
            // Other statuses go straight to the caller, since a new token would not help.
            if (e.ResponseStatus() != Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED)
                throw;
            RenewToken(token);
        }
    }
    return {};
}

void Client::DownloadFileWithToken(const Poco::URI& uri, const std::string& sha256, std::string& token,
                                   const std::string& destination)
{
    std::optional<Exception::WrongHttpResponseException> refused;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        try {
            m_download->DownloadFile(uri, sha256, token, destination);
            return;
        } catch (const Exception::WrongHttpResponseException& e) {
            if (e.ResponseStatus() != Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED)
                throw;
            refused.emplace(e);
            RenewToken(token);
        }
    }
    // Reached when the last permitted attempt also ended in 401; unlike Query(), a download has no
    // empty result to report that with.
    throw *refused;
}

} // namespace VlUpdater::Update
