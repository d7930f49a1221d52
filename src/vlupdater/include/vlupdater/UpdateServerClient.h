#pragma once
// The updater's client of the maker's update servers ("via Internet"): finds an update
// server for the region (or takes the address the configuration names), checks that it
// answers, asks for the newest version and the download locations, fetches the manifest
// and the packages (stored on the server by their SHA-256) and confirms an installation.
#include "vlupdater/UpdateClient.h"
#include "vlupdater/UpdateServerMessages.h"

#include "qorupdate/UpdateServerHost.h"

#include <Poco/URI.h>

#include <optional>

namespace VlUpdater::UpdateServer {

class RegionConverter {
public:
    static const std::string DefaultRegion; // "europ"
    // Exactly the 13 region names, case-sensitive.
    static bool IsValid(const std::string& region);
};

class Client : public Update::Client {
public:
    using Resolver = Veltra::ZizaDedud::UpdateServer::Service::UpdateServerHost::Resolver;

    explicit Client(std::unique_ptr<Update::MetaDataClientSession> query = nullptr,
                    std::unique_ptr<Update::DownloadClientSession> download = nullptr);
    ~Client() override;

    void Username(const std::string& value) { m_info.Username = value; }
    void Password(const std::string& value) { m_info.Password = value; }
    void Language(const std::string& value) { m_info.Language = value; }
    void Component(const std::string& value);
    void ProductName(const std::string& value);
    void Version(const std::string& value) { m_info.CurrentVersion = value; }
    void ComputerID(std::int32_t value) { m_info.ComputerId = value; }
    void ClientId(const std::string& value);
    void ComputerName(const std::string& value);
    void OperatingSystem(const std::string& value);
    void OperatingSystemVersion(const std::string& value);
    void ProductVersion(const std::string& value) { m_info.Identifier.ProductVersion = value; }
    // An unknown region becomes "europ".
    void Region(const std::string& value);
    // The configuration's "UpdateServerAddress" (a URL such as "https://host:port"): the
    // one update server to use; no region lookup and no name resolution happen then.
    void ConfiguredServerAddress(const std::string& address) { m_configuredAddress = address; }
    // How pool host names are resolved (the system's resolver by default).
    void HostResolver(Resolver resolver) { m_resolver = std::move(resolver); }

    std::string VersionFromUpdateServer() const { return m_result.Version; }
    std::string Token() const { return m_result.Token; }
    Veltra::ZizaDedud::UpdateServer::Service::ServerError ServerError() const { return m_result.ServerError; }
    const Poco::URI& CurrentServerAddress() const { return m_serverAddress; }
    const ProtobufWrapper::UpdateInfo& UpdateInfoRequest() const { return m_info; }

    // Status query, then the update-info request. No server answering:
    // UpdateServerNotAvailableException.
    void RequestVersion() override;
    // The login: a new token, empty when the server gave none.
    std::string UpdateToken() override;
    // The download URI of the update-info answer directly followed by the name.
    std::string FetchXmlFile(const std::string& name) override;
    // The file stored under its checksum: "<sha data URI><first two digits>/<sha256>.bin".
    // An empty checksum or destination throws: nothing unverified may be installed.
    void FetchFile(const std::string& sha256, const std::string& fileName, const std::string& destination) override;
    // After a successful installation: the confirmation. Nothing is sent for a failure.
    void Confirm(bool success) override;

    // The base URI of one update server.
    virtual Poco::URI ServerAddress(const std::string& region);
    // True when an update server answered the status query (up to three tries).
    virtual bool ServiceAvailable();

    // "https:" in front of a URL that does not begin with "http", and the first "%host%"
    // replaced by the server address's host and port.
    std::string ReplaceHostInURL(const std::string& url) const;

private:
    std::string LookUpRegion();

    ProtobufWrapper::UpdateInfo m_info;
    ProtobufWrapper::UpdateInfoResult m_result;
    ProtobufWrapper::ConfirmUpdate m_confirm;
    Poco::URI m_serverAddress;
    std::string m_region;
    std::optional<std::string> m_configuredAddress;
    Resolver m_resolver;
    Poco::Logger& m_logger;
};

} // namespace VlUpdater::UpdateServer
