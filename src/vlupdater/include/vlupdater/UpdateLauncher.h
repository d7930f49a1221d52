#pragma once
// One run of the program updater: holds what the command line gave, chooses the source of
// packages (the update servers, "Internet mode", or the management server when an address
// is given), processes the updater's own manifest "vlupdater.xml" and then the product's
// "updatefiles.xml", confirms, and records the outcome in the result line.
#include "vlupdater/SoftwareUpdate.h"
#include "vlupdater/UpdateResultOutput.h"

#include <Poco/Logger.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/URI.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VlUpdater {

namespace UpdateServer::Exception {
class UpdateServerErrorException;
}

class UpdateLauncher {
public:
    static const std::string UpdaterManifest;   // "vlupdater.xml"
    static const std::string ComponentManifest; // "updatefiles.xml"
    static const std::string ConnectionFile;    // "/etc/veltra/hqs.cfg" (below the installation root)

    UpdateLauncher();
    virtual ~UpdateLauncher();
    UpdateLauncher(const UpdateLauncher&) = delete;
    UpdateLauncher& operator=(const UpdateLauncher&) = delete;

    void Username(const std::string& value) { m_username = value; }
    std::string Username() const { return m_username; }
    void Password(const std::string& value) { m_password = value; }
    std::string Password() const { return m_password; }
    void Component(const std::string& value) { m_component = value; }
    std::string Component() const { return m_component; }
    void Language(const std::string& value) { m_language = value; }
    std::string Language() const { return m_language; }
    void Region(const std::string& value) { m_region = value; }
    std::string Region() const { return m_region; }
    void HqsServer(const Poco::URI& uri) { m_hqsServer = uri; }
    const Poco::URI& HqsServer() const { return m_hqsServer; }
    void ProxyHost(const std::string& host) { m_proxy.host = host; }
    std::string ProxyHost() const { return m_proxy.host; }
    void ProxyPort(std::uint16_t port) { m_proxy.port = port; }
    std::uint16_t ProxyPort() const { return m_proxy.port; }
    void ProxyUsername(const std::string& name) { m_proxy.username = name; }
    std::string ProxyUsername() const { return m_proxy.username; }
    void ProxyPassword(const std::string& password) { m_proxy.password = password; }
    std::string ProxyPassword() const { return m_proxy.password; }
    void CheckUpdateOnly(bool checkOnly) { m_checkOnly = checkOnly; }
    bool CheckUpdateOnly() const { return m_checkOnly; }
    // The one update server the configuration names ("UpdateServerAddress"); empty: the
    // update servers of the region.
    void UpdateServerAddress(const std::string& address) { m_updateServerAddress = address; }

    // The run; true means success.
    bool UpdateSoftware();
    // A package was installed during this run, in either manifest pass.
    bool UpdaterRestartNeeded() const;
    // The result line's text.
    std::string UpdateInformation() const { return m_result.ToJson(); }
    const UpdateResultOutput& Result() const { return m_result; }

protected:
    virtual std::unique_ptr<SoftwareUpdate> CreateSoftwareUpdate();
    virtual void ApplyProxySetting();
    virtual bool GetVersionInformation();
    virtual bool UpdateWithXmlFile(const std::string& manifestName);
    virtual void Confirm(bool success);
    virtual bool SoftwareUpdated() const;
    virtual bool SoftwareUpdateAvailable() const;

private:
    // The update server's error code goes into the result line.
    void RecordServerError(const UpdateServer::Exception::UpdateServerErrorException& error);

    std::unique_ptr<SoftwareUpdate> m_softwareUpdate;
    std::string m_username;
    std::string m_password;
    std::string m_component;
    std::string m_language;
    std::string m_region;
    Poco::URI m_hqsServer;
    bool m_checkOnly = false;
    std::string m_updateServerAddress;
    UpdateResultOutput m_result;
    Poco::Net::HTTPClientSession::ProxyConfig m_proxy;
    Poco::Logger& m_logger;
};

} // namespace VlUpdater
