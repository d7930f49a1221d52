// The real vlupdater under a temporary installation root, against a loopback test server
// in both of its modes, with recording stand-ins for the package tools on PATH.
#include "UpdaterFixture.h"

#include "vlavcommon/ChildCredentials.h"
#include "vlavcommon/UglyCryptor.h"

#include "pgm_update.pb.h"
#include "update_server.pb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::Not;
using VeltraTesting::HqsProgramUpdateScenario;
using VeltraTesting::UpdateServerScenario;

namespace VlUpdaterTesting {

namespace {

namespace pb = Veltra::ZizaDedud::UpdateServer::Service::Protobuf;
namespace hqspb = Veltra::ZizaDedud::Business::Server::Service::Protobuf;

// The plain values serve twice: as what the server must receive in its requests, and as text that
// must not turn up in the log.
const std::string Password = "s3cret-pass";
const std::string Username = "anna.admin";

// What the client daemon passes: the component, scrambled credentials (in the
// environment, never on the command line) and the language.
std::vector<std::string> internetArguments()
{
    return {"--component=REVUZU", "--credentials-encrypted", "--language=DEU"};
}

// Each value is encrypted by itself, then the pairs are encoded together into a single environment
// variable. This goes with --credentials-encrypted in internetArguments(), which tells the updater
// that the values are scrambled, so a run needs both.
std::map<std::string, std::string> handedOverCredentials()
{
    return {{VELTRA::ChildCredentials::VariableName,
             VELTRA::ChildCredentials::Encode({{"username", VELTRA::UglyCryptor::Encrypt(Username)},
                                               {"password", VELTRA::UglyCryptor::Encrypt(Password)}})}};
}

// The names of what lies directly in `folder`. A missing folder gives the same empty list as an
// empty one, so a run that never made its download folder also counts as having left nothing. The
// order is whatever the directory iterator yields.
std::vector<std::string> runFolders(const std::string& folder)
{
    std::vector<std::string> names;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    return names;
}

// Adds what these tests share beyond the fixture: the download folder of a run as root, and the
// arguments that select the management server. Runs against the update server use
// internetArguments() with handedOverCredentials() instead.
class Updater : public UpdaterFixture {
protected:
    std::string downloadFolder() const { return root("/private/var/veltra/updatefiles"); }
    std::vector<std::string> hqsArguments() const { return {"--hqs-address=" + server.authority()}; }
};

// One call of run() covers two processes: the first installs the package and starts the updater
// again, the second finds version 2.0 and reports. That is why requests and confirmations are
// expected twice below, but the download and the installation once.
TEST_F(Updater, InstallsANewerComponentFromTheUpdateServerAndRestartsItself)
{
    offerComponentUpdate();
    const UpdaterRun result = run(internetArguments(), handedOverCredentials());

    // The restarted process found the package installed and wrote the one result line.
    EXPECT_EQ(result.status, 0) << result.err << logText();
    EXPECT_EQ(result.out, "{\"SoftwareUpdateAvailable\":false}\n");

    const auto installs = tools.installerCalls();
    // Stops the test here if there was no call, since installs[0] is indexed right after; the
    // argument count is asserted for the same reason.
    ASSERT_EQ(installs.size(), 1u) << logText();
    ASSERT_EQ(installs[0].arguments.size(), 4u);
    EXPECT_EQ(installs[0].arguments[0], "-pkg");
    const std::filesystem::path installed(installs[0].arguments[1]);
    EXPECT_EQ(installed.filename(), "av.pkg");
    // The package lies in a folder of its own for the run, as in updatefiles/run-abc/av.pkg: one
    // step up is run-abc, two steps up is the download folder.
    EXPECT_EQ(installed.parent_path().parent_path(), downloadFolder());
    EXPECT_THAT(installed.parent_path().filename().string(), testing::StartsWith("run-"));
    EXPECT_EQ(installs[0].arguments[2], "-target");
    EXPECT_EQ(installs[0].arguments[3], "/");
    // The updater itself was started with the credentials in its environment; the tools it starts
    // must not inherit them.
    EXPECT_FALSE(installs[0].credentialsInEnvironment);
    EXPECT_EQ(tools.installedFiles(), std::vector<std::string>{package});
    EXPECT_EQ(tools.installedVersion(ComponentId), "2.0");
    EXPECT_TRUE(runFolders(downloadFolder()).empty()) << "downloads are removed after the run";
    EXPECT_FALSE(std::filesystem::exists(root("/var/run/veltra/vlupdater.pid")));

    // The package came by its checksum; both runs asked with the credentials, and both
    // confirmed.
    const std::string sha = packageSha;
    // The first two characters of the checksum name the folder, so a checksum beginning with
    // "ab12" is fetched from /sha/ab/ab12....bin. A count of 1 shows that the restarted process
    // did not download again.
    EXPECT_EQ(server.countTo("/sha/" + sha.substr(0, 2) + "/" + sha + ".bin"), 1u);
    const auto infos = server.requestsTo("/api/update/info");
    // One request comes from before the restart and one from after it. The credentials in the
    // second show that they were handed on to the restarted process.
    ASSERT_EQ(infos.size(), 2u);
    for (const auto& request : infos) {
        const auto info = UpdateServerScenario::decode<pb::UpdateInfo>(request);
        EXPECT_EQ(info.username(), Username);
        EXPECT_EQ(info.password(), Password);
        EXPECT_EQ(info.component(), "REVUZU");
        EXPECT_EQ(info.language(), "DEU");
        // The same in both requests although the package went from 1.0 to 2.0 in between, so this
        // is not the version from the package receipt.
        EXPECT_EQ(info.currentversion(), "1.0.157");
    }
    EXPECT_EQ(server.countTo("/api/update/confirm"), 2u);

    // The restart was logged, and no credential in any form reached the log.
    const std::string log = logText();
    EXPECT_THAT(log, HasSubstr("Now calling the updated version."));
    EXPECT_THAT(log, HasSubstr("--restart-application"));
    for (const std::string& secret : {Password, Username, VELTRA::UglyCryptor::Encrypt(Password)})
        EXPECT_THAT(log, Not(HasSubstr(secret)));
}

TEST_F(Updater, CredentialsOnTheCommandLineStillWork)
{
    offerComponentUpdate();
    // With the offered version already installed the run installs nothing and does not restart.
    // All counts below are therefore those of a single process, such as one confirmation instead
    // of two.
    tools.setInstalled(ComponentId, "2.0");
    const UpdaterRun result = run({"--component=REVUZU", "--username=" + Username, "--password=" + Password,
                                   "--language=DEU", "--region=asjap"});
    EXPECT_EQ(result.status, 0) << logText();
    EXPECT_EQ(result.out, "{\"SoftwareUpdateAvailable\":false}\n");
    EXPECT_TRUE(tools.installerCalls().empty());
    // at(0) throws and so fails the test if no request arrived, where [0] would be undefined
    // behaviour.
    const auto info = UpdateServerScenario::decode<pb::UpdateInfo>(server.requestsTo("/api/update/info").at(0));
    EXPECT_EQ(info.password(), Password);
    // The log repeats the arguments of the run, so the password has to be masked there; the second
    // check makes sure that it does not appear elsewhere in the log either.
    EXPECT_THAT(logText(), HasSubstr("--password=********"));
    EXPECT_THAT(logText(), Not(HasSubstr(Password)));
    // With the configured server no region is looked up.
    EXPECT_EQ(server.countTo("/api/update/region"), 0u);
    EXPECT_EQ(server.countTo("/api/update/confirm"), 1u);
}

// The answer comes from comparing versions alone. The result stays true because nothing is
// installed, the package is not even downloaded, and the server gets no confirmation.
TEST_F(Updater, ACheckOnlyRunReportsAndInstallsNothing)
{
    offerComponentUpdate();
    const UpdaterRun result = run({"--component=REVUZU", "--credentials-encrypted", "--language=DEU",
                                   "--check-update-only"},
                                  handedOverCredentials());
    EXPECT_EQ(result.status, 0) << logText();
    EXPECT_EQ(result.out, "{\"SoftwareUpdateAvailable\":true}\n");
    EXPECT_TRUE(tools.installerCalls().empty());
    EXPECT_EQ(server.countTo("/api/update/confirm"), 0u);
    EXPECT_EQ(server.countTo("/sha/" + packageSha.substr(0, 2) + "/" + packageSha + ".bin"), 0u);
}

TEST_F(Updater, InstallsFromTheManagementServerRenewingItsToken)
{
    offerComponentUpdate();
    // The stored token has expired: the server wants another one.
    hqs.configure([](HqsProgramUpdateScenario::Script& s) { s.validToken = "expired-elsewhere"; });
    // The run starts with the stored "hqs-token", which the server no longer accepts, so it has to
    // get a new token before it can download the package.
    const UpdaterRun result = run(hqsArguments());

    EXPECT_EQ(result.status, 0) << result.err << logText();
    EXPECT_EQ(result.out, "{\"SoftwareUpdateAvailable\":false}\n");
    const auto installs = tools.installerCalls();
    ASSERT_EQ(installs.size(), 1u) << logText();
    EXPECT_EQ(std::filesystem::path(installs[0].arguments.at(1)).filename(), "av.pkg");
    EXPECT_EQ(tools.installedVersion(ComponentId), "2.0");

    const auto tokenRequests = server.requestsTo(HqsProgramUpdateScenario::TokenPath);
    // Only the first token request is examined, and how many there are is left open: the run spans
    // two processes, and the connection file still holds the old token when the second one starts.
    ASSERT_FALSE(tokenRequests.empty());
    const auto token = HqsProgramUpdateScenario::decodeTokenRequest(tokenRequests[0]);
    EXPECT_EQ(token.access_key(), "access-key");
    EXPECT_EQ(token.machine_guid(), "machine-guid");
    EXPECT_EQ(std::vector<std::string>(token.computer_names().begin(), token.computer_names().end()),
              std::vector<std::string>{"host-1"});
    EXPECT_EQ(token.client_type(), hqspb::HqsTokenReq::Mac);
    EXPECT_EQ(token.package_id(), "package-7");
    // The renewal itself is asked for with the old stored token; the download below must carry the
    // new one, in both of its headers.
    EXPECT_EQ(tokenRequests[0].header("Authorization"), "Bearer hqs-token");
    const auto package = server.requestsTo(HqsProgramUpdateScenario::RepositoryPath + "av.pkg");
    ASSERT_EQ(package.size(), 1u);
    EXPECT_EQ(package[0].header("Authorization"), "Bearer renewed-token");
    EXPECT_EQ(package[0].header("X-App-Token"), "Bearer renewed-token");

    // Both runs reported success.
    const auto reports = server.requestsTo(HqsProgramUpdateScenario::ReportPath);
    // One report from the process that installed and one from the restarted process. Both give
    // result code 0, where the failing runs further down give 121.
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        hqspb::Linux::PgmUpdateReq message;
        ASSERT_TRUE(message.ParseFromString(report.body));
        EXPECT_EQ(message.result_code(), 0);
        EXPECT_EQ(message.platform(), 10);
        EXPECT_EQ(message.install_mode(), hqspb::Linux::PgmUpdateReq::Update);
    }
    EXPECT_THAT(logText(), HasSubstr("--hqs-address=" + server.authority()));
    // The connection file is read, never written.
    EXPECT_THAT(root.readFile("/etc/veltra/hqs.cfg"), HasSubstr("Token=Bearer hqs-token\n"));
}

TEST_F(Updater, NothingNewerMeansNothingInstalled)
{
    offerComponentUpdate();
    // The server offers "2.0". Compared as text "2.0.0" would differ from it; here the missing
    // third part has to count as zero, so that the two are equal and nothing is newer.
    tools.setInstalled(ComponentId, "2.0.0");
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "management server" : "update server");
        // Both modes run against the same installed version, and the checks after the loop cover
        // the two runs together.
        const UpdaterRun result = managed ? run(hqsArguments()) : run(internetArguments(), handedOverCredentials());
        EXPECT_EQ(result.status, 0) << logText();
        EXPECT_EQ(result.out, "{\"SoftwareUpdateAvailable\":false}\n");
    }
    EXPECT_TRUE(tools.installerCalls().empty());
    EXPECT_TRUE(runFolders(downloadFolder()).empty());
}

// Each failure gives its result line and 70; nothing is installed and nothing of the
// run's downloads stays behind.
TEST_F(Updater, FailuresGiveTheirResultLineAndNothingIsInstalled)
{
    // One way for a run to fail. `managed` selects the management server instead of the update
    // server, `arrange` spoils one thing in a working offer, `line` is the expected result line
    // without its line break, and `logged` is a piece of text the log must hold.
    struct Case {
        const char* name;
        bool managed;
        std::function<void(Updater&)> arrange;
        const char* line;
        const char* logged;
    };
    // The result line shows how far a run got. Once the manifest has named a newer version it says
    // true, even though the installation then fails. An error before that leaves "{}", or the
    // update server's own code if it sent one, as with 5722.
    const std::vector<Case> cases = {
        {"update server: wrong checksum", false,
         [](Updater& t) {
             // One extra character in the served data is enough to break the checksum, while the
             // manifest still names the right one.
             t.updateServer.configure([&](UpdateServerScenario::Script& s) { s.files[0].served = t.package + "x"; });
         },
         "{\"SoftwareUpdateAvailable\":true}", "Checksum does not match with data"},
        {"update server: error code", false,
         [](Updater& t) { t.updateServer.configure([](UpdateServerScenario::Script& s) { s.infoResult = 5722; }); },
         "{\"UpdateServerError\":5722}", "receive update server error: 5722"},
        {"update server: bad file name", false,
         [](Updater& t) {
             t.updateServer.configure([&](UpdateServerScenario::Script& s) {
                 // The name climbs two folders: from updatefiles/run-abc it would end up at
                 // /private/var/veltra/escaped.pkg, the path that the loop below checks for.
                 s.documents["updatefiles.xml"] =
                     ManifestFor({{"../../escaped.pkg", ComponentId, t.packageSha, "2.0"}});
             });
         },
         "{\"SoftwareUpdateAvailable\":true}", "not a plain name"},
        {"update server: no checksum", false,
         [](Updater& t) {
             t.updateServer.configure([&](UpdateServerScenario::Script& s) {
                 // An empty checksum must fail the run, not skip the verification.
                 s.documents["updatefiles.xml"] = ManifestFor({{"av.pkg", ComponentId, "", "2.0"}});
             });
         },
         "{\"SoftwareUpdateAvailable\":true}", "No SHA-256 to verify av.pkg"},
        {"update server: installer fails", false, [](Updater& t) { t.tools.failInstaller(); },
         "{\"SoftwareUpdateAvailable\":true}", "Installation failed"},
        {"management server: wrong checksum", true,
         [](Updater& t) {
             t.hqs.configure([&](HqsProgramUpdateScenario::Script& s) { s.files["av.pkg"] = t.package + "x"; });
         },
         "{\"SoftwareUpdateAvailable\":true}", "Checksum does not match with data"},
        {"management server: server error", true,
         [](Updater& t) {
             // The failing document is asked for before the updater knows of any newer version,
             // hence the bare "{}".
             t.server.answerNext(HqsProgramUpdateScenario::RepositoryPath + "vlupdater.xml",
                                 VeltraTesting::HttpAnswer::Status(500, "broken"));
         },
         "{}", "HTTP error status: 500"},
        {"management server: bad file name", true,
         [](Updater& t) {
             t.hqs.configure([&](HqsProgramUpdateScenario::Script& s) {
                 // This name stays inside the run's folder, but a name with a subfolder is refused
                 // just like one that climbs out.
                 s.files["updatefiles.xml"] = ManifestFor({{"sub/av.pkg", ComponentId, t.packageSha, "2.0"}});
             });
         },
         "{\"SoftwareUpdateAvailable\":true}", "not a plain name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Updater& t = *this;
        // The order matters: first a working offer, then the traces of the previous case are
        // cleared, and only then does the case spoil its one thing. Arranging earlier would let
        // these steps undo it.
        offerComponentUpdate();
        // failInstaller() stays in effect until this marker file is gone, so without the removal
        // the cases after "installer fails" would run with a broken installer too.
        std::filesystem::remove(root("/tools/installer.fails"));
        // Two cases expect the same checksum message, so a log kept from the earlier one could
        // satisfy the later one.
        std::filesystem::remove(root("/var/log/veltra/vlupdater.log"));
        // Reports are counted per case below, so requests of earlier cases must not add up.
        server.clearRequests();
        c.arrange(t);
        const UpdaterRun result = c.managed ? run(hqsArguments()) : run(internetArguments(), handedOverCredentials());
        EXPECT_EQ(result.status, 70) << result.err;
        EXPECT_EQ(result.out, std::string(c.line) + "\n");
        EXPECT_THAT(logText(), HasSubstr(c.logged));
        // This looks at installed files and not at installer calls, because in the "installer
        // fails" case the installer is called and ends with an error.
        EXPECT_TRUE(tools.installedFiles().empty());
        EXPECT_TRUE(runFolders(downloadFolder()).empty());
        EXPECT_FALSE(std::filesystem::exists(root("/private/var/veltra/escaped.pkg")));
        // Still the version from before the run.
        EXPECT_EQ(tools.installedVersion(ComponentId), "1.0");
        if (c.managed) {
            // The management server hears of the failure.
            const auto reports = server.requestsTo(HqsProgramUpdateScenario::ReportPath);
            // One report and not two: a failed run does not restart the updater.
            ASSERT_EQ(reports.size(), 1u);
            hqspb::Linux::PgmUpdateReq message;
            ASSERT_TRUE(message.ParseFromString(reports[0].body));
            EXPECT_EQ(message.result_code(), 121);
        } else {
            // The update server, unlike the management server, is not told of the failure; it only
            // gets no confirmation.
            EXPECT_EQ(server.countTo("/api/update/confirm"), 0u);
        }
    }
}

TEST_F(Updater, HelpPrintsTheOptionsAndEnds)
{
    // --help stands before an unknown option, which by itself ends the run with 78 in the next
    // test. Here the help is printed and the status is 0, and no server is contacted.
    const UpdaterRun result = run({"--component=X", "--help", "--no-such-option"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, testing::StartsWith("Usage: vlupdater [<options>]\nusage: vlupdater OPTIONS\n"
                                                "*****   Veltra ZizaDedud Software updater command tools   *****\n"));
    for (const char* option : {"--username=value", "--password=value", "--component=value", "--region=value",
                               "--language=value", "--hqs-address=ip-address:port", "--proxy-hostname=ip-address",
                               "--proxy-port=port", "--proxy-username=value", "--proxy-password=value",
                               "--check-update-only", "--credentials-encrypted", "--restart-application", "--help"})
        EXPECT_THAT(result.out, HasSubstr(option));
    EXPECT_THAT(result.out, HasSubstr("Note: ISO language code."));
    EXPECT_THAT(result.out, testing::EndsWith("*****   Veltra  ***** \n"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Updater, StartFailuresEndWithTheirExitCodes)
{
    // A bad option, or an option without its value: 78, nothing on standard output.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--no-such-option"}, {"--component"}, {"--hqs-address=host:port"}}) {
        // The three cases are an unknown name, an option that lacks its value, and an address
        // whose port is not a number. Standard output stays empty, unlike for a run that starts
        // and then fails, which still writes a result line such as "{}".
        const UpdaterRun result = run(arguments);
        EXPECT_EQ(result.status, 78) << arguments[0];
        EXPECT_EQ(result.out, "");
    }
    // Internet mode without credentials: the run fails before any check.
    const UpdaterRun missing = run({"--component=REVUZU", "--language=DEU"});
    EXPECT_EQ(missing.status, 70);
    EXPECT_EQ(missing.out, "{}\n");
    EXPECT_TRUE(server.requests().empty());
    // No configuration file: 78.
    std::filesystem::remove(root("/opt/veltra/Config/vlupdater.ini"));
    // The address is a valid one, so that the missing file is the only reason for the failure.
    const UpdaterRun unconfigured = run({"--hqs-address=" + server.authority()});
    EXPECT_EQ(unconfigured.status, 78);
    EXPECT_EQ(unconfigured.out, "");
}

TEST_F(Updater, AnotherRunningUpdaterMakesItEndWith75)
{
    offerComponentUpdate();
    // This test program's name holds "vlupdater" like the updater's own.
    root.writeFile("/var/run/veltra/vlupdater.pid", std::to_string(::getpid()));
    const UpdaterRun blocked = run(hqsArguments());
    EXPECT_EQ(blocked.status, 75);
    EXPECT_EQ(blocked.out, "");
    EXPECT_THAT(logText(), HasSubstr("vlupdater is already running"));
    // The look at the pid file comes before any contact with a server.
    EXPECT_TRUE(server.requests().empty());
    // A restarted run does not look.
    const UpdaterRun restarted = run({"--hqs-address=" + server.authority(), "--restart-application"});
    EXPECT_EQ(restarted.status, 0);
    // True although the status is 0: a restarted run reports what its check found and does not
    // start itself once more, so no later process looks at the version again.
    EXPECT_EQ(restarted.out, "{\"SoftwareUpdateAvailable\":true}\n");
}

TEST_F(Updater, TheShippedConfigurationLogsBelowTheInstallationRoot)
{
    // The shipped file is used as it is, with only the server address appended so that the run
    // reaches the test server. The leading line break keeps that entry on a line of its own even
    // if the shipped file does not end with one.
    root.writeFile("/opt/veltra/Config/vlupdater.ini",
                   ReadWholeFile(VLUPDATER_SHIPPED_CONFIG) + "\nUpdateServerAddress = " + server.url() + "\n");
    offerComponentUpdate();
    // Already up to date, so one process writes the log and there is no restart.
    tools.setInstalled(ComponentId, "2.0");
    const UpdaterRun result = run(internetArguments(), handedOverCredentials());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "{\"SoftwareUpdateAvailable\":false}\n");
    EXPECT_THAT(logText(), HasSubstr("Update result = {\"SoftwareUpdateAvailable\":false}"));
}

// An ordinary user's run: packages go to the user's own download folder and are installed
// through the administrator prompt; the log falls back to the user's file.
TEST_F(Updater, AnOrdinaryUserInstallsBehindTheAdministratorPrompt)
{
    // Only root may switch to another user, and setpriv does the switching.
    if (::getuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root to run the updater as another user";
    const std::string nobody = "65534";
    offerComponentUpdate();
    const std::string home = root("/home/user");
    std::filesystem::create_directories(home);
    // The user has to create .veltra in this folder, for the log and for the downloads.
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    using std::filesystem::perms;
    // Others may read and enter the root folder, but writing stays with its owner: the updater can
    // reach its files there without being able to add any of its own.
    std::filesystem::permissions(root.path(), perms::owner_all | perms::group_read | perms::group_exec |
                                                  perms::others_read | perms::others_exec);
    // The user reads the test authority from a file of its own reach.
    std::filesystem::copy_file(ca->caFile(), root("/ca.pem"));
    // The system path lies where this user is not meant to write, so the channel has to move on to
    // pathUser; the log is read from there after the run.
    writeConfig("logging.channels.log.channel = userFile\n"
                "logging.channels.userFile.class = SystemUserFileChannel\n"
                "logging.channels.userFile.pathSystem = " + root("/var/log/veltra/vlupdater.log") + "\n"
                "logging.channels.userFile.pathUser = ~/.veltra/vlupdater.log\n");
    auto environment = handedOverCredentials();
    environment["SSL_CERT_FILE"] = root("/ca.pem");

    // setpriv changes user and group and then runs the updater. Dropping the supplementary groups
    // matters because groups kept from root could still open files to it.
    const UpdaterRun result = run(internetArguments(), environment,
                                  {"/usr/bin/setpriv", "--reuid=" + nobody, "--regid=" + nobody, "--clear-groups"});
    const std::string log = ReadWholeFile(home + "/.veltra/vlupdater.log");
    // The prompt installs nothing here, so the restarted run finds the package newer
    // again, installs it again and, being a restart, reports instead of restarting.
    EXPECT_EQ(result.status, 0) << result.err << log;
    EXPECT_EQ(result.out, "{\"SoftwareUpdateAvailable\":true}\n");
    EXPECT_TRUE(tools.installerCalls().empty());
    const auto prompts = tools.osascriptCalls();
    // One prompt from the first process and one from the restarted one.
    ASSERT_EQ(prompts.size(), 2u) << log;
    for (const auto& prompt : prompts) {
        EXPECT_EQ(prompt.uid, nobody);
        ASSERT_EQ(prompt.arguments.size(), 2u);
        EXPECT_EQ(prompt.arguments[0], "-e");
        // The package path stands in single quotes for the shell, inside the double quotes of the
        // script text. It lies below the user's home and not in the system download folder.
        EXPECT_THAT(prompt.arguments[1], testing::StartsWith("do shell script \"/usr/sbin/installer -pkg '" + home +
                                                             "/.veltra/updatefiles/run-"));
        // The target is /Applications here, while the run as root passes "/".
        EXPECT_THAT(prompt.arguments[1], HasSubstr("/av.pkg' -target /Applications\" with prompt \"Updating " +
                                                   ComponentId + "\" with administrator privileges"));
        EXPECT_FALSE(prompt.credentialsInEnvironment);
    }
    struct stat info {};
    ASSERT_EQ(::stat((home + "/.veltra/updatefiles").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    // The mask drops the file type but keeps the set-id and sticky bits in the comparison: a
    // folder's 040700 becomes 0700. Only the user may look into the folder that packages are
    // installed from.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_TRUE(runFolders(home + "/.veltra/updatefiles").empty());
    EXPECT_THAT(log, HasSubstr("Update result = {\"SoftwareUpdateAvailable\":true}"));
    EXPECT_THAT(log, Not(HasSubstr(Password)));
}

} // namespace

} // namespace VlUpdaterTesting
