// A whole update-server dialogue over real TLS: region lookup, probe, update information,
// zipped file list, downloads, confirmation; the exact requests the server received, the
// token renewal on 401, and what never reaches a log.
#include "SessionFixture.h"

#include "qorupdate/BDUpdateSslSession.h"

#include <gmock/gmock.h>

namespace {

using namespace QorUpdateTesting;
using testing::ElementsAre;
namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;

// Gives its tests two small files and a region answer; single tests change the script further
// through configure, which keeps the settings they do not touch.
class UpdateDialogueTest : public SessionFixture {
protected:
    UpdateDialogueTest()
    {
        scenario.configure([](auto& s) {
            s.region = "norda";
            s.files = {{"a.dat", "alpha signatures"}, {"b.dat", "beta signatures"}};
        });
    }
};

// The main success path, checked from three sides: the requests the server recorded, the files on
// disk and the log lines.
TEST_F(UpdateDialogueTest, RunsFromRegionLookupToConfirmation)
{
    // Both loggers are captured from before the session exists, so the check for secrets below
    // covers the connection phase as well as the run.
    VeltraTesting::LogCapture log(std::vector<std::string>{"AUpdateBase", "qorupdate.vlclientsession"});
    VELTRA::BDUpdateSslSession session;
    prepare(session);

    ASSERT_TRUE(session.connectToServer());
    EXPECT_EQ(session.perform(), 0);
    EXPECT_EQ(session.version(), "1210");

    // One snapshot of the requests serves all checks below; the positions used later, 2 for the
    // update information and 6 for the confirmation, follow from the order asserted here.
    const auto requests = server.requests();
    EXPECT_THAT(paths(requests), ElementsAre("/api/update/region", "/api/status", "/api/update/info",
                                             "/files/upfilessha.xml.zip", "/files/a.dat", "/files/b.dat",
                                             "/api/update/confirm"));
    // Matches the seven paths above by position; only the update information and the confirmation
    // are posts.
    const std::vector<std::string> methods = {"GET", "GET", "POST", "GET", "GET", "GET", "POST"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& request = requests[i];
        SCOPED_TRACE(request.path);
        EXPECT_EQ(request.method, methods[i]);
        // The complete address is the request target.
        EXPECT_EQ(request.target, hostUrl(request.path));
        EXPECT_EQ(request.header("User-Agent"), "Veltra Agent/1.0");
        EXPECT_EQ(request.header("Accept"), "application/x-protobuf, */*");
        // The token arrives with the answer to the update information, so the three requests
        // before it cannot carry one. The plain downloads of a.dat and b.dat go without it too;
        // only the list and the confirmation present it.
        const bool carriesToken = request.path == "/files/upfilessha.xml.zip" || request.path == "/api/update/confirm";
        EXPECT_EQ(request.hasHeader("X-App-Token"), carriesToken);
        if (carriesToken) {
            EXPECT_EQ(request.header("X-App-Token"), "info-token");
        }
        if (request.method == "POST") {
            EXPECT_EQ(request.header("Content-Type"), "application/x-protobuf");
            EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
        } else {
            EXPECT_FALSE(request.hasHeader("Content-Type"));
            EXPECT_TRUE(request.body.empty());
        }
    }

    // The update information carries the credentials and the version the client has now, 1200,
    // while the confirmation further down names the version it has just installed, 1210.
    const auto info = UpdateServerScenario::decode<pb::UpdateInfo>(requests[2]);
    EXPECT_EQ(info.username(), "user");
    EXPECT_EQ(info.password(), "secret-password");
    EXPECT_EQ(info.component(), "BD64");
    EXPECT_EQ(info.language(), "de");
    // Sent as a number: the text "12,345" from prepare loses its grouping comma and becomes 12345.
    EXPECT_EQ(info.computerid(), 12345);
    EXPECT_EQ(info.currentversion(), "1200");
    ASSERT_TRUE(info.has_clientidentifier());
    const auto& id = info.clientidentifier();
    EXPECT_EQ(id.clientid(), "SERIAL-UUID");
    EXPECT_EQ(id.computername(), "mac1");
    EXPECT_EQ(id.operatingsystem(), "Mac");
    EXPECT_EQ(id.operatingsystemversion(), "14.2");
    EXPECT_EQ(id.productname(), "REVUZU");
    EXPECT_FALSE(id.has_productversion()); // empty values stay out of the update-info request
    EXPECT_EQ(id.isolanguagecode(), "de");

    const auto confirm = UpdateServerScenario::decode<pb::ConfirmUpdate>(requests[6]);
    EXPECT_EQ(confirm.component(), "BD64");
    EXPECT_EQ(confirm.version(), "1210");
    EXPECT_FALSE(confirm.has_field3());
    ASSERT_TRUE(confirm.clientidentifier().has_productversion()); // the confirmation sends all seven
    EXPECT_EQ(confirm.clientidentifier().productversion(), "");
    EXPECT_EQ(confirm.clientidentifier().clientid(), "SERIAL-UUID");

    // The files are in place under their names, and nothing else is.
    EXPECT_EQ(readFile(updateFolder + "/a.dat"), "alpha signatures");
    EXPECT_EQ(readFile(updateFolder + "/b.dat"), "beta signatures");
    // Comparing the whole set also shows that the zipped list and any partial download are gone
    // from the update folder.
    EXPECT_EQ(folderNames(updateFolder), (std::set<std::string>{"a.dat", "b.dat"}));

    // Passwords and tokens never reach a log, not even the header lines at trace level.
    EXPECT_TRUE(log.containsPart("Request headers:"));
    // The check just above proves that header lines were captured at all; without it this loop
    // could pass on a log that never held any headers.
    for (const auto& line : log.texts()) {
        EXPECT_EQ(line.find("secret-password"), std::string::npos) << line;
        EXPECT_EQ(line.find("info-token"), std::string::npos) << line;
    }
    EXPECT_TRUE(log.contains("New version available for updating: 1210"));
    EXPECT_TRUE(log.contains("Update file list contains 2 files."));
}

// Whether a file is fetched depends on what lies in the folder, not on the version: the second
// session starts at 1200 again, is still sent to the list, and finds both files in place.
TEST_F(UpdateDialogueTest, SecondRunFindsEverythingCurrent)
{
    {
        // The first session ends with this block, so the second shares nothing with it but the
        // update folder and the server.
        VELTRA::BDUpdateSslSession first;
        prepare(first);
        ASSERT_TRUE(first.connectToServer());
        ASSERT_EQ(first.perform(), 0);
    }
    // From here on the counts cover the second run alone; otherwise the first run's download of
    // a.dat would be counted.
    server.clearRequests();
    VeltraTesting::LogCapture log("AUpdateBase");
    VELTRA::BDUpdateSslSession second;
    prepare(second);
    ASSERT_TRUE(second.connectToServer());
    EXPECT_EQ(second.perform(), 0);
    EXPECT_TRUE(log.contains("No files queued for installation, everything is up to date."));
    EXPECT_EQ(server.countTo("/files/a.dat"), 0u);
    // A run that had nothing to download is still confirmed.
    EXPECT_EQ(server.countTo("/api/update/confirm"), 1u);
}

// The list request with info-token gets a 401, the session logs in, repeats the same request with
// login-token and goes on. The new token replaces the old one for the rest of the run, so the
// confirmation uses it as well.
TEST_F(UpdateDialogueTest, StaleTokenIsRenewedByALogin)
{
    // The list takes only the login's token, so the update-info token meets a 401.
    scenario.configure([](auto& s) { s.acceptedTokens = {"login-token"}; });
    VeltraTesting::LogCapture log("AUpdateBase");
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    // With the region given there is no lookup, which is why the expected requests start at the
    // probe.
    session.setRegion("europ");

    ASSERT_TRUE(session.connectToServer());
    EXPECT_EQ(session.perform(), 0);

    EXPECT_THAT(paths(server.requests()),
                ElementsAre("/api/status", "/api/update/info", "/files/upfilessha.xml.zip", "/api/auth/login",
                            "/files/upfilessha.xml.zip", "/files/a.dat", "/files/b.dat", "/api/update/confirm"));
    const auto login = UpdateServerScenario::decode<pb::AuthLogin>(server.requestsTo("/api/auth/login").at(0));
    EXPECT_EQ(login.username(), "user");
    EXPECT_EQ(login.password(), "secret-password");
    EXPECT_FALSE(server.requestsTo("/api/auth/login").at(0).hasHeader("X-App-Token"));
    // Entry 0 is the attempt that was turned down with the old token; entry 1 is the repeat after
    // the login.
    EXPECT_EQ(server.requestsTo("/files/upfilessha.xml.zip").at(1).header("X-App-Token"), "login-token");
    EXPECT_EQ(server.requestsTo("/api/update/confirm").at(0).header("X-App-Token"), "login-token");
    const auto lines = log.texts();
    // Exactly one such line shows that one login was enough and that later requests did not meet a
    // 401 again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "get 401 response from update server, try to fetch token again"), 1);
    for (const auto& line : lines)
        EXPECT_EQ(line.find("login-token"), std::string::npos) << line;
}

// The 401 is queued for one answer only, so the repeated confirmation gets the scenario's normal
// reply. The run still ends with 0, after one login and two confirmations.
TEST_F(UpdateDialogueTest, ConfirmationAnswered401ThenAcceptedLogsInOnce)
{
    server.answerNext("/api/update/confirm", HttpAnswer::Status(401));
    VeltraTesting::LogCapture log("AUpdateBase");
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    ASSERT_TRUE(session.connectToServer());
    EXPECT_EQ(session.perform(), 0);
    EXPECT_EQ(server.countTo("/api/auth/login"), 1u);
    EXPECT_EQ(server.countTo("/api/update/confirm"), 2u);
    const auto entries = log.texts();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "get 401 response from update server, try to fetch token again"),
              1);
}

// requestVersion takes over the offered version, 1210, but neither fetches the list nor confirms
// anything, so the update folder is not brought up to that version.
TEST_F(UpdateDialogueTest, RequestVersionAloneStopsAfterTheUpdateInformation)
{
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    ASSERT_TRUE(session.connectToServer());
    EXPECT_EQ(session.requestVersion(), 0);
    EXPECT_EQ(session.version(), "1210");
    EXPECT_THAT(paths(server.requests()), ElementsAre("/api/update/region", "/api/status", "/api/update/info"));
}

// Registration needs a token, and without a preceding update-information request the session has
// none, so it logs in by itself first.
TEST_F(UpdateDialogueTest, ComputerIdRegistrationLogsInAndSendsTheNumber)
{
    VELTRA::BDUpdateSslSession session;
    prepare(session);
    // Overrides the number set by prepare; a session without a computer ID sends 0.
    session.setComputerId("");
    ASSERT_TRUE(session.connectToServer());
    EXPECT_TRUE(session.postNewComputerId());
    const auto request = server.requestsTo("/api/update/computerid").at(0);
    EXPECT_EQ(request.header("X-App-Token"), "login-token");
    const auto id = UpdateServerScenario::decode<pb::ComputerId>(request);
    EXPECT_EQ(id.computerid(), 0);
    EXPECT_EQ(id.component(), "BD64");

    // The same session asks twice more. An answer without a result code counts as a failure here,
    // unlike in the update information, where a missing code counts as success.
    scenario.configure([](auto& s) { s.computerIdResult.reset(); });
    EXPECT_FALSE(session.postNewComputerId());
    scenario.configure([](auto& s) { s.computerIdResult = 5701; });
    // Captured only now, so the logged error can come only from the last call, the one answered
    // with 5701.
    VeltraTesting::LogCapture log("AUpdateBase");
    EXPECT_FALSE(session.postNewComputerId());
    EXPECT_TRUE(log.contains("Updating ComputerID failed with server error: 5701"));
}

} // namespace
