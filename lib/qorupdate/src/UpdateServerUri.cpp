#include "qorupdate/UpdateServerUri.h"

namespace Veltra::ZizaDedud::UpdateServer::Service {

// The prefixes carry no slash at either end, because service() adds the one before them and the
// paths bring the one after.
const std::string UpdateServerUri::_status = "api/status";
const std::string UpdateServerUri::_auth = "api/auth";
const std::string UpdateServerUri::_login = "api/login";
const std::string UpdateServerUri::_update = "api/update";
const std::string UpdateServerUri::_common = "api/common";

// An empty path leaves no trailing slash: ServerStatus() ends in "/api/status". A non-empty path
// has to begin with its own slash, or it would run into the prefix.
std::string UpdateServerUri::service(const std::string& base, const std::string& path) const
{
    return Base() + "/" + base + path;
}

// m_host goes in unchanged, so a port written into it becomes part of the address.
std::string UpdateServerUri::Base() const { return "https://" + m_host; }
std::string UpdateServerUri::ServerStatus() const { return service(_status, ""); }
std::string UpdateServerUri::AuthLogin() const { return service(_auth, "/login"); }
std::string UpdateServerUri::LoginInfo() const { return service(_login, "/info"); }
std::string UpdateServerUri::WelcomePageUrl() const { return service(_login, "/welcomepageurl"); }
std::string UpdateServerUri::UpdateVersion() const { return service(_update, "/version"); }
std::string UpdateServerUri::UpdateInfo() const { return service(_update, "/info"); }
std::string UpdateServerUri::UpdateCommonInfo() const { return service(_update, "/commoninfo"); }
std::string UpdateServerUri::UpdateProductInfo() const { return service(_update, "/productinfo"); }
std::string UpdateServerUri::UpdateConfirm() const { return service(_update, "/confirm"); }
std::string UpdateServerUri::UpdateUpgradeLinks() const { return service(_update, "/upgradelinks"); }
std::string UpdateServerUri::UpdateComputerId() const { return service(_update, "/computerid"); }
std::string UpdateServerUri::UpdateAction() const { return service(_update, "/action"); }
std::string UpdateServerUri::UpdateRegion() const { return service(_update, "/region"); }
std::string UpdateServerUri::CommonSendMail() const { return service(_common, "/sendmail"); }
std::string UpdateServerUri::CommonServerMessage() const { return service(_common, "/servermessage"); }
std::string UpdateServerUri::CommonKiv() const { return service(_common, "/kiv"); }
std::string UpdateServerUri::CommonLocation() const { return service(_common, "/location"); }

} // namespace Veltra::ZizaDedud::UpdateServer::Service
