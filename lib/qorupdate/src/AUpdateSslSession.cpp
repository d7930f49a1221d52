// The update-server dialogue: region, server probe, login, update information,
// confirmation and computer id. File list and downloads: UpdateFileList.cpp.
#include "qorupdate/AUpdateSslSession.h"

#include "qorupdate/ServerError.h"
#include "qorupdate/UpdateServerUri.h"

#include <Poco/Base64Encoder.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>

#include <sstream>

namespace VELTRA {

namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;
using Veltra::ZizaDedud::UpdateServer::Service::AlreadyUpToDate;
using Veltra::ZizaDedud::UpdateServer::Service::InvalidInstruction;
using Veltra::ZizaDedud::UpdateServer::Service::UpdateServerHost;
using Veltra::ZizaDedud::UpdateServer::Service::UpdateServerUri;

namespace {

// Requests and answers are retried on an empty answer this many times.
constexpr int Attempts = 3;
// The first probe goes to the server that was chosen. The second goes to whatever host.Create()
// names next.
constexpr int ProbeAttempts = 2;

std::string base64(const std::string& data)
{
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    encoder << data;
    // close() writes out the one or two bytes the encoder may still hold, with their padding.
    // Reading the stream before it would lose the end of the text.
    encoder.close();
    return out.str();
}

// A computer id text as a number ("," may group the digits); an id written as an unsigned
// 32-bit number keeps its bits.
int computerIdNumber(const std::string& text, int fallback)
{
    int value = 0;
    if (Poco::NumberParser::tryParse(text, value, ','))
        return value;
    // A number above the signed range lands here: "3000000000" does not fit an int, parses as
    // unsigned and comes back as -1294967296, which has the same 32 bits. Only text that fits
    // neither form yields the fallback.
    unsigned unsignedValue = 0;
    if (Poco::NumberParser::tryParseUnsigned(text, unsignedValue, ','))
        return static_cast<int>(unsignedValue);
    return fallback;
}

} // namespace

// Matched against the "os" attribute while the file list is read. Entries naming another system
// are dropped, and entries without the attribute are kept.
const std::string AUpdateSslSession::_s_sOpSys = "mac";

AUpdateSslSession::AUpdateSslSession() = default;

AUpdateSslSession::AUpdateSslSession(const std::string& path, const std::string& version) : AUpdateBase(path, version) {}

AUpdateSslSession::~AUpdateSslSession() = default;

void AUpdateSslSession::setLimits(const Limits& limits)
{
    m_limits = limits;
    // The session gets its own copy of the answer limit here. The timeouts are read from m_limits
    // at each connect, so a change to them counts from the next connection.
    clientSession.setMaxAnswerBytes(limits.maxAnswerBytes);
}

UpdateServerHost AUpdateSslSession::newHost() const
{
    // No addresses are resolved yet. Until Init() has run, Create() falls back to the name of the
    // first pool, which is how the region query and Login() use it.
    return UpdateServerHost(m_resolver);
}

// With all set, empty values are passed to their setters as well; otherwise they are skipped and
// the fields stay unset. requestVersion() leaves them out, confirm() sends them.
pb::ClientIdentifier AUpdateSslSession::clientIdentifier(bool all) const
{
    pb::ClientIdentifier id;
    auto set = [all](const std::string& value, auto setter) {
        if (all || !value.empty())
            setter(value);
    };
    set(m_clientId, [&](const std::string& v) { id.set_clientid(v); });
    set(m_computerName, [&](const std::string& v) { id.set_computername(v); });
    set(m_operatingSystem, [&](const std::string& v) { id.set_operatingsystem(v); });
    set(m_operatingSystemVersion, [&](const std::string& v) { id.set_operatingsystemversion(v); });
    set(m_productName, [&](const std::string& v) { id.set_productname(v); });
    set(m_productVersion, [&](const std::string& v) { id.set_productversion(v); });
    set(m_isoLanguageCode, [&](const std::string& v) { id.set_isolanguagecode(v); });
    return id;
}

// On success clientSession stays connected to the host that answered, and the later requests build
// their addresses from clientSession.host(). The order is therefore fixed: choose a server, look
// up the region if none is configured, resolve the pool, then probe.
bool AUpdateSslSession::connectToServer()
{
    if (!AUpdateBase::connectToServer()) {
        m_logger.error("Failed to connect to update server.");
        return false;
    }
    try {
        // A management-server address may be given with or without its scheme.
        Poco::URI server;
        if (!m_hqsServer.empty()) {
            try {
                // Without the prefix, the parser would take the host in "name:8443" for a scheme,
                // since a colon follows it.
                server = Poco::URI(m_hqsServer.find("://") == std::string::npos ? "https://" + m_hqsServer : m_hqsServer);
            } catch (const Poco::SyntaxException&) {
                m_logger.error(Poco::format("Invalid update URI syntax: %s", m_hqsServer));
                // An address that cannot be read counts as none at all: the host stays empty and
                // the region pools below are used.
                server.clear();
            }
        }
        std::string region = m_region;
        UpdateServerHost host = newHost();
        if (server.getHost().empty()) {
            if (!m_proxyHost.empty()) {
                clientSession.set_proxyhost(m_proxyHost);
                clientSession.set_proxyport(m_proxyPort);
                clientSession.set_proxyusername(m_proxyUserName);
                clientSession.set_proxypassword(m_proxyPassword);
            } else {
                // Clears what an earlier connection may have set, so that a proxy removed from the
                // settings is no longer used.
                clientSession.set_proxyhost("");
                clientSession.set_proxyusername("");
                clientSession.set_proxypassword("");
            }
            if (region.empty()) {
                // The region is not known yet, so this host has had no Init() and the query goes
                // to the first pool by name. An empty answer leaves region empty, which Init()
                // turns into the default region.
                clientSession.connectToHost(Poco::URI("https://" + host.Create()), m_limits.probeTimeout);
                const std::string answer =
                    clientSession.requestQuery(UpdateServerUri(clientSession.host()).UpdateRegion(), "", "").second;
                if (!answer.empty()) {
                    pb::RegionResult result;
                    if (result.ParseFromString(answer)) {
                        region = result.region();
                    } else {
                        m_logger.error("Could not parse UpdateRegion response.");
                        m_logger.debug(base64(answer));
                        region = UpdateServerHost::_defaultRegion;
                    }
                }
            }
            // Resolves the pools of the region, so it must come before Create(), which then hands
            // out single servers. A region text that is not in the table also ends up as the
            // default.
            host.Init(region, false);
            server = Poco::URI("https://" + host.Create());
        }
        for (int attempt = 0; attempt < ProbeAttempts; ++attempt) {
            clientSession.connectToHost(server, m_limits.probeTimeout);
            // Any non-empty status answer counts as a live server; its content is not examined.
            if (!clientSession.requestQuery(UpdateServerUri(clientSession.host()).ServerStatus(), "", "").second.empty())
                return true;
            // Create() takes each address out of its list, so the next probe meets a different
            // server while others remain. After the last probe no further address is drawn.
            if (attempt + 1 < ProbeAttempts)
                server = Poco::URI("https://" + host.Create());
        }
    } catch (const Poco::Exception& e) {
        // The try block encloses the whole probe loop. An exception ends the method at once, and
        // only an empty answer leads to a second probe.
        m_logger.error("Failed to connect to update server: " + e.displayText());
    }
    return false;
}

// Returns 0 for a new version, AlreadyUpToDate, or an error code. m_version goes in as the
// installed version and comes out as the offered one. It is unchanged when up to date and cleared
// when the answer is empty, unreadable or carries another error. The parsed answer stays in
// updateInfo, where the later steps find the token, the addresses and the version.
int AUpdateSslSession::requestVersion()
{
    pb::UpdateInfo request;
    request.set_username(m_userName);
    request.set_password(m_password);
    request.set_component(component());
    request.set_language(m_isoLanguageCode.empty() ? "ENG" : m_isoLanguageCode);
    request.set_computerid(computerIdNumber(m_computerId, PlaceholderComputerId));
    request.set_currentversion(m_version);
    *request.mutable_clientidentifier() = clientIdentifier(false);
    std::string body;
    if (!request.SerializeToString(&body)) {
        m_logger.error("Error serializing update info request.");
        return InvalidInstruction;
    }

    std::string answer;
    // The address is built anew for each attempt from the host connected at that moment. Only an
    // empty answer is repeated.
    for (int attempt = 0; attempt < Attempts && answer.empty(); ++attempt)
        answer = clientSession.requestQuery(UpdateServerUri(clientSession.host()).UpdateInfo(), "", body).second;
    if (answer.empty()) {
        m_logger.error("Received empty update info. Aborting.");
        m_version.clear();
        return InvalidInstruction;
    }
    if (!updateInfo.ParseFromString(answer)) {
        m_logger.error("Error parsing update info message.");
        m_version.clear();
        return InvalidInstruction;
    }
    const int code = updateInfo.servererror();
    if (code == 0) {
        m_logger.notice(Poco::format("New version available for updating: %s", updateInfo.version()));
        m_version = updateInfo.version();
        return 0;
    }
    if (code == AlreadyUpToDate) {
        m_logger.notice("Signatures are already up to date");
        return AlreadyUpToDate;
    }
    m_logger.error(Poco::format("Update server error: %d", code));
    m_version.clear();
    return code;
}

// Returns the new token, or an empty string on failure. It reconnects clientSession to a login
// host as a side effect, so an address built from clientSession.host() before this call may be out
// of date after it.
std::string AUpdateSslSession::Login()
{
    pb::AuthLogin login;
    login.set_username(m_userName);
    login.set_password(m_password);
    const std::string body = login.SerializeAsString();

    UpdateServerHost host = newHost();
    std::string answer;
    for (int attempt = 0; attempt < Attempts && answer.empty(); ++attempt) {
        try {
            clientSession.connectToHost(Poco::URI("https://" + host.Create()), m_limits.transferTimeout);
        } catch (const Poco::Exception& e) {
            m_logger.error("Login host not usable: " + e.displayText());
            // A host that cannot be used costs one attempt. answer is still empty, so the loop
            // goes on.
            continue;
        }
        answer = clientSession.requestQuery(UpdateServerUri(clientSession.host()).AuthLogin(), "", body).second;
    }
    if (answer.empty()) {
        m_logger.error("Login error: no data received from update server.");
        return std::string();
    }
    // The answer holds a token: it is never logged, not even when it cannot be read.
    pb::AuthLoginResult result;
    if (!result.ParseFromString(answer)) {
        m_logger.error("Failed to parse login response from update server.");
        return std::string();
    }
    return result.token();
}

// Posts body with the current token and logs in again on a 401. The address comes as a function
// because Login() may move the session to another host, and url() then picks up the new one. An
// empty result means that no attempt brought an answer.
std::string AUpdateSslSession::queryWithToken(const std::function<std::string()>& url, const std::string& body)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        auto [status, answer] = clientSession.requestQuery(url(), updateInfo.token(), body);
        if (status == Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED) {
            m_logger.information("get 401 response from update server, try to fetch token again");
            updateInfo.set_token(Login());
            // The renewal uses up an attempt: 401, 401, answer still succeeds, while three 401s
            // end in an empty string. The new token stays in updateInfo for later requests.
            continue;
        }
        if (!answer.empty())
            return answer;
    }
    return std::string();
}

// Needs updateInfo from requestVersion() and uses listBaseUrl from requestFileList(). m_version
// takes the new version only once the server has accepted the confirmation.
bool AUpdateSslSession::confirm()
{
    pb::ConfirmUpdate request;
    request.set_component(component());
    request.set_version(updateInfo.version());
    *request.mutable_clientidentifier() = clientIdentifier(true);
    const std::string body = request.SerializeAsString();

    if (!listBaseUrl.empty()) {
        try {
            // Downloads or a login may have left the session on another host, so it goes back to
            // the one that served the list.
            clientSession.connectToHost(Poco::URI(listBaseUrl), m_limits.transferTimeout);
        } catch (const Poco::Exception& e) {
            m_logger.error(Poco::format("Invalid update list address %s: %s", listBaseUrl, e.displayText()));
            return false;
        }
    }
    const std::string answer =
        queryWithToken([this] { return UpdateServerUri(clientSession.host()).UpdateConfirm(); }, body);
    if (answer.empty()) {
        m_logger.error("Could not send update confirmation to server, empty response received.");
        return false;
    }
    pb::ConfirmUpdateResult result;
    if (!result.ParseFromString(answer) || result.servererror() != 0)
        return false;
    m_version = updateInfo.version();
    return true;
}

int AUpdateSslSession::perform()
{
    const int result = AUpdateBase::perform();
    if (result != 0)
        return result;
    // Reached only when the base run returned 0. A confirmation that fails turns that result into
    // InvalidInstruction.
    return confirm() ? 0 : InvalidInstruction;
}

// Works without a preceding requestVersion(): Login() supplies the token and also connects the
// session. The token is kept in a local variable, so updateInfo is not touched, and the 401
// handling is repeated here instead of going through queryWithToken().
bool AUpdateSslSession::postNewComputerId()
{
    const std::string token = Login();
    pb::ComputerId request;
    // An id that cannot be read is sent as 0 here, whereas requestVersion() sends
    // PlaceholderComputerId.
    request.set_computerid(computerIdNumber(m_computerId, 0));
    request.set_component(component());
    std::string body;
    if (!request.SerializeToString(&body)) {
        m_logger.error("Could not serialize ComputerID.");
        return false;
    }
    std::string current = token;
    std::string answer;
    for (int attempt = 0; attempt < Attempts && answer.empty(); ++attempt) {
        auto [status, text] =
            clientSession.requestQuery(UpdateServerUri(clientSession.host()).UpdateComputerId(), current, body);
        if (status == Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED) {
            m_logger.information("get 401 response from update server, try to fetch token again");
            current = Login();
            continue;
        }
        answer = std::move(text);
    }
    if (answer.empty()) {
        m_logger.error("Received empty response while updating ComputerID.");
        return false;
    }
    pb::ComputerIdResult result;
    if (!result.ParseFromString(answer)) {
        m_logger.error("Could not parse update server response while updating ComputerID");
        m_logger.debug(base64(answer));
        return false;
    }
    // The error field must be present and zero. A message that parses but lacks the field is not
    // taken as success.
    if (result.has_servererror() && result.servererror() == 0)
        return true;
    m_logger.error(Poco::format("Updating ComputerID failed with server error: %d", static_cast<int>(result.servererror())));
    return false;
}

} // namespace VELTRA
