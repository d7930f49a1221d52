#pragma once
// The HTTPS addresses of the update-server services on one host ("https://" + host + "/"
// + base + service). The host may carry ":<port>".
#include <string>

namespace Veltra::ZizaDedud::UpdateServer::Service {

class UpdateServerUri {
public:
    static const std::string _status; // "api/status"
    static const std::string _auth;   // "api/auth"
    static const std::string _login;  // "api/login"
    static const std::string _update; // "api/update"
    static const std::string _common; // "api/common"

    explicit UpdateServerUri(const std::string& host) : m_host(host) {}

    std::string Base() const;
    std::string ServerStatus() const;
    std::string AuthLogin() const;
    std::string LoginInfo() const;
    std::string WelcomePageUrl() const;
    std::string UpdateVersion() const;
    std::string UpdateInfo() const;
    std::string UpdateCommonInfo() const;
    std::string UpdateProductInfo() const;
    std::string UpdateConfirm() const;
    std::string UpdateUpgradeLinks() const;
    std::string UpdateComputerId() const;
    std::string UpdateAction() const;
    std::string UpdateRegion() const;
    std::string CommonSendMail() const;
    std::string CommonServerMessage() const;
    std::string CommonKiv() const;
    std::string CommonLocation() const;

private:
    std::string service(const std::string& base, const std::string& path) const;

    std::string m_host;
};

} // namespace Veltra::ZizaDedud::UpdateServer::Service
