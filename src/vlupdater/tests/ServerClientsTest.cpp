// The update-server and management-server clients against the test servers, and the
// management connection file.
#include "ServerFixture.h"
#include "StandInTools.h"

#include "vlupdater/ManagementServerClient.h"
#include "vlupdater/UpdateConfigHolder.h"
#include "vlupdater/UpdateServerClient.h"
#include "vlupdater/UpdaterExceptions.h"

#include "testing/HqsProgramUpdateScenario.h"
#include "testing/UpdateServerScenario.h"

#include "pgm_update.pb.h"
#include "update_server.pb.h"

#include <gmock/gmock.h>

#include <Poco/Net/DNS.h>

#include <filesystem>
#include <fstream>

namespace VlUpdaterTesting {
namespace {

using VeltraTesting::HqsProgramUpdateScenario;
using VeltraTesting::HttpAnswer;
using VeltraTesting::UpdateServerScenario;
using VlUpdater::Update::DownloadClientSession;
using VlUpdater::Update::MetaDataClientSession;
namespace E = VlUpdater::Update::Exception;
namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;
namespace hqspb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

// Sets up a client that talks to the test server through a configured address. The resolver finds
// nothing and only records the names it is asked for, so a test can prove that no lookup took
// place.
class UpdateServerClient : public ServerFixture {
protected:
    UpdateServerClient()
        : scenario(server), client(std::make_unique<MetaDataClientSession>(context),
                                   std::make_unique<DownloadClientSession>(context))
    {
        client.ConfiguredServerAddress(server.url());
        client.HostResolver([this](const std::string& host) {
            resolved.push_back(host);
            return std::vector<std::string>();
        });
        client.Username("user");
        client.Password("pass");
        client.Component("REVUZU");
        client.Version("1.0.157");
        // The client replaces %host% with its server, which sends checksum downloads to the test
        // server as well.
        scenario.configure([](UpdateServerScenario::Script& s) { s.shaDataDownloadUri = "//%host%/sha/"; });
    }

    UpdateServerScenario scenario;
    VlUpdater::UpdateServer::Client client;
    std::vector<std::string> resolved;
};

// The match is exact and case-sensitive. The joined "europ|norda" makes sure that two names with a
// separator between them do not pass as one region.
TEST_F(UpdateServerClient, KnowsTheThirteenRegions)
{
    EXPECT_TRUE(VlUpdater::UpdateServer::RegionConverter::IsValid("asjap"));
    for (const char* bad : {"Asjap", "", "mars", "europ|norda"})
        EXPECT_FALSE(VlUpdater::UpdateServer::RegionConverter::IsValid(bad)) << bad;
}

TEST_F(UpdateServerClient, AsksTheConfiguredServerForTheVersion)
{
    scenario.configure([](UpdateServerScenario::Script& s) {
        s.infoResult = 5713; // the installed version is current: no error
        s.version = "1.0.200";
    });
    client.RequestVersion();
    // Code 5713 does not throw, yet it remains readable, so the caller can tell a current
    // installation from an available update.
    EXPECT_EQ(client.ServerError(), 5713);
    EXPECT_EQ(client.VersionFromUpdateServer(), "1.0.200");
    EXPECT_EQ(client.Token(), "info-token");
    EXPECT_EQ(server.countTo("/api/update/region"), 0u);
    EXPECT_TRUE(resolved.empty()) << "no name resolution with a configured server";
    // at(0) throws if no request arrived, which fails the test instead of reading past the end.
    const auto info = UpdateServerScenario::decode<pb::UpdateInfo>(server.requestsTo("/api/update/info").at(0));
    EXPECT_EQ(info.username(), "user");
    EXPECT_EQ(info.component(), "REVUZU");
    EXPECT_EQ(info.currentversion(), "1.0.157");
    EXPECT_TRUE(info.has_language()) << "empty fields are written too";
}

// Both answers parse as protobuf but are refused for different reasons: a missing code is a wrong
// response, while 5722 is an error reported by the server and travels in the exception.
TEST_F(UpdateServerClient, RefusesAnswersWithoutOrWithAnErrorCode)
{
    scenario.configure([](UpdateServerScenario::Script& s) {
        // Removes the code from the answer but leaves a version in it, to show which fields are
        // stored before the check.
        s.infoResult.reset();
        s.version = "9";
    });
    try {
        client.RequestVersion();
        ADD_FAILURE() << "accepted";
    } catch (const E::WrongResponseException& e) {
        EXPECT_EQ(e.message(), "No server error received");
    }
    EXPECT_EQ(client.VersionFromUpdateServer(), "9") << "taken before the check";

    scenario.configure([](UpdateServerScenario::Script& s) { s.infoResult = 5722; });
    try {
        client.RequestVersion();
        ADD_FAILURE() << "accepted";
    } catch (const VlUpdater::UpdateServer::Exception::UpdateServerErrorException& e) {
        EXPECT_EQ(e.ServerError(), 5722);
    }
}

// The status is asked three times before the client gives up, so each try gets its own empty
// answer. The version request must not follow.
TEST_F(UpdateServerClient, AServerWithoutAStatusAnswerIsNotAvailable)
{
    for (int i = 0; i < 3; ++i)
        server.answerNext("/api/status", HttpAnswer::Bytes(""));
    EXPECT_THROW(client.RequestVersion(), E::UpdateServerNotAvailableException);
    EXPECT_EQ(server.countTo("/api/status"), 3u);
    EXPECT_EQ(server.countTo("/api/update/info"), 0u);
}

// Covers the three forms of a location: without a scheme it gets "https:", a complete address
// stays as it is, and only the first %host% is replaced.
TEST_F(UpdateServerClient, PutsTheServerIntoDownloadLocations)
{
    client.RequestVersion();
    const std::string authority = server.authority();
    EXPECT_EQ(client.ReplaceHostInURL("//%host%/files/"), "https://" + authority + "/files/");
    EXPECT_EQ(client.ReplaceHostInURL("https://cdn.example/x/"), "https://cdn.example/x/");
    // No slashes are added: the result is "https:" directly followed by the authority, and the
    // second placeholder remains.
    EXPECT_EQ(client.ReplaceHostInURL("%host%/%host%"), "https:" + authority + "/%host%");
}

// Manifests are looked up by name, packages by checksum alone, which is why the file name given
// for the package can be anything.
TEST_F(UpdateServerClient, FetchesManifestsByNameAndPackagesByChecksum)
{
    const std::string content = "the package";
    scenario.configure([&](UpdateServerScenario::Script& s) {
        s.documents["vlupdater.xml"] = "<manifests/>";
        s.files = {UpdateServerScenario::File("p.pkg", content)};
    });
    // Needed before the fetches, because the answer carries the download locations.
    client.RequestVersion();
    EXPECT_EQ(client.FetchXmlFile("vlupdater.xml"), "<manifests/>");
    EXPECT_THROW(client.FetchXmlFile(""), Poco::Exception);

    const std::string sha = UpdateServerScenario::Sha256Hex(content);
    std::string upper = sha;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // An upper-case checksum must work too; the request uses lower case and a folder named after
    // the first two digits, so ab12... is fetched from /sha/ab/ab12....bin.
    client.FetchFile(upper, "ignored", dir / "p.pkg");
    EXPECT_EQ(ReadWholeFile(dir / "p.pkg"), content);
    EXPECT_EQ(server.countTo("/sha/" + sha.substr(0, 2) + "/" + sha + ".bin"), 1u);

    // Without a checksum nothing is fetched.
    server.clearRequests();
    EXPECT_THROW(client.FetchFile("", "p.pkg", dir / "q.pkg"), E::InvalidFileChecksumException);
    // The refusal comes before any request and before the destination is created, so no empty file
    // is left behind.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "q.pkg"));
}

// A failure is not reported to this server at all. A success sends the version from the server's
// answer, here 1210, and not the installed 1.0.157, together with the token received in that
// answer.
TEST_F(UpdateServerClient, ConfirmsOnlyASuccess)
{
    client.RequestVersion();
    client.Confirm(false);
    EXPECT_EQ(server.countTo("/api/update/confirm"), 0u);
    client.Confirm(true);
    const auto confirm = UpdateServerScenario::decode<pb::ConfirmUpdate>(server.requestsTo("/api/update/confirm").at(0));
    EXPECT_EQ(confirm.version(), "1210");
    EXPECT_EQ(confirm.clientidentifier().productname(), "REVUZU");
    EXPECT_EQ(server.requestsTo("/api/update/confirm").at(0).header("X-App-Token"), "info-token");

    // The answer to the confirmation is checked as well, so an error code in it reaches the caller
    // as an exception.
    scenario.configure([](UpdateServerScenario::Script& s) { s.confirmResult = 5706; });
    EXPECT_THROW(client.Confirm(true), VlUpdater::UpdateServer::Exception::UpdateServerErrorException);
}

// Sets up a client of the management server, which needs no version request first: address and
// token are given directly. The access key, host name and client type are what it sends when it
// has to ask for a new token. Files are offered by name.
class ManagementServerClient : public ServerFixture {
protected:
    ManagementServerClient()
        : scenario(server), client(std::make_unique<MetaDataClientSession>(context),
                                   std::make_unique<DownloadClientSession>(context))
    {
        client.ManagementServer(Poco::URI("https://" + server.authority()));
        client.Token("Bearer hqs-token");
        client.AccessKey("key");
        client.Hostname("host-1");
        client.ClientType(7);
        scenario.configure([](HqsProgramUpdateScenario::Script& s) {
            s.files = {{"updatefiles.xml", "<m/>"}, {"my package.pkg", "content"}};
        });
    }

    HqsProgramUpdateScenario scenario;
    VlUpdater::ManagementServer::Client client;
};

// Unlike the update server, this one hears of failures too, with result code 121. The expected
// body is built with its length, 6, because the zero byte would otherwise end the string after one
// character.
TEST_F(ManagementServerClient, ReportsTheOutcome)
{
    client.Confirm(true);
    client.Confirm(false);
    const auto reports = server.requestsTo(HqsProgramUpdateScenario::ReportPath);
    // ASSERT, because the lines below index both reports.
    ASSERT_EQ(reports.size(), 2u) << "each report is sent once";
    // result 0, platform 10 (Linux), install mode Update; the result is written although 0.
    EXPECT_EQ(reports[0].body, std::string("\x10\x00\x18\x0a\x40\x01", 6));
    EXPECT_EQ(reports[0].header("Authorization"), "Bearer hqs-token");
    hqspb::Linux::PgmUpdateReq failure;
    ASSERT_TRUE(failure.ParseFromString(reports[1].body));
    EXPECT_EQ(failure.result_code(), 121);
    EXPECT_FALSE(failure.has_details());
}

// The server accepts a token other than the held one, so the first fetch is refused. The client
// then obtains a new token, keeps it and repeats the fetch, which makes two requests for the same
// file.
TEST_F(ManagementServerClient, RenewsARefusedToken)
{
    scenario.configure([](HqsProgramUpdateScenario::Script& s) { s.validToken = "other"; });
    EXPECT_EQ(client.FetchXmlFile("updatefiles.xml"), "<m/>");
    EXPECT_EQ(client.Token(), "Bearer renewed-token");
    const auto requests = server.requestsTo(HqsProgramUpdateScenario::RepositoryPath + "updatefiles.xml");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer renewed-token");
    // The token travels in two headers, and the repeated request must carry the new one in both.
    EXPECT_EQ(requests[1].header("X-App-Token"), "Bearer renewed-token");

    const auto token = HqsProgramUpdateScenario::decodeTokenRequest(server.requestsTo(HqsProgramUpdateScenario::TokenPath).at(0));
    EXPECT_EQ(token.access_key(), "key");
    EXPECT_FALSE(token.has_machine_guid()) << "empty values stay out";
    ASSERT_EQ(token.computer_names_size(), 1);
    EXPECT_EQ(token.computer_names(0), "host-1");
    EXPECT_EQ(token.authentication_subject(), hqspb::HqsTokenReq::Client);
    EXPECT_EQ(token.client_type(), hqspb::HqsTokenReq::RemoteScanServer) << "the stored 7 goes out unchanged";
    // The package id is present although the fixture sets none, unlike the machine id above, which
    // is left out when empty.
    EXPECT_TRUE(token.has_package_id());
}

// When the renewal brings no token, the fetch ends with an empty text instead of an exception, and
// the old token is not overwritten with nothing.
TEST_F(ManagementServerClient, AnAnswerWithoutTokenKeepsTheHeldOne)
{
    scenario.configure([](HqsProgramUpdateScenario::Script& s) {
        s.validToken = "other";
        s.issuedToken.reset();
    });
    EXPECT_EQ(client.FetchXmlFile("updatefiles.xml"), "");
    EXPECT_EQ(client.Token(), "Bearer hqs-token");
    // Checks every attempt, however many were made, so that none went out with an empty token.
    for (const auto& request : server.requestsTo(HqsProgramUpdateScenario::RepositoryPath + "updatefiles.xml"))
        EXPECT_EQ(request.header("Authorization"), "Bearer hqs-token");
}

// Here the file name selects the package and the checksum belongs to its content. The name is
// percent-encoded for the address, so the space becomes %20.
TEST_F(ManagementServerClient, FetchesPackagesByTheirName)
{
    client.FetchFile(UpdateServerScenario::Sha256Hex("content"), "my package.pkg", dir / "p.pkg");
    EXPECT_EQ(ReadWholeFile(dir / "p.pkg"), "content");
    EXPECT_EQ(server.requests().back().target,
              "https://" + server.authority() + HqsProgramUpdateScenario::RepositoryPath + "my%20package.pkg");

    server.clearRequests();
    // A missing name and a missing checksum raise different exceptions, both before a request is
    // sent.
    EXPECT_THROW(client.FetchFile("ab", "", dir / "q.pkg"), Poco::InvalidArgumentException);
    EXPECT_THROW(client.FetchFile("", "my package.pkg", dir / "q.pkg"), E::InvalidFileChecksumException);
    EXPECT_TRUE(server.requests().empty());
}

// Distinguishes a missing file from a missing key. Without a file the host name falls back to that
// of the machine, but with a file that lacks the key it is empty; the client type is 3 in both
// cases.
TEST(UpdateConfigHolder, ReadsTheConnectionFile)
{
    VeltraTesting::TempDir dir;
    const UpdateConfigHolder missing(dir / "hqs.cfg");
    EXPECT_EQ(missing.HqsToken(), "");
    EXPECT_EQ(missing.HqsPackageId(), "");
    EXPECT_EQ(missing.ClientType(), 3u);
    EXPECT_EQ(missing.HostName(), Poco::Net::DNS::hostName());

    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. Each such write replaces the earlier content.
    std::ofstream(dir / "hqs.cfg") << "Token=Bearer a${b}\n";
    const UpdateConfigHolder tokenOnly(dir / "hqs.cfg");
    // The ${b} must come back literally: a token is not subject to the variable expansion that
    // Poco's configurations offer.
    EXPECT_EQ(tokenOnly.HqsToken(), "Bearer a${b}");
    EXPECT_EQ(tokenOnly.HostName(), "") << "a file without the key means no name";
    EXPECT_EQ(tokenOnly.ClientType(), 3u);

    std::ofstream(dir / "hqs.cfg") << "ClientType=7\nMainHQS=10.0.0.1:443\n";
    EXPECT_EQ(UpdateConfigHolder(dir / "hqs.cfg").ClientType(), 7u);
    EXPECT_EQ(UpdateConfigHolder(dir / "hqs.cfg").HqsAddress(), "10.0.0.1:443");
    // A value that is not a number throws and does not fall back to 3.
    std::ofstream(dir / "hqs.cfg") << "ClientType=seven\n";
    EXPECT_THROW(UpdateConfigHolder(dir / "hqs.cfg").ClientType(), Poco::SyntaxException);
}

} // namespace
} // namespace VlUpdaterTesting
