/*
 * Talks to the management server: obtains a bearer token, fetches the manifest and the packages
 * from its repository, and reports the outcome of the update. UpdateToken keeps the token in
 * m_token, which the two fetches and Confirm hand on with their requests. Repository files are
 * addressed by name; the SHA-256 is not part of the address but travels along as the expected
 * checksum.
 */
#include "vlupdater/ManagementServerClient.h"

#include "vlupdater/UpdaterExceptions.h"

#include "hqs_token.pb.h"
#include "managementproto/ProtoEnum.h"
#include "vlavcommon/LogText.h"
#include "pgm_update.pb.h"

#include <Poco/Environment.h>

namespace VlUpdater::ManagementServer {

namespace pb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

const std::string Client::RepositoryPath = "/veltra/hqs/download/linux/repo/production/specific/Darwin/";
const std::string Client::TokenPath = "veltra/hqs/api/auth/token";
const std::string Client::ConfirmationPath = "/veltra/hqs/api/linux/pgmupdate";

Client::Client(std::unique_ptr<Update::MetaDataClientSession> query,
               std::unique_ptr<Update::DownloadClientSession> download)
    : Update::Client(std::move(query), std::move(download)), m_logger(Poco::Logger::get("ManagementServerClient"))
{
}

Client::~Client() = default;

Poco::URI Client::RepositoryUri(const std::string& name) const
{
    // The name becomes one path segment; the URI's text form escapes what a path may
    // not hold as it is.
    Poco::URI uri(m_server);
    uri.setPath(RepositoryPath + name);
    return uri;
}

std::string Client::UpdateToken()
{
    pb::HqsTokenReq request;
    if (!m_accessKey.empty())
        request.set_access_key(m_accessKey);
    if (!m_machineGuid.empty())
        request.set_machine_guid(m_machineGuid);
    request.add_computer_names(m_hostname);
    request.set_authentication_subject(pb::HqsTokenReq::Client);
    // The stored number goes out as it is, declared by the enumeration or not.
    VELTRA::ProtoEnum::SetEnumKeepingNumber(request, &pb::HqsTokenReq::set_client_type,
                                            &pb::HqsTokenReq::clear_client_type, 6, m_clientType,
                                            &pb::HqsTokenReq::ClientTypeEnum_IsValid);
    request.set_package_id(m_packageId);
    const std::string body = request.SerializeAsString();

    Poco::URI uri(m_server);
    // TokenPath has no leading slash; the URI's text form puts one between host and path.
    uri.setPath(TokenPath);
    // The token held so far goes along with the login request and is replaced only when the answer
    // carries a new one.
    const std::string answer = QuerySession().RequestQuery(uri, m_token, body);
    pb::HqsTokenResp response;
    if (!response.ParseFromString(answer) || !response.has_token()) {
        // An unreadable answer and one without a token end alike: the caller gets an empty string,
        // while m_token keeps its earlier value.
        m_logger.warning("The management server gave no token.");
        return {};
    }
    // The word "Bearer" is stored with the token because PrepareRequest writes the string
    // unchanged into the Authorization header.
    m_token = "Bearer " + response.token();
    return m_token;
}

std::string Client::FetchXmlFile(const std::string& name)
{
    // An empty name would address the repository folder itself instead of a file.
    if (name.empty())
        throw Poco::Exception("No XML File name provides");
    return RequestQueryWithToken(RepositoryUri(name), m_token, std::string());
}

void Client::FetchFile(const std::string& sha256, const std::string& fileName, const std::string& destination)
{
    // The three arguments are checked before a request goes out. Without a checksum there would be
    // nothing to compare the downloaded file with, so the call fails instead of fetching it.
    if (sha256.empty()) {
        m_logger.error("sha256 checksum is empty");
        throw Update::Exception::InvalidFileChecksumException("No SHA256 given for " + fileName);
    }
    if (fileName.empty()) {
        m_logger.error("fileName is empty");
        throw Poco::InvalidArgumentException("fileName is empty");
    }
    if (destination.empty()) {
        m_logger.error("destination path is not provided");
        throw Poco::InvalidArgumentException("destination path is not provided");
    }
    DownloadFileWithToken(RepositoryUri(fileName), sha256, m_token, destination);
}

std::optional<int> Client::PlatformNumber()
{
    const int os = Poco::Environment::os();
    if (os == POCO_OS_MAC_OS_X)
        return 9;
    if (os == POCO_OS_LINUX)
        return 10;
    // On other systems there is no number, and Confirm then leaves the platform field unset.
    return std::nullopt;
}

void Client::Confirm(bool success)
{
    pb::Linux::PgmUpdateReq request;
    // Both outcomes are reported, 0 for success and FailedResultCode otherwise, whereas the client
    // for the update servers sends nothing after a failure.
    request.set_result_code(success ? 0 : FailedResultCode);
    if (const auto platform = PlatformNumber())
        request.set_platform(*platform);
    request.set_install_mode(pb::Linux::PgmUpdateReq::Update);
    Poco::URI uri(m_server);
    uri.setPath(ConfirmationPath);
    // One report per outcome: an empty answer is no reason to send it again.
    const std::string answer = SendWithToken(uri, m_token, request.SerializeAsString());
    m_logger.information("Update confirmation send to HQS [URI: %s, resp: %s]", uri.toString(),
                         VELTRA::LogText::Clip(answer));
}

} // namespace VlUpdater::ManagementServer
