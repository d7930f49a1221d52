#pragma once
// The abstract base of the updater's two server clients (update server and management
// server). It owns one query session and one download session and adds the retry with
// token renewal: a request refused with HTTP 401 gets a new token (the concrete client's
// UpdateToken) and is sent again, up to three attempts in all.
#include "vlupdater/DownloadClientSession.h"
#include "vlupdater/MetaDataClientSession.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VlUpdater::Update {

class Client {
public:
    static constexpr int MaxAttempts = 3;

    virtual ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Asks the server for what it offers (the update server's version request).
    virtual void RequestVersion() = 0;
    // A new token; empty when the server gave none.
    virtual std::string UpdateToken() = 0;
    // The manifest of that name (empty after three empty answers).
    virtual std::string FetchXmlFile(const std::string& name) = 0;
    // Downloads one package, verifies its SHA-256 and puts it at `destination`.
    virtual void FetchFile(const std::string& sha256, const std::string& fileName,
                           const std::string& destination) = 0;
    // Reports the outcome of the installation.
    virtual void Confirm(bool success) = 0;

    // Stored into both sessions.
    virtual void ProxyAddress(const std::string& host);
    virtual void ProxyPort(std::uint16_t port);
    virtual void ProxyUsername(const std::string& name);
    virtual void ProxyPassword(const std::string& password);

    MetaDataClientSession& QuerySession() { return *m_query; }
    DownloadClientSession& DownloadSession() { return *m_download; }

protected:
    // Sessions not given are created with the updater's TLS context.
    explicit Client(std::unique_ptr<MetaDataClientSession> query = nullptr,
                    std::unique_ptr<DownloadClientSession> download = nullptr);

    // The first non-empty answer; empty after three empty ones. `token` is renewed in
    // place after a 401; any other failure leaves at once.
    std::string RequestQueryWithToken(const Poco::URI& uri, std::string& token, const std::string& body);
    // A request whose answer is not read (a report): sent once, and again only after a
    // 401 with a renewed token; an empty answer is a delivered one.
    std::string SendWithToken(const Poco::URI& uri, std::string& token, const std::string& body);
    // Downloads and verifies into `destination`, renewing `token` after a 401. Three 401
    // answers end with the last one's exception; any other failure leaves at once.
    void DownloadFileWithToken(const Poco::URI& uri, const std::string& sha256, std::string& token,
                               const std::string& destination);

private:
    // A renewal that brings no token keeps the previous one: it may still be good for
    // the next attempt, while an empty one never is.
    void RenewToken(std::string& token);
    std::string Query(const Poco::URI& uri, std::string& token, const std::string& body, bool emptyIsAnswer);

    std::unique_ptr<MetaDataClientSession> m_query;
    std::unique_ptr<DownloadClientSession> m_download;
};

} // namespace VlUpdater::Update
