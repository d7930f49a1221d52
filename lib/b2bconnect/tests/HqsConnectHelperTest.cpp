// Server addresses from the connection file and repository files over plain HTTP.
#include "ConnectionFixture.h"

#include "b2bconnect/HqsConnectHelper.h"
#include "b2bconnect/HqsWebInterfaceClient.h"

#include "testing/RepositoryScenario.h"

using VELTRA::HqsConnectHelper;
using VELTRA::HqsWebInterfaceClient;
using VeltraTesting::HttpAnswer;
using VeltraTesting::RepositoryScenario;
using VeltraTesting::TestHttpsServer;

namespace {

class AddressTest : public ConnectionFixture {};

TEST_F(AddressTest, ServerAndRepositoryAreChosenFromTheConnectionFile)
{
    struct Case {
        std::string file;
        std::string server;
        std::string serverName;
        std::string repository;
    };
    const Case cases[] = {
        {"MainHQS = 127.0.0.5\n", "127.0.0.5:443", "127.0.0.5", "127.0.0.5:80"},
        {"MainHQS = 127.0.0.5\nSecondaryHQS = 127.0.0.6\n", "127.0.0.6:443", "127.0.0.6", "127.0.0.6:80"},
        {"SubnetHQS = 127.0.0.7\n", "127.0.0.7:443", "127.0.0.7", "127.0.0.7:80"},
        {"SubnetHQS = 127.0.0.7\nMainHQS = 127.0.0.5:8443\n", "127.0.0.5:8443", "127.0.0.5", "127.0.0.5:80"},
        {"MainHQS = localhost:8443\n", "127.0.0.1:8443", "localhost", "127.0.0.1:80"},
        {"MainHQS = 127.0.0.5\nRepo = 127.0.0.9:8080\n", "127.0.0.5:443", "127.0.0.5", "127.0.0.9:8080"},
        {"MainHQS = 127.0.0.5\nRepo = 127.0.0.9\n", "127.0.0.5:443", "127.0.0.5", "127.0.0.9:80"},
        {"MainHQS = [::1]:8443\n", "[::1]:8443", "::1", "[::1]:80"},
    };
    for (const auto& c : cases) {
        WriteHqs(c.file);
        const auto server = HqsConnectHelper::HqsServer(HqsPath());
        EXPECT_EQ(server.address.toString(), c.server) << c.file;
        EXPECT_EQ(server.name, c.serverName) << c.file;
        EXPECT_EQ(HqsConnectHelper::HqsServerAddress(HqsPath()).toString(), c.server) << c.file;
        EXPECT_EQ(HqsConnectHelper::RepositoryServerAddress(HqsPath()).toString(), c.repository) << c.file;
    }
}

TEST_F(AddressTest, NoFileMeansNoServerAndNoServerConfiguredIsAnError)
{
    // A default-constructed address is how the helper says that there is no server, so callers
    // compare with it instead of catching an exception.
    const Poco::Net::SocketAddress none;
    EXPECT_EQ(HqsConnectHelper::HqsServerAddress(""), none);
    // The path is valid but nothing has been written to it yet, and that counts the same as an
    // empty path.
    EXPECT_EQ(HqsConnectHelper::HqsServerAddress(HqsPath()), none);
    EXPECT_EQ(HqsConnectHelper::RepositoryServerAddress(""), none);
    EXPECT_EQ(HqsConnectHelper::RepositoryServerAddress(HqsPath()), none);

    // Once the file exists, a lack of any server key is an error and no longer an empty address.
    // The token alone does not name a server.
    WriteHqs("Token = Bearer x\n");
    EXPECT_THROW(HqsConnectHelper::HqsServerAddress(HqsPath()), Poco::Exception);
    EXPECT_THROW(HqsConnectHelper::RepositoryServerAddress(HqsPath()), Poco::Exception);
    // A port that is not a number throws; it does not fall back to 443.
    WriteHqs("MainHQS = 127.0.0.5:notaport\n");
    EXPECT_THROW(HqsConnectHelper::HqsServerAddress(HqsPath()), Poco::Exception);
}

class RepositoryTest : public ConnectionFixture {
protected:
    // The file has a token so that the tests can show it is not sent to the repository. Repo
    // carries the port the plain server was given at run time, and the main server is put on port
    // 1, away from both test servers.
    void PointAtRepository() { WriteHqs("MainHQS = localhost:1\nToken = Bearer secret\nRepo = 127.0.0.1:" +
                                        std::to_string(plain.port()) + "\n"); }

    // Must stay declared before the scenario, which is constructed from it: members are built in
    // the order of their declaration and destroyed in reverse.
    TestHttpsServer plain{TestHttpsServer::Plain{}};
    RepositoryScenario repository{plain};
};

TEST_F(RepositoryTest, FilesComeOverPlainHttpWithoutAToken)
{
    PointAtRepository();
    repository.setRelease("15.5.2");
    repository.setFile("15.5.2/repo_install.sh", "#!/bin/sh\n");
    // This fetches Release.xml and the call below fetches the script, which makes the two requests
    // counted afterwards, in that order.
    EXPECT_EQ(HqsWebInterfaceClient::HqsRepoVersion(), "15.5.2");
    const auto address = HqsConnectHelper::RepositoryServerAddress(HqsPath());
    EXPECT_EQ(HqsConnectHelper::FetchFileFromServer(address, RepositoryScenario::PathOf("15.5.2/repo_install.sh")),
              "#!/bin/sh\n");
    ASSERT_EQ(plain.requests().size(), 2u);
    for (const auto& request : plain.requests()) {
        EXPECT_FALSE(request.hasHeader("Authorization")) << request.path;
        EXPECT_EQ(request.method, "GET");
    }
    EXPECT_EQ(plain.requests()[0].path, RepositoryScenario::PathOf("Release.xml"));
}

TEST_F(RepositoryTest, RefusalIsAFailedFetchNeverATokenRequest)
{
    PointAtRepository();
    VeltraTesting::LogCapture log("HqsConnectHelper");
    // Only the answer to Release.xml is replaced, so the 401 meets the same request that normally
    // succeeds.
    plain.answerNext(RepositoryScenario::PathOf("Release.xml"), HttpAnswer::Status(401));
    EXPECT_EQ(HqsWebInterfaceClient::HqsRepoVersion(), "");
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "refused with 401"));
    // One request means that the 401 is not retried. The two checks after it show that no token
    // was asked for, neither from the management server nor from the repository itself.
    EXPECT_EQ(plain.requests().size(), 1u);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(plain.countTo(VeltraTesting::ManagementServerScenario::TokenPath), 0u);
}

TEST_F(RepositoryTest, EmptyAddressFetchesNothing)
{
    // The empty address that stands for "no server" can be handed straight to the fetch, which
    // returns an empty text without opening a connection.
    EXPECT_EQ(HqsConnectHelper::FetchFileFromServer(Poco::Net::SocketAddress(), "/x"), "");
    EXPECT_EQ(HqsWebInterfaceClient::HqsRepoVersion(), ""); // no connection file
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(RepositoryTest, MissingOrFailedFilesGiveEmptyTexts)
{
    PointAtRepository();
    EXPECT_EQ(HqsWebInterfaceClient::HqsRepoVersion(), ""); // 404
    // The file now exists and is well formed but has no version element, which gives the same
    // empty text as the 404 above.
    repository.setFile("Release.xml", "<release><name>x</name></release>");
    EXPECT_EQ(HqsWebInterfaceClient::HqsRepoVersion(), "");
    repository.setFile("15.5.2/hqs_info.xml",
                       "<info><OS name=\"Darwin\"><file name=\"abc123\" destination=\"/x/VELTRA-ZizadedudSolutions.pkg\"/>"
                       "</OS></info>");
    EXPECT_EQ(HqsWebInterfaceClient::DarwinPackageChecksum("15.5.2"), "abc123");
    // No package list was set for this version, so the fetch fails and the checksum is empty.
    EXPECT_EQ(HqsWebInterfaceClient::DarwinPackageChecksum("9.9.9"), "");
}

TEST(RepositoryDocuments, ReleaseVersionIsTheRootsVersionChild)
{
    // Text inside nested elements is joined, so 1. and 2 and .3 read as 1.2.3. A version deeper
    // than the root's children does not count. A document whose root is never closed gives
    // nothing, even though its version element was complete.
    const std::pair<std::string, std::string> cases[] = {
        {RepositoryScenario::ReleaseXml("15.5.2"), "15.5.2"},
        {"<r><version>1.<b>2</b>.3</version></r>", "1.2.3"},
        {"<r><other><version>1</version></other></r>", ""},
        {"<r><version>1</version>", ""},
        {"", ""},
    };
    for (const auto& [xml, version] : cases)
        EXPECT_EQ(HqsWebInterfaceClient::VersionFromRelease(xml), version) << xml;
}

TEST(RepositoryDocuments, PackageChecksumIsTheNameBeforeTheProductPackage)
{
    const std::string pkg = "VELTRA-ZizadedudSolutions.pkg";
    // Only the Darwin section counts, so "l" is passed over although its destination matches. A
    // name is dropped when its destination is another package: "a" goes with other.pkg and "b" is
    // returned. A name with no destination after it is still returned, as "dangling" shows, so the
    // result alone does not prove that the product package was listed.
    const std::pair<std::string, std::string> cases[] = {
        {"<i><OS name=\"Linux\"><f name=\"l\" destination=\"" + pkg + "\"/></OS>"
         "<OS name=\"Darwin\"><f name=\"a\" destination=\"other.pkg\"/><f name=\"b\" destination=\"/p/" + pkg +
             "\"/></OS></i>",
         "b"},
        // "name" must come before "destination".
        {"<i><OS name=\"Darwin\"><f destination=\"" + pkg + "\" name=\"late\"/></OS></i>", ""},
        {"<i><OS name=\"Darwin\"><f name=\"a\" destination=\"other.pkg\"/></OS></i>", ""},
        {"<i><OS name=\"Darwin\"><f name=\"dangling\"/></OS></i>", "dangling"},
        {"<i><OS name=\"Darwin\"", ""},
    };
    for (const auto& [xml, checksum] : cases)
        EXPECT_EQ(HqsWebInterfaceClient::ChecksumFromPackageInfo(xml), checksum) << xml;
}

} // namespace
