// The real vlavclient-cli against the real vlavclientd and vlavserver under a temporary
// installation root, run as root and as an ordinary user (uid 65534), as an administrator
// or a script would run it.
#include "CliRun.h"

#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavscantest/ScanServerTest.h"

#include "testing/CommandRelay.h"
#include "testing/TempRoot.h"
#include "vlavclientdb/SqliteReportWriter.h"
#include "vlavcommon/AVClientSocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <sys/stat.h>

namespace {

using CliTest::Outcome;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

constexpr uid_t Nobody = 65534;
const std::string Hint = "Use 'vlavclient-cli -h' to display the help information\n";

class CliEndToEnd : public ScanTest::ScanServerTest {
protected:
    void SetUp() override
    {
        ScanTest::ScanServerTest::SetUp();
        // An ordinary user reaches the sockets, the configuration and the files to scan.
        ::chmod(root.path().c_str(), 0755);
        ::chmod(home.path().c_str(), 0777);
        DaemonTest::WriteLoggingConfig(root);
    }

    Outcome Cli(const std::vector<std::string>& args, uid_t uid = 0) const
    {
        return CliTest::RunCli(args, home.path(), uid);
    }

    // The daemon serves behind a relay at its usual path, which records every request.
    void StartDaemonBehindRelay()
    {
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "ReportSocket = " << served << "\n";
        relay = std::make_unique<VeltraTesting::CommandRelay>(root("/var/run/veltra/avclient"), served);
        ASSERT_TRUE(daemon.StartServing(served));
    }

    VeltraTesting::TempDir home;
    DaemonTest::Daemon daemon{root};
    std::string served = root("/var/run/veltra/avclient.real");
    std::unique_ptr<VeltraTesting::CommandRelay> relay;
};

struct Expected {
    std::vector<std::string> args;
    uid_t uid;
    int code;
    std::string out;
    std::string err;
};

void ExpectAll(const CliEndToEnd& test, const std::vector<Expected>& cases,
               const std::function<Outcome(const std::vector<std::string>&, uid_t)>& run)
{
    for (const auto& c : cases) {
        const Outcome outcome = run(c.args, c.uid);
        const std::string name = testing::PrintToString(c.args) + " as " + std::to_string(c.uid);
        EXPECT_EQ(outcome.code, c.code) << name << "\n" << outcome.out << outcome.err;
        EXPECT_EQ(outcome.out, c.out) << name;
        EXPECT_EQ(outcome.err, c.err) << name;
    }
    (void)test;
}

// A user's log folder in his home and his log name what he scanned: they are his alone,
// also when an older version left them readable by every user.
TEST_F(CliEndToEnd, AUsersLogFolderAndLogAreHisAlone)
{
    namespace fs = std::filesystem;
    const std::string folder = home.path() + "/.veltra";
    const std::string log = folder + "/vlavclient-cli.log";
    const auto shown = [](const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return std::string("missing");
        char text[32];
        std::snprintf(text, sizeof text, "%o %u", static_cast<unsigned>(st.st_mode & 07777),
                      static_cast<unsigned>(st.st_uid));
        return std::string(text);
    };
    const std::string user = " " + std::to_string(Nobody);

    EXPECT_EQ(Cli({"-h"}, Nobody).code, 0);
    EXPECT_EQ(shown(folder), "700" + user);
    EXPECT_EQ(shown(log), "600" + user);

    fs::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (const std::string& file : {log, log + ".1"}) {
        std::ofstream(file) << "an older version's log\n";
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    }
    for (const std::string& path : {folder, log, log + ".1"})
        ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(Cli({"-h"}, Nobody).code, 0);
    EXPECT_EQ(shown(folder), "700" + user);
    EXPECT_EQ(shown(log), "600" + user);
    EXPECT_EQ(shown(log + ".1"), "600" + user);
}

TEST_F(CliEndToEnd, CommandLineErrorsAndDaemonsThatDoNotRun)
{
    ASSERT_EQ(server->Stop(), 0);
    const std::vector<Expected> cases{
        {{}, 0, 64, Hint, "Error: No command or path\n\n"},
        {{"/a", "/b"}, 0, 64, Hint, "Error: More than 1 argument\n\n"},
        {{"--scan=-rf"}, 0, 64, "\nThe given path is wrong\n\n", ""},
        {{"--action=delete", "-v"}, Nobody, 69, "Warning: option 'action' won't have any effect\nvlavclientd: not available\n",
         ""},
        {{"--information"}, Nobody, 69, "vlavclientd is not running\n", ""},
        {{"--SigUpdate"}, 0, 69, "vlavclientd is not running.\n", ""},
        {{"--LastUpdate"}, 0, 69, "vlavclientd: not available\n", ""},
        {{"-m"}, 0, 69, "Failed to connect to socket to retrieve hqs connection stats\n", ""},
        {{"--loglevel=warning"}, 0, 69, "\nError: Could not set log level, no connection to service\n", ""},
        {{"-g", "ON"}, 0, 69, "vlavclientd: no response received.\n", ""},
        {{"-g", "off"}, Nobody, 77, "Error: Permission denied. Admin privileges required.\n", ""},
        {{"-d"}, 0, 69, "Generating system information...\nError: Could not connect to socket to get systeminfo\n", ""},
        {{"--LastScan"}, Nobody, 0, "No last scan result available\n", ""},
        {{"/data"}, 0, 69, "Error: vlavserver is not available\n", ""},
        {{"--scan"}, 0, 69, "\nThe given path is empty, will scan whole system\n\nError: vlavserver is not available\n", ""},
    };
    ExpectAll(*this, cases, [this](const auto& args, uid_t uid) { return Cli(args, uid); });

    // Values the patterns refuse, and two options of one group.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--loglevel=debug"}, {"-p", "SOX"}, {"--action=erase", "/data"}}) {
        const Outcome outcome = Cli(args);
        EXPECT_EQ(outcome.code, 64) << args[0];
        EXPECT_THAT(outcome.err, StartsWith("Error: ")) << args[0];
        EXPECT_EQ(outcome.out, Hint) << args[0];
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-s", "-x", "/data"}, {"--Version", "--information"}, {"--bogus"}})
        EXPECT_EQ(Cli(args).code, 78) << args[0];
}

TEST_F(CliEndToEnd, HelpForAnyUser)
{
    for (uid_t uid : {uid_t(0), Nobody}) {
        const Outcome outcome = Cli({"-h", "extra"}, uid);
        EXPECT_EQ(outcome.code, 0);
        EXPECT_THAT(outcome.out, HasSubstr("*****   Veltra ZizaDedud command line client   *****"));
        EXPECT_THAT(outcome.out, HasSubstr("--LastScan"));
        EXPECT_THAT(outcome.out, HasSubstr("-g<action>, --guard=<action>"));
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(CliEndToEnd, DaemonCommandsAsRootAndAsAUser)
{
    ASSERT_TRUE(daemon.Start());
    const std::string allowed = "User setting is allowed\nUser SigUpdate setting is allowed\nUser scan is allowed\n"
                                "User monitor setting is allowed\nUser quarantine is allowed\n";
    const std::vector<Expected> cases{
        {{"-g", "on"}, 0, 0, "settings is not changed. \n", ""},
        {{"-g", "off"}, Nobody, 77, "Error: Permission denied. Admin privileges required.\n", ""},
        {{"-g", "off"}, 0, 0, "", ""},
        {{"-i"}, Nobody, 0, allowed + "----Guard User setting: disable\n----Guard SoftwareStatus is Deactivated\n", ""},
        {{"-g", "On"}, 0, 0, "", ""},
        {{"-m"}, Nobody, 0, "Service is not connected to HQS.\nHQS address not found.\n", ""},
        {{"--loglevel=Warning"}, 0, 0, "\nLog level was successfully set to 'warning'\n", ""},
        // Only root may change the level: the user's request changes nothing and says so.
        {{"--loglevel=error"}, Nobody, 70, "\nError: Could not set log level\n", ""},
        {{"-u"}, Nobody, 0, "Update started, please check SigUpdate SoftwareStatus with --LastUpdate\n", ""},
    };
    ExpectAll(*this, cases, [this](const auto& args, uid_t uid) { return Cli(args, uid); });

    const Outcome version = Cli({"--Version"}, Nobody);
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("Version: [0-9]+\\.[0-9]+\\.[0-9]+.*\n"))) << version.out;

    const Outcome info = Cli({"-i"});
    EXPECT_THAT(info.out, HasSubstr("----Guard User setting: enable\n"));

    const Outcome profile = Cli({"--profile=sod"}, Nobody);
    EXPECT_EQ(profile.code, 0);
    EXPECT_THAT(profile.out, StartsWith("{"));
    EXPECT_THAT(profile.out, HasSubstr("SOD"));
    ASSERT_EQ(daemon.Terminate(), 0);
}

TEST_F(CliEndToEnd, ScansAFolderReportsItsDetectionToTheDaemonAndStoresTheAction)
{
    StartDaemonBehindRelay();
    const std::string eicar = write("scan/eicar.com", VeltraTesting::EicarString());
    const std::string clean = write("scan/clean.txt", "clean");
    write("scan/deeper/clean2.txt", "clean too");

    const Outcome outcome = Cli({"--action=QUARANTINE", data + "/scan"});
    ASSERT_EQ(outcome.code, 0) << outcome.out << outcome.err;
    EXPECT_THAT(outcome.out, StartsWith("Scan job with " + data + "/scan started.\n"));
    EXPECT_THAT(outcome.out, HasSubstr("scanning " + clean + ": OK\n"));
    EXPECT_THAT(outcome.out, HasSubstr("\nINFECTED\t"));
    EXPECT_THAT(outcome.out, HasSubstr("EICAR-Test-File"));
    EXPECT_THAT(outcome.out, HasSubstr("Scan job done.\n\n" + std::string(40, '=') +
                                       "\n3 File(s) scanned.\n1 Virus(es) found.\n0 Error(s).\nStarted at  "));
    EXPECT_TRUE(std::regex_search(outcome.out, std::regex("Duration :  [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\n=+\n\n\n$")))
        << outcome.out;

    // The daemon heard of the job and of the detection, in order, under one job id.
    ASSERT_TRUE(relay->waitForRequests(5));
    const auto requests = relay->requests();
    ASSERT_EQ(requests.size(), 5u);
    std::vector<std::string> words;
    for (const auto& request : requests)
        words.push_back(request.substr(0, request.find('\n')));
    EXPECT_THAT(words, ElementsAre("GETSODCONFIG", "SODCONFIG", "JOBSTART", "REPORT", "JOBDONE"));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(requests[2], match, std::regex("JOBSTART\n(SOD-[0-9a-f-]{36})\n(.*)")));
    const std::string job = match[1];
    EXPECT_EQ(match[2].str(), data + "/scan");
    EXPECT_THAT(requests[3], StartsWith("REPORT\n" + job + "\t" + eicar + "\tINFECTED\t"));
    EXPECT_EQ(requests[4], "JOBDONE\n0\n" + job + "\n3\n1\n0");

    // The daemon keeps the action for later scans; the scan server's profile has the options.
    const Outcome profile = Cli({"-p", "SOD"});
    EXPECT_THAT(profile.out, HasSubstr("\"FileAction\":\"3\""));
    const std::string options = VELTRA::AVClientSocket().SendReceive("SOD#dump", false);
    EXPECT_THAT(options, StartsWith("[common]\nEnabled = 1\nEngines = all\nFileTypes = all\n"));
    EXPECT_THAT(options, testing::Not(HasSubstr("Disinfect")));

    // The daemon applied the stored action to the detection: the file is in the quarantine.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::filesystem::exists(eicar) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(eicar));

    // With the action disinfect the scan server cures the file while it scans: no report.
    relay->clear();
    const std::string again = write("scan/again.com", VeltraTesting::EicarString());
    const Outcome cured = Cli({"-s", "--action=disinfect", again});
    EXPECT_THAT(cured.out, HasSubstr("\n1 File(s) scanned.\n0 Virus(es) found.\n0 Error(s).\n"));
    EXPECT_THAT(VELTRA::AVClientSocket().SendReceive("SOD#dump", false), StartsWith("[common]\nDisinfect = 1\n"));
    ASSERT_TRUE(relay->waitForRequests(4));
    for (const auto& request : relay->requests())
        EXPECT_THAT(request, testing::Not(StartsWith("REPORT"))) << request;
    ASSERT_EQ(daemon.Terminate(), 0);
}

TEST_F(CliEndToEnd, OutputFormsAndAUsersScanWithoutTheDaemon)
{
    write("forms/eicar.com", VeltraTesting::EicarString());
    const std::string clean = write("forms/clean.txt", "clean");

    // Without the client daemon the scan still runs; the profile message runs into the next.
    const Outcome silent = Cli({"-s", data + "/forms"}, Nobody);
    EXPECT_EQ(silent.code, 0) << silent.out << silent.err;
    EXPECT_THAT(silent.out, StartsWith("failed to parse SOD scan profile.\n" + std::string(40, '=') +
                                       "\n2 File(s) scanned.\n1 Virus(es) found.\n0 Error(s).\n"));

    const Outcome xml = Cli({"--xml", data + "/forms"});
    EXPECT_EQ(xml.code, 0);
    EXPECT_THAT(xml.out, StartsWith("failed to parse SOD scan profile.<object>"));
    EXPECT_THAT(xml.out, HasSubstr("<filename>" + clean + "</filename>"));
    EXPECT_THAT(xml.out, HasSubstr("<virus>EICAR-Test-File</virus>"));
    EXPECT_EQ(xml.out.find("scanning"), std::string::npos);
    EXPECT_EQ(xml.out.find("File(s) scanned"), std::string::npos);
}

TEST_F(CliEndToEnd, LastScanAndLastUpdate)
{
    {
        VELTRA::SqliteReportWriter writer(root("/usr/local/share/ScanReport.db"));
        ASSERT_TRUE(writer.InitTable());
        ASSERT_TRUE(writer.Store(VELTRA::SqliteReportIndex::ScanReportIndex{
            "SOD-1", "2026-12-15T10:00:00Z", "2026-12-15T10:05:00Z", "%users%", 1, 42, 1, 0, ""}));
        ASSERT_TRUE(writer.Store(VELTRA::SqliteReportIndex::ScanReportIndex{
            "job-2", "2026-12-14T08:00:00Z", "2026-12-14T09:00:00Z", "/home", 1, 7, 0, 0, ""}));
        // The on-access summary is no scan job, however recent.
        ASSERT_TRUE(writer.Store(VELTRA::SqliteReportIndex::ScanReportIndex{
            "SOA", "2026-12-16T07:00:00Z", "2026-12-16T09:00:00Z", "", 1, 500, 9, 0, ""}));
        // A job still running comes last.
        ASSERT_TRUE(writer.Store(
            VELTRA::SqliteReportIndex::ScanReportIndex{"SOD-3", "2026-12-16T08:00:00Z", "", "/srv", 0, 3, 0, 0, ""}));
    }
    ::chmod(root("/usr/local/share/ScanReport.db").c_str(), 0644);
    for (uid_t uid : {uid_t(0), Nobody}) {
        const Outcome outcome = Cli({"--LastScan"}, uid);
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(outcome.out, "Last scan date: 2026-12-15 10:00:00\n         Scope: User Home Directory\n"
                               "        Result: 1 Virus(es) found in 42 file(s) scanned.\n");
    }

    ASSERT_TRUE(daemon.Start());
    const Outcome update = Cli({"--LastUpdate"}, Nobody);
    EXPECT_EQ(update.code, 0) << update.out;
    EXPECT_THAT(update.out, StartsWith("Last SigUpdate date: "));
    ASSERT_EQ(daemon.Terminate(), 0);
}

} // namespace
