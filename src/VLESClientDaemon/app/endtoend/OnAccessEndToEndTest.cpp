/*
 * Runs the on-access daemon as a real process and checks what other processes get when they open
 * files under the protected folder. A test prepares a root, starts a scan server where verdicts
 * matter, then the daemon, and connects a ControlClient whose status tells when protection is on
 * (3) or off (2). Opens then go through an OpenerProcess, because the test process holds the
 * control connection and counts as the client daemon. An open yields 0 or an errno such as EPERM,
 * while detections arrive as reports on the control connection. Files are mostly written before
 * the daemon starts, so that their closing is not scanned.
 */
#include "vlesclientdtest/OnAccess.h"

#include "ServerProcess.h"

#include "testing/PrivateTmpfs.h"
#include "testing/TempRoot.h"
#include "vlavscantest/ScanServer.h"

#include "ParallelScanServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

using namespace OnAccessTest;
using VeltraTesting::OpenerProcess;
using VeltraTesting::TempRoot;

namespace {

// The same id that the setpriv call below uses. It differs from root's 0, so a report's userId
// shows whose open was detected.
constexpr uid_t Nobody = 65534;

class OnAccessEndToEndTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp also keeps the test body from running, so the tests of this fixture need
    // no check of their own. An empty reason means that on-access can run here.
    void SetUp() override
    {
        const std::string reason = WhyOnAccessCannotRun();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
};

// The scan server of this build with its on-access profile, on the installation root.
std::unique_ptr<ScanTest::ScanServer> StartScanServer(const TempRoot& root)
{
    // The caller has to keep the returned pointer for as long as the daemon needs verdicts, since
    // the server object ends with it.
    auto server = std::make_unique<ScanTest::ScanServer>(root);
    root.writeFile("/etc/veltra/SOA.profile", "");
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns one. After a failure the caller still gets the server object.
    EXPECT_TRUE(server->Start()) << server->Errors();
    return server;
}

// A raw connection as `uid` from a child process: 0 refused at connect, 1 connected and
// closed by the daemon without a byte, 2 connected and got something.
int ConnectAs(const std::string& path, uid_t uid)
{
    // Pending stdio output is written before the fork, so the child does not inherit a copy of it
    // in its buffers.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // The child leaves through _exit on each path, so it never runs the test's destructors or goes
    // on with the remaining tests. The alarm ends a child that hangs in connect or read.
    if (child == 0) {
        ::alarm(10);
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group ids. Setting the real, effective and saved ids together leaves no way back to
        // root. Exit code 9 keeps a failure here apart from the results 0 to 2.
        if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(9);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and the last byte of sun_path is left alone, so the path stays
        // terminated whatever its length.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(0);
        // Only an end of file gives 1. A byte received gives 2, and so does a read that fails,
        // because read then returns -1.
        char byte;
        ::_exit(::read(fd, &byte, 1) == 0 ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, such as its alarm after 10 seconds, has no exit code and gives
    // -1, which matches none of the expected results.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// A plain TEST without the fixture: the daemon is refused before it protects anything, so this
// needs root for setpriv but not a system on which on-access can run.
TEST(OnAccessDaemonStart, AStartAsAnotherUserEndsWithExitCode1AndStartsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start the daemon as another user";
    TempRoot root;
    // Opens the root folder to user 65534, so that the folder's mode is not what makes the start
    // fail.
    std::filesystem::permissions(root.path(), std::filesystem::perms::all);
    std::string out;
    std::string err;
    // setpriv replaces itself with the daemon after dropping the ids, so the status is the
    // daemon's own exit code.
    const int status = RunProgram("/usr/bin/setpriv",
                                  {"--reuid=65534", "--regid=65534", "--clear-groups", DaemonProgram()},
                                  root.path(), out, err);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("Daemon has to be run as root."), std::string::npos) << err;
    // No socket file shows that the daemon gave up before it began to listen.
    EXPECT_FALSE(std::filesystem::exists(root("/var/run/veltra/vlesclientsock")));
}

TEST_F(OnAccessEndToEndTest, AStartThatFailsEndsWithExitCode70)
{
    VeltraTesting::RunInPrivateTmpfs([](const std::string& folder) {
        InstallRootOnTmpfs(folder);
        TempRoot root;
        DaemonSettings settings;
        // The setting takes a number, so the word "many" makes the start fail. The same word is
        // looked for in the error output below, which shows that the message names the bad value.
        settings.extraLines = "AVScan.AuthenticationTask.MaxThreadCount = many\n";
        EsDaemon daemon(root, settings);
        EXPECT_FALSE(daemon.Start());
        // Stop also serves a daemon that never came up: it hands back the exit code of the process
        // that has already ended.
        EXPECT_EQ(daemon.Stop(), 70);
        EXPECT_NE(daemon.Errors().find("many"), std::string::npos) << daemon.Errors();
        EXPECT_FALSE(std::filesystem::exists(daemon.ControlSocket()));
    });
}

// The Linux layout has no "Config" folder beside /usr/sbin: the application file (the
// logging settings) is looked for with the other settings, below the root, and wins over
// esclientd.ini. Only a file that is really missing is reported.
TEST_F(OnAccessEndToEndTest, TheApplicationFileIsReadFromTheSettingsFolder)
{
    VeltraTesting::RunInPrivateTmpfs([](const std::string& folder) {
        InstallRootOnTmpfs(folder);
        TempRoot root;
        DaemonSettings settings;
        // Only the reading of the settings is looked at, so protection stays off and no scan
        // server is needed.
        settings.userEnabled = false;
        const std::string applicationFile = root("/etc/veltra/Veltra RTP Service.ini");
        const std::string missing = "Could not load configuration file \"" + applicationFile + "\" - exception thrown: ";
        {
            // The first daemon lives in a block of its own, so it is gone before a second one
            // starts on the same root.
            EsDaemon daemon(root, settings);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            EXPECT_EQ(daemon.Stop(), 0);
            EXPECT_NE(daemon.Errors().find(missing), std::string::npos) << daemon.Errors();
            EXPECT_FALSE(daemon.Log().empty()) << "esclientd.ini's logging applies";
        }
        // Removes what the first run logged. Otherwise the last check, that this file does not
        // exist, would find the old log and say nothing about the second run.
        std::filesystem::remove(root(settings.logFile));
        root.writeFile("/etc/veltra/Veltra RTP Service.ini",
                       "logging.channels.file.path = " + root("/var/log/veltra/VLESClientDaemon.log") + "\n");
        EsDaemon daemon(root, settings);
        ASSERT_TRUE(daemon.Start()) << daemon.Errors();
        EXPECT_EQ(daemon.Stop(), 0);
        // The search is for the start of the message without a path, so a complaint about any
        // configuration file would fail the test.
        EXPECT_EQ(daemon.Errors().find("Could not load configuration file"), std::string::npos) << daemon.Errors();
        EXPECT_FALSE(ReadFile(root("/var/log/veltra/VLESClientDaemon.log")).empty());
        EXPECT_FALSE(std::filesystem::exists(root(settings.logFile)));
    });
}

TEST_F(OnAccessEndToEndTest, InfectedFilesAreDeniedAndReportedAndCleanOnesOpen)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            TempRoot root;
            auto server = StartScanServer(root);
            // All three files exist before the daemon starts, so the first report can only come
            // from an open and not from the close after writing.
            const std::string eicar = WriteFile(root("/data/eicar.com"), VeltraTesting::EicarString());
            const std::string clean = WriteFile(root("/data/clean.txt"), "just text");
            const std::string outside = WriteFile(root("/outside/eicar.com"), VeltraTesting::EicarString());
            DaemonSettings settings;
            settings.logFile = "/data/log/vlesclientd.log"; // its own writes are under protection
            EsDaemon daemon(root, settings);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            ControlClient client(daemon.ControlSocket());
            // Opens made before status 3 could pass simply because protection is not on yet.
            ASSERT_TRUE(client.WaitForStatus(3)) << daemon.Log();

            OpenerProcess nobody(Nobody);
            EXPECT_EQ(OpenAs(nobody, eicar), EPERM);
            EXPECT_EQ(OpenAs(nobody, clean), 0);
            EXPECT_EQ(OpenAs(nobody, clean), 0) << "the remembered answer";
            EXPECT_EQ(OpenAs(nobody, outside), 0) << "only the protected folder is scanned";
            ASSERT_TRUE(client.WaitForReports(1));
            EXPECT_EQ(client.reports[0].fileName, eicar);
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(client.reports[0].response.rfind("INFECTED\t", 0), 0u) << client.reports[0].response;
            EXPECT_EQ(client.reports[0].userId, Nobody);

            // Written and closed: detected at the close, and denied at the next open. (Not by
            // the test process: holding the control connection, it is the client daemon.)
            const std::string written = WriteFileInChild(root("/data/written.com"), VeltraTesting::EicarString());
            // The report is awaited before anyone opens the file. The other way round, it could
            // stem from that open and would not prove the detection at the close.
            ASSERT_TRUE(client.WaitForReports(2));
            EXPECT_EQ(client.reports[1].fileName, written);
            EXPECT_EQ(client.reports[1].userId, 0u);
            EXPECT_EQ(OpenAs(nobody, written), EPERM);

            // Clean when written, closed and opened; then overwritten in place, to the same
            // size, with a detection: no verdict of the clean content is used again.
            const std::string detection = VeltraTesting::EicarString();
            // Filled with as many 'x' as the detection has bytes, so the later overwrite leaves
            // the size unchanged and a comparison of sizes could not notice it.
            const std::string rewritten = WriteFile(root("/data/rewritten.com"), std::string(detection.size(), 'x'));
            EXPECT_EQ(OpenAs(nobody, rewritten), 0);
            // Opened without O_TRUNC and written at offset 0: the file stays the same inode with
            // the same length, and only its content changes.
            const int fd = ::open(rewritten.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, detection.data(), detection.size(), 0), static_cast<ssize_t>(detection.size()));
            ::close(fd);
            EXPECT_EQ(OpenAs(nobody, rewritten), EPERM);

            EXPECT_EQ(daemon.Stop(), 0);
            EXPECT_TRUE(client.WaitForShutdown());
            EXPECT_NE(daemon.Log().find("Real Time Protection is now enabled."), std::string::npos);
            EXPECT_EQ(daemon.Log().find("not answered within"), std::string::npos) << daemon.Log();
        },
        90);
}

// The kernel writes a program's name as the first line of its status file ("Name:"), before
// its ids, and the program chooses its name: one that reads "Uid: 1000 1000" must not make
// the user's detection user 1000's (whose tray would hear of it).
TEST_F(OnAccessEndToEndTest, AProgramsNameNeverStandsForItsUsersId)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            TempRoot root;
            auto server = StartScanServer(root);
            const std::string eicar = WriteFile(root("/data/eicar.com"), VeltraTesting::EicarString());
            EsDaemon daemon(root);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            ControlClient client(daemon.ControlSocket());
            ASSERT_TRUE(client.WaitForStatus(3)) << daemon.Log();

            OpenerProcess nobody(Nobody);
            nobody.Name("Uid: 1000 1000");
            // The rename has to be confirmed before the open, or the daemon might still see the
            // old name. No answer within 10 seconds becomes -1 and fails the test.
            ASSERT_EQ(nobody.Result(10s).value_or(-1), 0);
            EXPECT_EQ(OpenAs(nobody, eicar), EPERM);
            ASSERT_TRUE(client.WaitForReports(1));
            EXPECT_EQ(client.reports[0].fileName, eicar);
            // Reading the id from the name line would give 1000 here instead of 65534.
            EXPECT_EQ(client.reports[0].userId, Nobody);
            EXPECT_EQ(daemon.Stop(), 0);
        },
        90);
}

TEST_F(OnAccessEndToEndTest, TheUsersSwitchStopsAndRestartsTheBlocking)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            TempRoot root;
            auto server = StartScanServer(root);
            const std::string eicar = WriteFile(root("/data/eicar.com"), VeltraTesting::EicarString());
            DaemonSettings settings;
            // Starting switched off makes 2 the first status to wait for, and lets the infected
            // file be opened once before blocking begins.
            settings.userEnabled = false;
            EsDaemon daemon(root, settings);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            ControlClient client(daemon.ControlSocket());
            ASSERT_TRUE(client.WaitForStatus(2)) << client.statuses.size() << daemon.Log();
            OpenerProcess opener;
            EXPECT_EQ(OpenAs(opener, eicar), 0) << "switched off";
            ASSERT_TRUE(client.SendEnabled(true));
            ASSERT_TRUE(client.WaitForStatus(3)) << daemon.Log();
            // The same file was just opened with success, so this also shows that an answer given
            // while switched off is not remembered once protection is on. The second round below
            // checks it again.
            EXPECT_EQ(OpenAs(opener, eicar), EPERM);
            ASSERT_TRUE(client.SendEnabled(false));
            ASSERT_TRUE(client.WaitForStatus(2));
            EXPECT_EQ(OpenAs(opener, eicar), 0);
            ASSERT_TRUE(client.SendEnabled(true));
            ASSERT_TRUE(client.WaitForStatus(3));
            EXPECT_EQ(OpenAs(opener, eicar), EPERM);
            EXPECT_EQ(daemon.Stop(), 0);
        },
        90);
}

TEST_F(OnAccessEndToEndTest, ACacheClearForgetsRememberedAnswersAndExclusionsApplyAtOnce)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            TempRoot root;
            // Atomic because the handler reads it on the scan server's side while the test changes
            // it. It is declared before the server, which holds a reference to it, and so outlives
            // it.
            std::atomic<bool> infected{false};
            AVScanTest::ParallelScanServer scanServer(root("/var/run/veltra/avsock"), [&](const std::string& request) {
                // This request must be answered first: "coreinfo" has 8 characters, and substr(9)
                // on it would throw std::out_of_range.
                if (request == "coreinfo")
                    return AVScanTest::Frame("Version 1");
                return AVScanTest::Frame(infected ? "INFECTED\t" + request.substr(9) : "OK\t" + request.substr(9));
            });
            const std::string document = WriteFile(root("/data/document.txt"), "unchanged");
            const std::string excluded = WriteFile(root("/data/excluded/file.txt"), "unchanged");
            EsDaemon daemon(root);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            ControlClient client(daemon.ControlSocket());
            ASSERT_TRUE(client.WaitForStatus(3));
            OpenerProcess opener;
            EXPECT_EQ(OpenAs(opener, document), 0);
            // The verdict changes for unchanged content (as after new signatures).
            infected = true;
            // Counted after the verdict has changed. An equal count after the next open proves
            // that the old answer came without a new scan.
            const size_t scans = scanServer.Requests().size();
            EXPECT_EQ(OpenAs(opener, document), 0) << "answered from the platform's cache";
            EXPECT_EQ(scanServer.Requests().size(), scans);

            ASSERT_TRUE(client.SendClearCache());
            // The clear travels through the daemon's queue: wait for it by the clock, since a
            // remembered open answers in microseconds and a count of tries can run out first.
            const auto until = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(20); };
            int result = 0;
            // Ends at the first refusal or after 20 seconds. With 5 milliseconds between tries,
            // that is at most about 4000 opens.
            for (const auto deadline = until(); result == 0 && std::chrono::steady_clock::now() < deadline;) {
                result = OpenAs(opener, document);
                if (result == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(result, EPERM) << "the cache clear did not reach the platform";

            ASSERT_TRUE(client.SendExcludePaths({root("/data/excluded")}));
            // Works the other way round: result still holds the EPERM of the loop above, and the
            // first successful open ends the wait.
            for (const auto deadline = until(); result != 0 && std::chrono::steady_clock::now() < deadline;) {
                result = OpenAs(opener, excluded);
                if (result != 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(result, 0) << "the exclusion did not apply";
            // The exclusion covers its own folder only, so the document outside it stays refused.
            EXPECT_EQ(OpenAs(opener, document), EPERM);
            EXPECT_EQ(daemon.Stop(), 0);
        },
        90);
}

TEST_F(OnAccessEndToEndTest, OnlyRootReachesTheControlSocket)
{
    VeltraTesting::RunInPrivateTmpfs([](const std::string& folder) {
        InstallRootOnTmpfs(folder);
        TempRoot root;
        // Lets user 65534 into the root folder, so that the socket's mode is what is tested and
        // not the folder's.
        std::filesystem::permissions(root.path(), std::filesystem::perms::all);
        DaemonSettings settings;
        settings.userEnabled = false;
        EsDaemon daemon(root, settings);
        ASSERT_TRUE(daemon.Start()) << daemon.Errors();
        ControlClient client(daemon.ControlSocket());
        ASSERT_TRUE(client.WaitForStatus(2));
        struct stat info {};
        ASSERT_EQ(::stat(daemon.ControlSocket().c_str(), &info), 0);
        // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
        // sticky bits.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        // Connecting to a Unix socket needs write permission on its file, which 0600 gives to the
        // owner alone, so connect itself fails.
        EXPECT_EQ(ConnectAs(daemon.ControlSocket(), Nobody), 0) << "the mode keeps others out";
        // Even where the mode slipped, the peer check turns another user away.
        ::chmod(daemon.ControlSocket().c_str(), 0666);
        // Now connect succeeds, and 1 means that the daemon closed the connection without sending
        // anything. A status sent to this user would give 2.
        EXPECT_EQ(ConnectAs(daemon.ControlSocket(), Nobody), 1);
        EXPECT_EQ(daemon.Stop(), 0);
        EXPECT_NE(daemon.Log().find("only root may connect"), std::string::npos) << daemon.Log();
    });
}

TEST_F(OnAccessEndToEndTest, SigtermAnswersEveryHeldOpenAndEndsWithExitCode0)
{
    VeltraTesting::RunInPrivateTmpfs(
        [](const std::string& folder) {
            InstallRootOnTmpfs(folder);
            TempRoot root;
            // Declared before the server, whose handler refers to it, so it is still there while a
            // handler waits on it.
            AVScanTest::Gate gate;
            AVScanTest::ParallelScanServer scanServer(root("/var/run/veltra/avsock"), [&](const std::string& request) {
                // Answered without the gate, so that only scans are held.
                if (request == "coreinfo")
                    return AVScanTest::Frame("Version 1");
                gate.Wait(); // scans never end by themselves
                return AVScanTest::Frame("OK");
            });
            std::vector<std::string> files;
            for (int i = 0; i < 3; ++i)
                files.push_back(WriteFile(root("/data/file" + std::to_string(i)), "text"));
            DaemonSettings settings;
            // Ten minutes is far more than the 90 seconds given to the whole test, so no open can
            // be released by its timeout.
            settings.timeoutMilliseconds = 600000; // only the stop may let them through
            // Far beyond the stop's bound: a stop that waited for a held request would show.
            settings.extraLines = "AVScan.RequestSocketTimeoutInSeconds = 600\n";
            EsDaemon daemon(root, settings);
            ASSERT_TRUE(daemon.Start()) << daemon.Errors();
            ControlClient client(daemon.ControlSocket());
            ASSERT_TRUE(client.WaitForStatus(3));
            std::vector<std::unique_ptr<OpenerProcess>> openers;
            for (const auto& file : files) {
                // Each file needs a process of its own, because a held open blocks the process
                // that makes it. Open only starts the attempt, and Result collects it later.
                openers.push_back(std::make_unique<OpenerProcess>());
                openers.back()->Open(file);
            }
            // One "coreinfo" and three scans make four. Waiting for them ensures that all three
            // opens are really held when the stop begins.
            ASSERT_EQ(scanServer.Requests(4).size(), 4u);
            for (auto& opener : openers)
                EXPECT_FALSE(opener->Result(0ms)) << "held";
            daemon.Stop(); // returns once the daemon ended
            // The stop gives up the requests the server holds at once.
            EXPECT_LT(daemon.StopTook(), EsDaemon::StopPatience) << daemon.Log();
            // All three requests are still waiting at the gate, so the daemon ended without
            // getting an answer to them.
            EXPECT_EQ(scanServer.Serving(), static_cast<int>(files.size())) << "the server still held them";
            // The expected result is 0 and not EPERM: a stop lets held opens through, even though
            // no verdict came.
            for (auto& opener : openers)
                EXPECT_EQ(opener->Result(5s).value_or(-1), 0);
            // Releases the handlers that still wait. It comes after the checks above, which need
            // the requests to be held.
            gate.Open();
            // The daemon has already ended, so this second call only fetches its exit code.
            EXPECT_EQ(daemon.Stop(), 0);
            EXPECT_TRUE(client.WaitForShutdown());
        },
        90);
}
