#pragma once
// The updater's client of the management server: manifests and packages from the
// server's package repository, a new access token when the server refuses the held one
// (HTTP 401), and the report of the installation's outcome (PgmUpdateReq).
#include "vlupdater/UpdateClient.h"

#include <Poco/URI.h>

#include <cstdint>
#include <optional>

namespace VlUpdater::ManagementServer {

class Client : public Update::Client {
public:
    static const std::string RepositoryPath;   // "/veltra/hqs/download/linux/repo/production/specific/Darwin/"
    static const std::string TokenPath;        // "veltra/hqs/api/auth/token"
    static const std::string ConfirmationPath; // "/veltra/hqs/api/linux/pgmupdate"
    static constexpr int FailedResultCode = 121;

    explicit Client(std::unique_ptr<Update::MetaDataClientSession> query = nullptr,
                    std::unique_ptr<Update::DownloadClientSession> download = nullptr);
    ~Client() override;

    // The values of the connection file (UpdateConfigHolder) and the server address.
    void ManagementServer(const Poco::URI& uri) { m_server = uri; }
    void Token(const std::string& token) { m_token = token; }
    void MachineGuid(const std::string& guid) { m_machineGuid = guid; }
    void AccessKey(const std::string& key) { m_accessKey = key; }
    void Hostname(const std::string& name) { m_hostname = name; }
    void HqsPackageId(const std::string& id) { m_packageId = id; }
    // Copied unchecked into the token request.
    void ClientType(std::uint32_t type) { m_clientType = type; }
    const std::string& Token() const { return m_token; }

    // The management server has no version request.
    void RequestVersion() override {}
    // "Bearer " and the new token, which the client then holds; empty (the held token
    // unchanged) when the answer carries none.
    std::string UpdateToken() override;
    std::string FetchXmlFile(const std::string& name) override;
    // An empty checksum, file name or destination throws: nothing unverified may be
    // installed.
    void FetchFile(const std::string& sha256, const std::string& fileName, const std::string& destination) override;
    // Sent for success and failure alike.
    void Confirm(bool success) override;

    // The platform number the confirmation carries: 9 on macOS, 10 on Linux, none else.
    static std::optional<int> PlatformNumber();

private:
    Poco::URI RepositoryUri(const std::string& name) const;

    Poco::URI m_server;
    std::string m_token;
    std::string m_machineGuid;
    std::string m_accessKey;
    std::string m_hostname;
    std::string m_packageId;
    std::uint32_t m_clientType = 3;
    Poco::Logger& m_logger;
};

} // namespace VlUpdater::ManagementServer
