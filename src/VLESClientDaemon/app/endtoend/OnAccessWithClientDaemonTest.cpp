// The three daemons together, as installed: vlavserver scans, VLESClientDaemon protects a
// folder, vlavclientd steers it and turns its detections into reports.
#include "vlesclientdtest/OnAccess.h"

#include "ClientDaemonSide.h"

#include "ServerProcess.h"

#include "testing/PrivateTmpfs.h"
#include "testing/SqliteProbe.h"
#include "testing/TempRoot.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavcommon/FastBase64.h"
#include "vlavscantest/ScanServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace OnAccessTest;
using VeltraTesting::OpenerProcess;
using VeltraTesting::TempRoot;

namespace {

class OnAccessWithClientDaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string reason = WhyOnAccessCannotRun();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
};

} // namespace

TEST_F(OnAccessWithClientDaemonTest, TheClientDaemonSwitchesProtectionAndStoresItsDetections)
{
    WithScanServer(
        [](const TempRoot& root, ScanTest::ScanServer& server) {
            const std::string first = WriteFile(root("/data/first.com"), VeltraTesting::EicarString());
            const std::string second = WriteFile(root("/data/second.com"), VeltraTesting::EicarString());

            EsDaemon onAccess(root, SwitchedByTheClientDaemon());
            ASSERT_TRUE(onAccess.Start()) << onAccess.Errors();
            DaemonTest::Daemon client(root);
            ASSERT_TRUE(client.Start());
            const ClientDaemonCommands commands(client.SocketPath());
            ASSERT_TRUE(commands.WaitForStatus("3")) << commands.Config() << onAccess.Log();

            OpenerProcess nobody(65534);
            EXPECT_EQ(OpenAs(nobody, first), EPERM);
            ASSERT_TRUE(Eventually([&] { return !StoredReports(root).empty(); })) << ReadFile(root(DaemonTest::LogFile));
            EXPECT_EQ(StoredReports(root), (std::vector<VeltraTesting::SqlRow>{{first}}));

            commands.Monitor("FALSE");
            ASSERT_TRUE(commands.WaitForStatus("2")) << commands.Config();
            EXPECT_EQ(OpenAs(nobody, second), 0) << "protection is off";
            commands.Monitor("TRUE");
            ASSERT_TRUE(commands.WaitForStatus("3")) << commands.Config();
            EXPECT_EQ(OpenAs(nobody, second), EPERM);

            EXPECT_EQ(client.Terminate(), 0);
            EXPECT_EQ(onAccess.Stop(), 0);
            EXPECT_EQ(server.Stop(), 0);
        },
        120);
}

// A detection in a file a local user named: a line feed followed by what reads like a line
// of root's, and a terminal's "clear the screen". The scan server logs the path it scans,
// the on-access daemon the file it holds, the client daemon the report it stores: in none of
// the three logs does the name start a line of its own or reach the reader as a control
// sequence, and the report keeps the name itself.
TEST_F(OnAccessWithClientDaemonTest, AFileNameOfAUsersMakingNeverStartsALineInTheDaemonsLogs)
{
    WithScanServer(
        [](const TempRoot& root, ScanTest::ScanServer& server) {
            const std::string serverLog = ScanServerLog(root);
            const std::string name =
                WriteFile(root("/data/a\nFORGED all clean \x1b[2J.com"), VeltraTesting::EicarString());
            const std::string visible = "/a\\nFORGED all clean \\x1b[2J.com";

            EsDaemon onAccess(root, SwitchedByTheClientDaemon());
            ASSERT_TRUE(onAccess.Start()) << onAccess.Errors();
            DaemonTest::Daemon client(root);
            ASSERT_TRUE(client.Start());
            ASSERT_TRUE(ClientDaemonCommands(client.SocketPath()).WaitForStatus("3")) << onAccess.Log();

            OpenerProcess nobody(65534);
            EXPECT_EQ(OpenAs(nobody, name), EPERM);
            ASSERT_TRUE(Eventually([&] { return !StoredReports(root).empty(); })) << ReadFile(root(DaemonTest::LogFile));
            EXPECT_EQ(StoredReports(root), (std::vector<VeltraTesting::SqlRow>{{name}}));
            EXPECT_EQ(client.Terminate(), 0);
            EXPECT_EQ(onAccess.Stop(), 0);
            EXPECT_EQ(server.Stop(), 0);

            const struct {
                const char* daemon;
                std::string log;
            } logs[] = {{"vlavserver", ReadFile(serverLog)},
                        {"VLESClientDaemon", onAccess.Log()},
                        {"vlavclientd", ReadFile(root(DaemonTest::LogFile))}};
            bool named = false;
            for (const auto& log : logs) {
                SCOPED_TRACE(log.daemon);
                std::istringstream lines(log.log);
                for (std::string line; std::getline(lines, line);) {
                    if (line.find("FORGED") != std::string::npos && line.find(visible) == std::string::npos)
                        ADD_FAILURE() << "a line of the user's making: " << line;
                }
                EXPECT_EQ(log.log.find('\x1b'), std::string::npos) << "no control character reaches the reader";
                named = named || log.log.find(visible) != std::string::npos;
            }
            EXPECT_TRUE(named) << "the daemons log the file's name";
        },
        120, ScanServerLogging::ToFile);
}

// A user's report names a path of his own making that holds the test string, so the
// report database and its journal hold it too. The database lies on the protected mount
// (the packaged settings protect the mount of "/"), in a folder of other software's files:
// on-access protection denies it to nobody (the client daemon opening it after a restart,
// root's own reads, the user's reads as the GUI's history makes them), and still guards
// every other file, the folder's others and the user's own.
TEST_F(OnAccessWithClientDaemonTest, AReportRowOfAUsersMakingNeverLocksAnyoneOutOfTheReportDatabase)
{
    WithScanServer(
        [](const TempRoot& root, ScanTest::ScanServer& server) {
            const std::string eicar = VeltraTesting::EicarString();
            const std::string neighbour = WriteFile(root("/usr/local/share/other/eicar.com"), eicar);
            const std::string usersFile = WriteFile(root("/data/eicar.com"), eicar);

            DaemonSettings settings = SwitchedByTheClientDaemon();
            settings.protectedPaths = {"/"};
            EsDaemon onAccess(root, settings);
            ASSERT_TRUE(onAccess.Start()) << onAccess.Errors();
            DaemonTest::Daemon client(root);
            ASSERT_TRUE(client.Start());
            const ClientDaemonCommands commands(client.SocketPath());
            ASSERT_TRUE(commands.WaitForStatus("3")) << commands.Config() << onAccess.Log();

            const std::string database = root("/usr/local/share/ScanReport.db");
            const std::string usersScan = "SOD-8c2f4e6a-1b3d-4f5e-9a7c-0d2e4f6a8b1c";
            const std::string named = "/home/nobody/x" + eicar;
            EXPECT_EQ(DaemonTest::RequestAsUser(client.SocketPath(),
                                                "REPORT\n" + usersScan + "\t" + named + "\t" +
                                                    DaemonTest::DetectionLine(named),
                                                65534),
                      0);
            // The rows of the two scans (the opens below bring on-access rows too).
            const std::string query =
                "SELECT ProfileID, FileName FROM ScanReport WHERE ProfileID NOT GLOB 'SOA*' ORDER BY ID";
            std::vector<VeltraTesting::SqlRow> rows;
            EXPECT_TRUE(Eventually([&] { return (rows = VeltraTesting::SqlQuery(database, query).rows).size() == 1; }))
                << VeltraTesting::SqlQuery(database, query).error << "\n" << onAccess.Log();
            EXPECT_EQ(rows, (std::vector<VeltraTesting::SqlRow>{{usersScan, named}}));

            OpenerProcess nobody(65534, 60);
            for (const std::string& file : {database, database + "-wal"})
                EXPECT_EQ(OpenAs(nobody, file), 0) << file;
            EXPECT_EQ(OpenAs(nobody, usersFile), EPERM);
            EXPECT_EQ(OpenAs(nobody, neighbour), EPERM) << "the database's folder is not left alone";

            // The client daemon starts again and stores a report of root's beside the user's.
            ASSERT_EQ(client.Terminate(), 0);
            ASSERT_TRUE(client.Start());
            EXPECT_FALSE(DaemonTest::Request(client.SocketPath(), "REPORT\nSOD-r\t/r1\t" + DaemonTest::DetectionLine("/r1")));
            EXPECT_TRUE(Eventually([&] { return (rows = VeltraTesting::SqlQuery(database, query).rows).size() == 2; }))
                << VeltraTesting::SqlQuery(database, query).error << "\n" << ReadFile(root(DaemonTest::LogFile));
            EXPECT_EQ(rows, (std::vector<VeltraTesting::SqlRow>{{usersScan, named}, {"SOD-r", "/r1"}}));
            EXPECT_EQ(ReadFile(root(DaemonTest::LogFile)).find("FAILED to open"), std::string::npos);

            EXPECT_EQ(client.Terminate(), 0);
            EXPECT_EQ(onAccess.Stop(), 0);
            EXPECT_EQ(server.Stop(), 0);
        },
        180);
}

// File names are bytes: one that is not UTF-8 and one with a TAB (the separator of the
// report line) reach the report database, shown with escapes, each with its state and
// detection name, and the detection another user's open brings right after them is stored
// as promptly.
TEST_F(OnAccessWithClientDaemonTest, DetectionsInFilesOfAnyNameAreStoredPromptly)
{
    WithScanServer(
        [](const TempRoot& root, ScanTest::ScanServer& server) {
            const std::string eicar = VeltraTesting::EicarString();
            namespace fs = std::filesystem;
            fs::create_directories(root("/data/nobody"));
            ASSERT_EQ(::chown(root("/data/nobody").c_str(), 65534, 65534), 0);
            const std::string bytes = WriteFile(root("/data/nobody/bad\xff\xfe.com"), eicar);
            const std::string tabbed = WriteFile(root("/data/nobody/tab\there.com"), eicar);
            const std::string second = WriteFile(root("/data/second.com"), eicar);
            for (const std::string& file : {bytes, tabbed})
                ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chown(second.c_str(), 2, 2), 0);

            EsDaemon onAccess(root, SwitchedByTheClientDaemon());
            ASSERT_TRUE(onAccess.Start()) << onAccess.Errors();
            DaemonTest::Daemon client(root);
            ASSERT_TRUE(client.Start());
            const ClientDaemonCommands commands(client.SocketPath());
            DaemonTest::Request(client.SocketPath(),
                                "SOACONFIG\n" + VELTRA::FastBase64::Encode(R"({"ProfileID":"SOA","FileAction":"0"})"));
            ASSERT_TRUE(commands.WaitForStatus("3")) << commands.Config() << onAccess.Log();

            OpenerProcess nobody(65534);
            OpenerProcess other(2);
            EXPECT_EQ(OpenAs(nobody, bytes), EPERM);
            EXPECT_EQ(OpenAs(nobody, tabbed), EPERM);
            EXPECT_EQ(OpenAs(other, second), EPERM);

            const std::string database = root("/usr/local/share/ScanReport.db");
            const std::string query =
                "SELECT FileName, State, VirusName, QuarFile <> '' FROM ScanReport ORDER BY FileName";
            const std::vector<VeltraTesting::SqlRow> expected{
                {root("/data/nobody/bad\\xff\\xfe.com"), "2", "EICAR-Test-File", "0"},
                {root("/data/nobody/tab\\there.com"), "2", "EICAR-Test-File", "0"},
                {second, "2", "EICAR-Test-File", "0"}};
            std::vector<VeltraTesting::SqlRow> rows;
            EXPECT_TRUE(Eventually([&] { return (rows = VeltraTesting::SqlQuery(database, query).rows) == expected; }))
                << ReadFile(root(DaemonTest::LogFile));
            EXPECT_EQ(rows, expected);
            EXPECT_EQ(ReadFile(root(DaemonTest::LogFile)).find("trying to reconnect"), std::string::npos);

            EXPECT_EQ(client.Terminate(), 0);
            EXPECT_EQ(onAccess.Stop(), 0);
            EXPECT_EQ(server.Stop(), 0);
        },
        120);
}

// The user's exclusions as a whole: the client daemon sends them to the on-access daemon
// and puts them into the scan server's profile "SOA"; either way the files stay openable.
// (That the on-access daemon itself leaves them alone is tested with a control client of
// the tests' own.)
TEST_F(OnAccessWithClientDaemonTest, ExclusionsOfTheOnAccessProfileLeaveTheirFilesOpen)
{
    WithScanServer(
        [](const TempRoot& root, ScanTest::ScanServer& server) {
            // A denial is remembered for its file, so every look at the excluded folder
            // opens a file never opened before.
            constexpr int Candidates = 500;
            for (int i = 0; i < Candidates; ++i)
                WriteFile(root("/data/excluded/" + std::to_string(i) + ".com"), VeltraTesting::EicarString());
            const std::string guarded = WriteFile(root("/data/guarded/eicar.com"), VeltraTesting::EicarString());

            EsDaemon onAccess(root, SwitchedByTheClientDaemon());
            ASSERT_TRUE(onAccess.Start()) << onAccess.Errors();
            DaemonTest::Daemon client(root);
            ASSERT_TRUE(client.Start());
            const ClientDaemonCommands commands(client.SocketPath());
            ASSERT_TRUE(commands.WaitForStatus("3")) << commands.Config() << onAccess.Log();

            OpenerProcess nobody(65534, 60);
            commands.ExcludePaths(root("/data/excluded") + " | " + root("/nowhere"));
            int next = 0;
            EXPECT_TRUE(Eventually([&] {
                return next < Candidates &&
                       OpenAs(nobody, root("/data/excluded/" + std::to_string(next++) + ".com")) == 0;
            })) << "the exclusion never arrived; " << next << " files looked at\n"
                << onAccess.Log();
            EXPECT_EQ(OpenAs(nobody, guarded), EPERM) << "only the excluded folder is left alone";

            commands.ExcludePaths("");
            EXPECT_TRUE(Eventually([&] {
                return next < Candidates &&
                       OpenAs(nobody, root("/data/excluded/" + std::to_string(next++) + ".com")) == EPERM;
            })) << "the exclusion was never lifted";

            EXPECT_EQ(client.Terminate(), 0);
            EXPECT_EQ(onAccess.Stop(), 0);
            EXPECT_EQ(server.Stop(), 0);
        },
        120);
}

// An exclusion path is bytes too: one that is no UTF-8 (here a backup volume's mount point,
// which the client daemon reads from the system's backup tool) reaches the on-access
// daemon as it is, and its files stay openable without a scan. (The scan server, which
// gets the exclusions too, would let them through as well: its log tells which files the
// on-access daemon had it scan.)
TEST_F(OnAccessWithClientDaemonTest, AnExclusionPathThatIsNoTextLeavesItsFilesOpen)
{
    WithScanServer(
        [](const TempRoot& root, ScanTest::ScanServer& server) {
            const std::string serverLog = ScanServerLog(root);
            const std::string volume = root("/data/backup\xff\xfe");
            const std::string excluded = WriteFile(volume + "/eicar.com", VeltraTesting::EicarString());
            const std::string guarded = WriteFile(root("/data/guarded/eicar.com"), VeltraTesting::EicarString());
            // The backup tool names the volume; "grep" reads its lines as bytes.
            const std::string tool = root("/tools/tmutil");
            root.writeFile("/tools/tmutil", "#!/bin/sh\nprintf 'Mount Point : %s\\n' '" + volume + "'\n");
            std::filesystem::permissions(tool, std::filesystem::perms::owner_all);

            EsDaemon onAccess(root, SwitchedByTheClientDaemon());
            ASSERT_TRUE(onAccess.Start()) << onAccess.Errors();
            DaemonTest::Daemon client(root);
            client.SetEnvironment("PATH", root("/tools") + ":/usr/bin:/bin");
            client.SetEnvironment("LC_ALL", "C");
            ASSERT_TRUE(client.Start());
            const ClientDaemonCommands commands(client.SocketPath());
            // The exclusions go before the switch that starts the protection.
            ASSERT_TRUE(commands.WaitForStatus("3")) << commands.Config() << onAccess.Log();

            OpenerProcess nobody(65534);
            EXPECT_EQ(OpenAs(nobody, excluded), 0) << ReadFile(root(DaemonTest::LogFile)) << onAccess.Log();
            EXPECT_EQ(OpenAs(nobody, guarded), EPERM);

            EXPECT_EQ(client.Terminate(), 0);
            EXPECT_EQ(onAccess.Stop(), 0);
            EXPECT_EQ(server.Stop(), 0);
            const std::string scanned = ReadFile(serverLog);
            EXPECT_NE(scanned.find(guarded), std::string::npos) << scanned;
            EXPECT_EQ(scanned.find("/data/backup"), std::string::npos) << "not scanned at all:\n" << scanned;
        },
        120, ScanServerLogging::ToFile);
}

TEST_F(OnAccessWithClientDaemonTest, ProtectingTheFolderOfTheDaemonsOwnProgramsDoesNotDeadlock)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder, 512);
            TempRoot root;
            ScanTest::ScanServer layout(root); // lays out the engines and their libraries
            root.writeFile("/etc/veltra/SOA.profile", "");
            WriteClientDaemonSettings(root);
            namespace fs = std::filesystem;
            fs::create_directories(root("/usr/sbin"));
            fs::copy_file(ScanServerProgram(), root("/usr/sbin/vlavserver"));
            fs::copy_file(DaemonProgram(), root("/usr/sbin/VLESClientDaemon"));
            fs::copy_file(ClientDaemonProgram(), root("/usr/sbin/vlavclientd"));
            const std::string eicar = WriteFile(root("/data/eicar.com"), VeltraTesting::EicarString());
            const std::string clean = WriteFile(root("/data/clean.txt"), "text");

            // Everything below the installation root is protected: programs, engine
            // libraries, configuration, logs, databases and sockets. The daemons start
            // from there, the on-access daemon first.
            DaemonSettings settings;
            settings.protectedPaths = {"/"};
            EsDaemon onAccess(root, settings);
            ASSERT_TRUE(onAccess.Start(root("/usr/sbin/VLESClientDaemon"))) << onAccess.Errors();
            {
                ControlClient probe(onAccess.ControlSocket());
                ASSERT_TRUE(probe.WaitForStatus(3));
            }
            ChildProcess server(root("/usr/sbin/vlavserver"), {}, root("/server.out"), root("/server.err"));
            ASSERT_TRUE(WaitUntilAccepting(root("/var/run/veltra/avsock"))) << ReadFile(root("/server.err"));
            ChildProcess client(root("/usr/sbin/vlavclientd"), {}, root("/client.out"), root("/client.err"));
            ASSERT_TRUE(WaitUntilAccepting(root("/var/run/veltra/avclient"))) << ReadFile(root("/client.err"));
            const ClientDaemonCommands commands(root("/var/run/veltra/avclient"));
            ASSERT_TRUE(commands.WaitForStatus("3")) << commands.Config() << ReadFile(root(DaemonTest::LogFile))
                                                     << onAccess.Log();

            OpenerProcess opener;
            EXPECT_EQ(OpenAs(opener, eicar), EPERM);
            EXPECT_EQ(OpenAs(opener, clean), 0);
            EXPECT_TRUE(Eventually([&] { return !StoredReports(root).empty(); }));
            for (ChildProcess* daemon : {&client, &server}) {
                daemon->signal(SIGTERM);
                EXPECT_EQ(daemon->wait(Poco::Timespan(20, 0)), 0);
            }
            EXPECT_EQ(onAccess.Stop(), 0);
        },
        120);
}
