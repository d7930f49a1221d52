/*
 * Talks to the update server: finds a reachable host, requests version information, downloads
 * manifests and files, and confirms the update. RequestVersion() has to come first, because it
 * sets m_serverAddress and fills m_result, from which the later calls take their token, download
 * addresses and version. Those calls go through the token methods of the base class, which come
 * back to UpdateToken() here for a new login after a 401. Each then stores a renewed token in
 * m_result for the next call.
 */
#include "vlupdater/UpdateServerClient.h"

#include "vlupdater/UpdaterExceptions.h"

#include "qorupdate/UpdateServerUri.h"

#include "update_server.pb.h"

#include <Poco/String.h>

#include <set>

namespace VlUpdater::UpdateServer {

namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;
using Veltra::ZizaDedud::UpdateServer::Service::UpdateServerHost;
using Veltra::ZizaDedud::UpdateServer::Service::UpdateServerUri;

const std::string RegionConverter::DefaultRegion = "europ";

bool RegionConverter::IsValid(const std::string& region)
{
    static const std::set<std::string> regions = {"europ", "norda", "sueda", "afrik", "austr", "asjap", "aschi",
                                                  "asind", "asres", "afrin", "afriw", "afrio", "afrim"};
    return regions.count(region) > 0;
}

namespace {

// "host:port" of a URI, with the scheme's port when it names none.
std::string hostAndPort(const Poco::URI& uri)
{
    return uri.getHost() + ":" + std::to_string(uri.getPort());
}

} // namespace

Client::Client(std::unique_ptr<Update::MetaDataClientSession> query,
               std::unique_ptr<Update::DownloadClientSession> download)
    : Update::Client(std::move(query), std::move(download)), m_logger(Poco::Logger::get("UpdateServerClient"))
{
}

Client::~Client() = default;

// Writes the same confirm field as ProductName(), so whichever of the two is called last decides
// the name sent with the confirmation.
void Client::Component(const std::string& value)
{
    m_info.Component = value;
    m_confirm.Identifier.ProductName = value;
}

void Client::ProductName(const std::string& value)
{
    m_info.Identifier.ProductName = value;
    m_confirm.Identifier.ProductName = value;
}

void Client::ClientId(const std::string& value)
{
    m_info.Identifier.ClientId = value;
    m_confirm.Identifier.ClientId = value;
}

void Client::ComputerName(const std::string& value)
{
    m_info.Identifier.ComputerName = value;
    m_confirm.Identifier.ComputerName = value;
}

void Client::OperatingSystem(const std::string& value)
{
    m_info.Identifier.OperatingSystem = value;
    m_confirm.Identifier.OperatingSystem = value;
}

void Client::OperatingSystemVersion(const std::string& value)
{
    m_info.Identifier.OperatingSystemVersion = value;
    m_confirm.Identifier.OperatingSystemVersion = value;
}

// An unknown or empty region becomes the default one, so ServerAddress() does not look up a region
// once this has been called.
void Client::Region(const std::string& value)
{
    m_region = RegionConverter::IsValid(value) ? value : RegionConverter::DefaultRegion;
}

// Asks the server for the region without a token. Any failure, be it a Poco exception, an
// unparsable answer or one without a region, ends in the default region, so the caller always has
// one to work with.
std::string Client::LookUpRegion()
{
    try {
        // The first pool host of the default region.
        const Poco::URI uri(UpdateServerUri(UpdateServerHost(m_resolver).Create()).UpdateRegion());
        const std::string answer = QuerySession().RequestQuery(uri, std::string(), std::string());
        pb::RegionResult result;
        if (result.ParseFromString(answer) && result.has_region())
            return result.region();
        m_logger.error("Failed to parse region from %s", std::string(answer.empty() ? "Empty" : "OK"));
    } catch (const Poco::Exception&) {
    }
    return RegionConverter::DefaultRegion;
}

// A configured address wins over any region. Otherwise an empty region is looked up first, which
// costs a request of its own.
Poco::URI Client::ServerAddress(const std::string& region)
{
    if (m_configuredAddress)
        return Poco::URI(*m_configuredAddress);
    const std::string chosen = region.empty() ? LookUpRegion() : region;
    UpdateServerHost hosts(m_resolver);
    hosts.Init(chosen, false);
    return Poco::URI("https://" + hosts.Create());
}

// The address is worked out anew on each attempt, including the region lookup if no region is set.
// An empty status answer counts as unavailable and uses up an attempt just as an exception does.
bool Client::ServiceAvailable()
{
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        try {
            const Poco::URI address = ServerAddress(m_region);
            const Poco::URI status(UpdateServerUri(hostAndPort(address)).ServerStatus());
            if (!QuerySession().RequestQuery(status, std::string(), std::string()).empty()) {
                // Stored only after the host has answered, so a failed attempt leaves the previous
                // address alone.
                m_serverAddress = address;
                return true;
            }
        } catch (const Update::Exception::WrongResponseException& e) {
            m_logger.error("Incorrect response due to %s", e.displayText());
        } catch (const Poco::Exception& e) {
            m_logger.error("Server is not available due to %s", e.displayText());
        }
    }
    return false;
}

void Client::RequestVersion()
{
    if (!ServiceAvailable())
        throw Update::Exception::UpdateServerNotAvailableException("Update server is not available");
    Poco::URI uri;
    try {
        uri = Poco::URI(UpdateServerUri(m_serverAddress.getAuthority()).UpdateInfo());
    } catch (const Poco::Exception& e) {
        m_logger.error("Can not get UpdateInfo URI due to " + e.displayText());
        throw;
    }
    // Sent without a token, as m_result, where the token is kept, is being filled here.
    m_result.ParseFromString(QuerySession().RequestQuery(uri, std::string(), m_info.ToString()));
}

// Logs in with the stored username and password; m_serverAddress must be set already. An empty
// return value makes RenewToken() keep the old token. Exceptions from the session are not caught
// here and end the request that needed the token.
std::string Client::UpdateToken()
{
    pb::AuthLogin login;
    login.set_username(m_info.Username);
    login.set_password(m_info.Password);
    const Poco::URI uri(UpdateServerUri(m_serverAddress.getAuthority()).AuthLogin());
    std::string answer;
    // Uses the session directly and not RequestQueryWithToken(), because a 401 on the login would
    // otherwise call this method again from within itself.
    for (int attempt = 0; attempt < MaxAttempts && answer.empty(); ++attempt)
        answer = QuerySession().RequestQuery(uri, std::string(), login.SerializeAsString());
    if (answer.empty()) {
        m_logger.error("Login error: no data received from update server.");
        return {};
    }
    pb::AuthLoginResult result;
    if (!result.ParseFromString(answer)) {
        m_logger.error("Failed to parse login response from update server.");
        return {};
    }
    return result.token();
}

std::string Client::ReplaceHostInURL(const std::string& url) const
{
    std::string result = url.compare(0, 4, "http") == 0 ? url : "https:" + url;
    const auto marker = result.find("%host%");
    if (marker != std::string::npos)
        result.replace(marker, 6, m_serverAddress.getAuthority());
    return result;
}

std::string Client::FetchXmlFile(const std::string& name)
{
    if (name.empty())
        throw Poco::Exception("No XML File name provides");
    // A working copy that the query may renew. It is written back after the call returns, so an
    // exception leaves m_result.Token as it was.
    std::string token = m_result.Token;
    // The name is appended without a separator, so DownloadUri has to bring its own trailing
    // slash. The answer is empty if no attempt delivered data.
    const std::string answer =
        RequestQueryWithToken(Poco::URI(ReplaceHostInURL(m_result.DownloadUri) + name), token, std::string());
    if (token != m_result.Token)
        m_result.Token = token;
    return answer;
}

void Client::FetchFile(const std::string& sha256, const std::string& /*fileName*/, const std::string& destination)
{
    if (sha256.empty()) {
        m_logger.error("Cannot verify download, because SHA256 is not provided");
        throw Update::Exception::InvalidFileChecksumException("No SHA256 given for the download");
    }
    if (destination.empty()) {
        m_logger.error("destination path is not provided");
        throw Poco::InvalidArgumentException("destination path is not provided");
    }
    // Files lie in folders named by the first two digits of their hash, in lower case: a hash
    // starting "AB12" gives "ab/ab12", then the remaining digits and ".bin". The hash passed on
    // for the check keeps its original case.
    const std::string path = Poco::toLower(sha256.substr(0, 2) + "/" + sha256 + ".bin");
    std::string token = m_result.Token;
    DownloadFileWithToken(Poco::URI(ReplaceHostInURL(m_result.ShaDataDownloadUri) + path), sha256, token,
                          destination);
    if (token != m_result.Token)
        m_result.Token = token;
}

void Client::Confirm(bool success)
{
    // A failed update is not reported to the server; the call simply returns.
    if (!success)
        return;
    m_confirm.Version = m_result.Version;
    // The confirmation goes to the host that DownloadUri names, which is m_serverAddress when the
    // address contains "%host%".
    const Poco::URI base(ReplaceHostInURL(m_result.DownloadUri));
    const Poco::URI uri(UpdateServerUri(base.getAuthority()).UpdateConfirm());
    std::string token = m_result.Token;
    // A reply is expected here, so the variant that retries empty answers is used; one that is
    // still empty raises the exception below.
    const std::string answer = RequestQueryWithToken(uri, token, m_confirm.ToString());
    if (token != m_result.Token)
        m_result.Token = token;
    if (answer.empty())
        throw Update::Exception::ParseException("No response from update server");
    pb::ConfirmUpdateResult result;
    if (!result.ParseFromString(answer))
        throw Update::Exception::ParseException("Can not parse protobuf");
    // A readable reply can still carry a refusal; its code travels in the exception so that the
    // caller can tell it from a broken reply.
    if (result.servererror() != 0)
        throw Exception::UpdateServerErrorException(
            static_cast<Veltra::ZizaDedud::UpdateServer::Service::ServerError>(result.servererror()),
            "Failed to send update confirm");
}

} // namespace VlUpdater::UpdateServer
