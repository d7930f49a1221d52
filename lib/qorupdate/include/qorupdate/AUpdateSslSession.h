#pragma once
// The session with the maker's update servers: HTTPS requests with protobuf bodies to the
// service addresses of a host chosen for the region. It finds the region and a live
// server (connectToServer), asks for the update information (requestVersion), fetches
// and reads the server's file list, downloads and verifies the listed files, and confirms
// a finished update (perform). The engine sessions name the component and the list.
//
// The login token of the update-info answer goes with the file-list request and the
// confirmation; a 401 answer to either fetches a new one. Tokens and passwords are never
// logged. Answers are bounded in size; downloads are streamed to disk, each bounded by
// the size its list entry gives, and verified before they replace anything.
#include "qorupdate/AUpdateBase.h"
#include "qorupdate/UpdateServerHost.h"
#include "qorupdate/VLClientSession.h"

#include "update_server.pb.h"

#include <Poco/Timespan.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VELTRA {

class AUpdateSslSession : public AUpdateBase {
public:
    // Time-outs and size bounds; tests shorten them.
    struct Limits {
        Poco::Timespan probeTimeout{60, 0};     // region lookup and server probe
        Poco::Timespan transferTimeout{180, 0}; // login, file list, confirmation, downloads
        std::size_t maxAnswerBytes = VLClientSession::DefaultMaxAnswerBytes;
        // Downloads whose list entry gives no usable size are bounded by this.
        std::uint64_t maxDownloadBytes = 4ull * 1024 * 1024 * 1024;
    };

    static const std::string _s_sOpSys; // "mac": the file-list entries for this system
    // The computer id sent when the stored one is empty or no number.
    static constexpr int PlaceholderComputerId = 1337;

    AUpdateSslSession();
    AUpdateSslSession(const std::string& path, const std::string& version);
    ~AUpdateSslSession() override;

    bool connectToServer() override;
    int perform() override;
    int requestVersion() override;
    bool requestFileList() override;
    bool isChecksumValid(const std::string& path, const std::string& expected) const override;
    bool requestFile() override;
    TupleList createTupleListFromRaw(const std::string& raw) override;
    virtual std::string component() const = 0;
    virtual std::string fileList() const = 0;

    std::string Login();
    bool confirm();
    bool postNewComputerId();

    void setLimits(const Limits& limits);
    const Limits& limits() const { return m_limits; }
    // Raising `signal` ends the request in progress and fails later ones (a program that
    // stops); empty: none.
    void setAbortSignal(std::shared_ptr<AbortSignal> signal) { clientSession.setAbortSignal(std::move(signal)); }
    // Name resolution of the update-server pools (tests).
    void setHostResolver(Veltra::ZizaDedud::UpdateServer::Service::UpdateServerHost::Resolver resolver)
    {
        m_resolver = std::move(resolver);
    }

    // SHA-256 of a file as 64 lower-case hexadecimal digits; empty when it cannot be read.
    static std::string Sha256OfFile(const std::string& path);

protected:
    // "https:" in front of an address without its own scheme, "%host%" replaced by the
    // current host.
    std::string completeUrl(std::string url) const;
    // An answer to a request carrying the token, renewing the token on 401; empty after
    // three attempts without one. `url` is asked afresh for each attempt.
    std::string queryWithToken(const std::function<std::string()>& url, const std::string& body);
    // The zipped list unpacked in a private temporary folder; nothing when it cannot be.
    std::optional<std::string> unzipFileList(const std::string& archive);
    Veltra::ZizaDedud::UpdateServer::Service::UpdateServerHost newHost() const;

    VLClientSession clientSession;
    Veltra::ZizaDedud::UpdateServer::Service::Protobuf::UpdateInfoResult updateInfo;
    std::string listBaseUrl;
    std::string downloadBaseUrl;
    std::string lastExtractedFile;
    std::vector<std::string> excludedFiles;

private:
    Veltra::ZizaDedud::UpdateServer::Service::Protobuf::ClientIdentifier clientIdentifier(bool all) const;

    Limits m_limits;
    Veltra::ZizaDedud::UpdateServer::Service::UpdateServerHost::Resolver m_resolver;
};

} // namespace VELTRA
