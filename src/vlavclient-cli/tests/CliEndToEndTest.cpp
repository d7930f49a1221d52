// The real vlavclient-cli against the real vlavclientd and vlavserver under a temporary
// installation root, run as root and as an ordinary user (uid 65534), as an administrator
// or a script would run it.
#include "CliRun.h"

#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavscantest/ScanServerTest.h"

#include "testing/CommandRelay.h"
#include "testing/TempRoot.h"
#include "vlavclientdb/SqliteReportWriter.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/UpdateStatusSettingParser.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlsocket/Socket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <csignal>

#include <grp.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

    Outcome Cli(const std::vector<std::string>& args, uid_t uid = 0, const std::string& homeVariable = {}) const
    {
        return CliTest::RunCli(args, home.path(), uid, homeVariable);
    }

    // What "SOD#dump" of the scan server shows of the profile the scans wrote.
    static std::string ScanServerProfile() { return VELTRA::AVClientSocket().SendReceive("SOD#dump", false); }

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
        // Only root may change the level: the user's request changes nothing and says so,
        // also when it names the level the daemon has.
        {{"--loglevel=error"}, Nobody, 70, "\nError: Could not set log level\n", ""},
        {{"--loglevel=warning"}, Nobody, 70, "\nError: Could not set log level\n", ""},
        // A user who does not administer the machine sees the update permission withdrawn,
        // and the daemon holds him to it.
        {{"-u"}, Nobody, 77, "Error: Permission denied. SigUpdate is not allowed for this user.\n", ""},
        {{"-u"}, 0, 0, "Update started, please check SigUpdate SoftwareStatus with --LastUpdate\n", ""},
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

// Finding out whether the daemon runs costs it nothing: no empty connection that it logs
// as a broken request. A real one still is.
TEST_F(CliEndToEnd, AskingWhetherTheDaemonRunsLeavesNoBrokenRequestInItsLog)
{
    ASSERT_TRUE(daemon.Start());
    const std::string broken = "socket broke - rcv length = -1";
    const auto count = [&] {
        const std::string log = DaemonTest::ReadLog(root);
        std::size_t n = 0;
        for (auto at = log.find(broken); at != std::string::npos; at = log.find(broken, at + 1))
            ++n;
        return n;
    };
    // The test's own start-up check is one such connection.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         count() < 1 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(count(), 1u) << DaemonTest::ReadLog(root);
    for (const uid_t uid : {uid_t(0), Nobody})
        for (const std::vector<std::string>& args : {std::vector<std::string>{"-v"}, {"-i"}, {"--LastUpdate"}})
            EXPECT_EQ(Cli(args, uid).code, 0) << args[0] << " as " << uid;
    // Without the pid file a read-only request tells that the daemon runs.
    ASSERT_TRUE(std::filesystem::remove(root("/var/run/vlavclientd.pid")));
    EXPECT_EQ(Cli({"-v"}, Nobody).code, 0);
    // A connection that carries no request is still the failure it was.
    {
        VELTRA::Socket empty;
        ASSERT_EQ(empty.Connect(daemon.SocketPath()), 0);
    }
    // Every connection taken before the stop is read to its end before the daemon ends.
    ASSERT_EQ(daemon.Terminate(), 0);
    EXPECT_EQ(count(), 2u) << DaemonTest::ReadLog(root);
}

TEST_F(CliEndToEnd, TheDaemonsPidFileIsThereWhileItRuns)
{
    const std::string pidFile = root("/var/run/vlavclientd.pid");
    ASSERT_TRUE(daemon.Start());
    std::ifstream pidText(pidFile);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(pidText), {}), std::to_string(daemon.Pid()));
    ASSERT_EQ(daemon.Terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(pidFile));
}

// A user who administers the machine (a member of "AdminGroups") keeps the update
// permission the configuration gives, and his update request goes out.
TEST_F(CliEndToEnd, AnAdministratorStartsAnUpdate)
{
    const group* entry = ::getgrgid(Nobody);
    std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app)
        << "AdminGroups = " << (entry ? entry->gr_name : "nogroup") << "\n";
    ASSERT_TRUE(daemon.Start());
    ExpectAll(*this, {{{"-u"}, Nobody, 0, "Update started, please check SigUpdate SoftwareStatus with --LastUpdate\n", ""}},
              [this](const auto& args, uid_t uid) { return Cli(args, uid); });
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
    EXPECT_THAT(options, StartsWith("[common]\nDisinfect = 0\nEnabled = 1\nEngines = all\nFileTypes = all\n"));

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

// A path that names nothing, or nothing the user may open, is no clean result: a line
// names it and its error, it counts as an error, and with nothing scanned at all the exit
// status is 66. A scan that looked at something ends with 0, whatever it found.
TEST_F(CliEndToEnd, APathThatCannotBeScannedIsNoCleanResult)
{
    write("locked/eicar.com", VeltraTesting::EicarString());
    const std::string locked = data + "/locked";
    ASSERT_EQ(::chmod(locked.c_str(), 0700), 0); // root's alone
    const std::string clean = write("open/clean.txt", "clean");
    const std::string missing = data + "/no/such/path";
    const std::string summary = std::string(40, '=') + "\n";
    const auto counts = [](int files, int viruses, int errors) {
        return "\n" + std::to_string(files) + " File(s) scanned.\n" + std::to_string(viruses) + " Virus(es) found.\n" +
               std::to_string(errors) + " Error(s).\n";
    };
    const struct {
        std::vector<std::string> args;
        uid_t uid;
        int code;
        std::string out;  // a part of the output
        std::string err;  // the whole error output
    } cases[] = {
        {{missing}, 0, 66, "started.\ncannot scan " + missing + ": No such file or directory\nScan job done.\n", ""},
        {{missing}, 0, 66, counts(0, 0, 1), ""},
        {{"-s", missing}, Nobody, 66, "cannot scan " + missing + ": No such file or directory\n\n" + summary, ""},
        {{"--scan=" + data + "/no/such/"}, 0, 66, "cannot scan " + data + "/no/such/: No such file or directory\n", ""},
        {{locked}, Nobody, 66, "cannot scan " + locked + ": Permission denied\n", ""},
        {{locked}, Nobody, 66, counts(0, 0, 1), ""},
        {{locked + "/eicar.com"}, Nobody, 66, "cannot scan " + locked + "/eicar.com: Permission denied\n", ""},
        // In XML the output holds documents only; the line goes to the error output.
        {{"-x", missing}, Nobody, 66, "", "cannot scan " + missing + ": No such file or directory\n"},
        // What can be scanned ends with 0.
        {{locked}, 0, 0, counts(1, 1, 0), ""},
        {{clean}, Nobody, 0, counts(1, 0, 0), ""},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Cli(c.args, c.uid);
        const std::string name = testing::PrintToString(c.args) + " as " + std::to_string(c.uid);
        EXPECT_EQ(outcome.code, c.code) << name << "\n" << outcome.out << outcome.err;
        EXPECT_THAT(outcome.out, HasSubstr(c.out)) << name;
        EXPECT_EQ(outcome.err, c.err) << name;
        if (!c.err.empty()) {
            EXPECT_EQ(outcome.out.find("cannot scan"), std::string::npos) << name;
        }
    }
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

// The scan server keeps its profile "SOD" between runs: every scan says whether it cleans,
// so a scan after one with the action disinfect only reports.
TEST_F(CliEndToEnd, EveryScanSwitchesTheScanServersCleaningOnOrOff)
{
    ASSERT_TRUE(daemon.Start());
    const std::string clean = write("clean.txt", "clean");
    const std::pair<std::vector<std::string>, const char*> runs[] = {
        {{"--action=disinfect"}, "1"}, {{"--action=report"}, "0"}, {{"--action=DISINFECT"}, "1"},
        {{}, "0"},                     {{"--action=disinfect"}, "1"}, {{"--action=quarantine"}, "0"},
        {{"--action=disinfect"}, "1"}, {{"--action=delete"}, "0"},
    };
    for (const auto& [options, disinfect] : runs) {
        std::vector<std::string> args{"-s"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(clean);
        const Outcome outcome = Cli(args);
        ASSERT_EQ(outcome.code, 0) << outcome.out << outcome.err;
        EXPECT_THAT(ScanServerProfile(), HasSubstr("\nDisinfect = " + std::string(disinfect) + "\n"))
            << testing::PrintToString(options);
    }
    ASSERT_EQ(daemon.Terminate(), 0);
}

// A stand-in for a running client daemon that does not serve: a process of that name in
// the daemon's pid file, and no command socket.
class SilentDaemon {
public:
    explicit SilentDaemon(const std::string& folder)
    {
        const std::string program = folder + "/vlavclientd";
        std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
        ::chmod(program.c_str(), 0755);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execl(program.c_str(), program.c_str(), "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The pid names the program only once the child has started it.
        const std::string exe = "/proc/" + std::to_string(m_pid) + "/exe";
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < until;) {
            std::error_code error;
            if (std::filesystem::read_symlink(exe, error).filename() == "vlavclientd")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string pidFile = Veltra::ProgramInfo::VlavclientdPidPath().toString();
        std::ofstream(pidFile) << m_pid << "\n";
        ::chmod(pidFile.c_str(), 0644);
    }
    ~SilentDaemon()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    SilentDaemon(const SilentDaemon&) = delete;
    SilentDaemon& operator=(const SilentDaemon&) = delete;

private:
    pid_t m_pid = -1;
};

// What a command the daemon did not carry out tells the user: never success.
TEST_F(CliEndToEnd, AFailedRequestIsNeverReportedAsDone)
{
    for (const char* dir : {"/var", "/var/run", "/var/run/veltra"})
        ::chmod(root(dir).c_str(), 0755);
    {
        // The daemon runs by its pid file, but the request cannot go out.
        SilentDaemon silent(home.path());
        ExpectAll(*this,
                  {{{"--SigUpdate"}, 0, 69, "Error: Could not start SigUpdate, no connection to service\n", ""},
                   {{"-u"}, Nobody, 69, "Error: Could not start SigUpdate, no connection to service\n", ""}},
                  [this](const auto& args, uid_t uid) { return Cli(args, uid); });
    }
    std::filesystem::remove(Veltra::ProgramInfo::VlavclientdPidPath().toString());

    // The daemon collects no debug information for this user (whatever the reason, it
    // answers nothing).
    ASSERT_TRUE(daemon.Start());
    ExpectAll(*this,
              {{{"-d"}, Nobody, 70,
                "Generating system information...\nError: The service could not save the debug information\n", ""}},
              [this](const auto& args, uid_t uid) { return Cli(args, uid); });
    ASSERT_EQ(daemon.Terminate(), 0);
}

// A user without the update permission is told so, and nothing is sent that the daemon
// would drop; the management server's value wins over the local one, as in the daemon.
TEST_F(CliEndToEnd, SigUpdateRefusesAUserWithoutTheUpdatePermissionBeforeSending)
{
    for (const char* dir : {"/var", "/var/run", "/var/run/veltra"})
        ::chmod(root(dir).c_str(), 0755);
    StartDaemonBehindRelay();
    // Any user reaches the relay as he reaches the daemon's own socket.
    ::chmod(relay->path().c_str(), 0666);
    const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";
    const auto permission = [&](const std::string& word, const char* allowed) {
        DaemonTest::Request(served, word + "\n" + VELTRA::FastBase64::Encode("{}" + C + "{\"AllowUserUpdate\":\"" +
                                                                               allowed + "\"}" + C + "{}"));
    };
    const std::string refused = "Error: Permission denied. SigUpdate is not allowed for this user.\n";
    const std::string started = "Update started, please check SigUpdate SoftwareStatus with --LastUpdate\n";
    using Words = std::vector<std::string>;
    const Words asked{"GETHQSCONFIG", "GETCONFIG"};
    const Words askedAndSent{"GETHQSCONFIG", "GETCONFIG", "SIGUPDATE"};
    struct Case {
        const char* local;
        const char* server; // null: the management server sent no value
        uid_t uid;
        int code;
        std::string out;
        Words words; // the requests the daemon received, in order
    };
    const Case cases[] = {
        {"FALSE", nullptr, Nobody, 77, refused, asked},
        {"FALSE", nullptr, 0, 0, started, {"SIGUPDATE"}},
        {"TRUE", nullptr, Nobody, 0, started, askedAndSent},
        {"TRUE", "FALSE", Nobody, 77, refused, asked},
        {"FALSE", "TRUE", Nobody, 0, started, askedAndSent},
    };
    for (const auto& c : cases) {
        permission("CONFIG", c.local);
        if (c.server)
            permission("HQSCONFIG", c.server);
        relay->clear();
        const Outcome outcome = Cli({"--SigUpdate"}, c.uid);
        const std::string name = std::string(c.local) + "/" + (c.server ? c.server : "-") + " as " +
                                 std::to_string(c.uid);
        EXPECT_EQ(outcome.code, c.code) << name << "\n" << outcome.out;
        EXPECT_EQ(outcome.out, c.out) << name;
        // The relay serves one connection after the other: once a later request has its
        // answer, everything the command sent has been seen.
        EXPECT_TRUE(DaemonTest::Request(relay->path(), "GETLOGLEVEL\n"));
        Words words = relay->words();
        ASSERT_FALSE(words.empty());
        words.pop_back();
        EXPECT_EQ(words, c.words) << name;
    }
    ASSERT_EQ(daemon.Terminate(), 0);
}

// Without a log folder (a home that does not exist) the log lines are dropped, not mixed
// into the output; with one, they go into the user's own file.
TEST_F(CliEndToEnd, LogLinesGoToTheUsersLogFileOrNowhere)
{
    const Outcome homeless = Cli({"--Version"}, Nobody, "/nonexistent");
    EXPECT_EQ(homeless.code, 69);
    EXPECT_EQ(homeless.out, "vlavclientd: not available\n");
    EXPECT_EQ(homeless.err, "");

    const Outcome atHome = Cli({"--Version"}, Nobody);
    EXPECT_EQ(atHome.code, 69);
    EXPECT_EQ(atHome.err, "");
    struct stat folder {}, file {};
    ASSERT_EQ(::stat((home.path() + "/.veltra").c_str(), &folder), 0);
    ASSERT_EQ(::stat((home.path() + "/.veltra/vlavclient-cli.log").c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(file.st_uid, Nobody);
    std::ifstream log(home.path() + "/.veltra/vlavclient-cli.log");
    EXPECT_THAT(std::string(std::istreambuf_iterator<char>(log), {}), HasSubstr("pid is not valid"));
}

// The daemon keeps the time of the last successful update in UTC with the zone letter;
// the command shows it in the sortable form.
TEST_F(CliEndToEnd, LastUpdateShowsTheStoredTimeInTheSortableForm)
{
    auto status = VELTRA::UpdateStatusSettingParser::CreateUpdateStatusSettingPtr();
    const auto& keys = VELTRA::UpdateStatusSettingKeys;
    status->setRepeatedInt32(keys.at(3), 0, 2);
    status->setRepeatedString(keys.at(4), 0, "2026-12-14T08:00:00Z");
    status->setRepeatedInt32(keys.at(3), 1, 2);
    status->setRepeatedString(keys.at(4), 1, "2026-12-15T23:16:34Z");
    root.writeFile("/etc/veltra/offline-machine.cfg", VELTRA::FastBase64::Encode(status->toString()));
    ASSERT_TRUE(daemon.Start());
    for (uid_t uid : {uid_t(0), Nobody}) {
        const Outcome update = Cli({"--LastUpdate"}, uid);
        EXPECT_EQ(update.code, 0) << update.out;
        EXPECT_THAT(update.out, StartsWith("Last SigUpdate date: 2026-12-15 23:16:34\n"));
    }
    ASSERT_EQ(daemon.Terminate(), 0);
}

// Jobs that ended in the same second: the one stored later is the last, as the report
// index reader decides for the GUI.
TEST_F(CliEndToEnd, LastScanOfJobsThatEndedTogetherIsTheOneStoredLater)
{
    const std::string end = "2026-12-15T10:05:00Z";
    {
        VELTRA::SqliteReportWriter writer(root("/usr/local/share/ScanReport.db"));
        ASSERT_TRUE(writer.InitTable());
        ASSERT_TRUE(writer.Store({"SOD-1", "2026-12-15T10:00:00Z", end, "/first", 1, 1, 0, 0, ""}));
        ASSERT_TRUE(writer.Store({"job-2", "2026-12-15T10:01:00Z", end, "/second", 1, 2, 0, 0, ""}));
        ASSERT_TRUE(writer.Store({"SOA", "2026-12-15T10:02:00Z", end, "", 1, 3, 0, 0, ""}));
    }
    ::chmod(root("/usr/local/share/ScanReport.db").c_str(), 0644);
    const Outcome outcome = Cli({"--LastScan"}, Nobody);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out, "Last scan date: 2026-12-15 10:01:00\n         Scope: /second\n"
                           "        Result: 0 Virus(es) found in 2 file(s) scanned.\n");
}

} // namespace
