// The runner of program updates and of the uninstallation: what it launches and how, the
// check of the downloaded install script, and the status it records and has announced.
#include "vlb2bclientdtest/StandIns.h"

#include "vlb2bclientd/B2BHost.h"
#include "vlb2bclientd/B2BIds.h"
#include "vlb2bclientd/ChecksumCheck.h"
#include "vlb2bclientd/ProgramUpdate.h"
#include "vlb2bclientd/SettingsManager.h"
#include "vlb2bclientdtest/FakeConnectionModule.h"

#include "testing/LogCapture.h"
#include "testing/RepositoryScenario.h"
#include "testing/TempRoot.h"
#include "testing/TestHttpsServer.h"
#include "vlavclientintf/PackageIdentity.h"
#include "vlavclientintf/RepeatedSetting.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <csignal>
#include <thread>

#include <sys/stat.h>

using namespace B2B;
using namespace AgentTest::StandIns;
using FakeConnection = AgentTest::FakeConnectionModule;
using Layout = Veltra::ProgramInfo::Layout;
using VeltraTesting::LogCapture;
using VeltraTesting::RepositoryScenario;
using VeltraTesting::TestHttpsServer;

namespace {

// Runs ProgramUpdate against a temporary installation root, a local server that offers the install
// script, and small recording programs in place of systemd-run, pgrep and the uninstallers. A
// recording program, like this script, appends its arguments as one line to a ".calls" file beside
// itself, which Calls() reads back. Programs run beside the test, so a test waits with
// waitForCalls() or WaitForWatcher() before it looks at their traces. Status and time stamp are
// read from the settings, and announcements from FakeConnection::lastReason, which is static and
// therefore set back to -1 before it is checked again.
constexpr const char* Script = "#!/bin/sh\necho \"$*\" >> \"$0.calls\"\n";
constexpr const char* OfferedVersion = "15.5.9999";

TEST(ChecksumCheck, ComparesTheHexDigestInEitherCase)
{
    VeltraTesting::TempDir dir;
    const std::string file = dir / "f";
    // The temporary stream is closed at the end of this statement, so the three bytes are in the
    // file before it is hashed.
    std::ofstream(file) << "abc";
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = abc;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An empty expected digest must fail like a wrong one; it does not mean that there is nothing
    // to check. The shortened digest, 63 of 64 characters, shows that a partial match is not
    // enough.
    const struct {
        std::string file, expected;
        bool result;
    } cases[] = {
        {file, abc, true},
        {file, upper, true},
        {file, abc.substr(1), false},
        {file, "", false},
        {dir / "missing", abc, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VELTRA::ChecksumCheck::VerifySha256(c.file, c.expected), c.result) << c.file << " " << c.expected;
    EXPECT_TRUE(VELTRA::ChecksumCheck::VerifySha256Content("abc", upper));
}

class ProgramUpdateTest : public ::testing::Test {
protected:
    // Sets up the case in which an update goes through: connected, repository version known,
    // another version on offer, the digest of exactly the script the server hands out, and no
    // installation running. The tests change single parts of it.
    ProgramUpdateTest()
    {
        host.InitModules();
        FakeConnection::lastReason = -1;
        // The two addresses have different uses: MainHQS is handed to the install script after
        // "-s", while Repo is where the script is downloaded from, hence the port of the local
        // server.
        root.writeFile("/etc/veltra/hqs.cfg",
                       "MainHQS = 127.0.0.1:4431\nRepo = 127.0.0.1:" + std::to_string(plain.port()) + "\n");
        repository.setFile(std::string("15.5.2/repo_install.sh"), Script);
        group(GroupId::CSTA)->setBool("HQSConnected", true);
        group(GroupId::SSCF)->setString("RepoVersion", "15.5.2");
        group(GroupId::SSCF)->setString("ScriptCheckSum", VELTRA::ChecksumCheck::Sha256Hex(Script));
        auto list = std::dynamic_pointer_cast<VELTRA::RepeatedSetting>(group(GroupId::MMVS));
        list->setRepeatedString("Name", 0, "VELTRA-ZizadedudSolutions");
        list->setRepeatedString("Version", 0, OfferedVersion);
        WriteRecorder(standIns + "/pgrep");
        // pgrep exits with 1 when no process matches, so by default no installation is found
        // running.
        SetExitCode(standIns + "/pgrep", 1);
    }
    // Runs before any member is destroyed, so a program just launched gets up to five seconds to
    // end while its files below the temporary root still exist.
    ~ProgramUpdateTest() override
    {
        if (runner)
            runner->WaitForWatcher(std::chrono::seconds(5));
    }

    std::shared_ptr<VELTRA::ISettings> group(unsigned int id) { return settings->Setting(id); }
    // -1 stands for a status that was never recorded, which a test can tell apart from the
    // recorded ones.
    int status() { return static_cast<int>(group(GroupId::CPUS)->getEnum("Status", -1)); }
    std::string stamp() { return group(GroupId::CPUS)->getString("LastSuccessfulUpdateTimeStamp", ""); }
    // The new runner is built before the assignment destroys the previous one, and a reference
    // from an earlier call is invalid afterwards. The short poll interval lets the end of a
    // program be noticed within milliseconds.
    ProgramUpdate& make(Layout layout = Layout::Linux)
    {
        ProgramUpdate::Options options;
        options.layout = layout;
        options.pollInterval = std::chrono::milliseconds(10);
        runner = std::make_unique<ProgramUpdate>(&host, options);
        return *runner;
    }
    // Tests that leave this out expect the script to be started directly instead of through
    // systemd-run.
    void withSystemd() { WriteRecorder(standIns + "/systemd-run"); }
    std::string installScript() const { return root("/usr/sbin/repo_install.sh"); }
    std::string uninstallScript() const { return root("/usr/sbin/veltra_uninstall.sh"); }
    // Polls every 5 ms for up to ten seconds and counts once more after the loop, so a call
    // recorded just at the deadline still counts.
    bool waitForCalls(const std::string& path, std::size_t count = 1)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Calls(path).size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Calls(path).size() >= count;
    }

    // The order matters: standIns is computed from root, path from standIns, and repository is
    // built on plain.
    VeltraTesting::TempRoot root;
    const std::string standIns = root("/standins");
    SearchPath path{standIns};
    std::shared_ptr<SettingsManager> settings = std::make_shared<SettingsManager>();
    B2BHost host{{&module_factory<FakeConnection>}, settings};
    TestHttpsServer plain{TestHttpsServer::Plain{}};
    RepositoryScenario repository{plain};
    LogCapture log{
        std::vector<std::string>{"ProgramUpdate", "ChecksumCheck", "ProgramUpdateAvailability", "HqsConnectHelper"}};
    // Declared last and so destroyed first, while the host, the settings and the log are still
    // there.
    std::unique_ptr<ProgramUpdate> runner;
};

TEST_F(ProgramUpdateTest, UpdateRunsTheVerifiedScriptInATransientUnitAndSaysUpdating)
{
    withSystemd();
    ProgramUpdate& update = make();
    ASSERT_TRUE(update.Update(true)) << ::testing::PrintToString(log.texts());
    // Update() returns once the program is launched, possibly before it has written its line.
    ASSERT_TRUE(waitForCalls(standIns + "/systemd-run")) << ::testing::PrintToString(log.texts());
    // The options before the script's path belong to systemd-run, those after it to the script
    // itself.
    EXPECT_EQ(Calls(standIns + "/systemd-run"),
              std::vector<std::string>{"--collect --unit=update-veltra --slice=update-veltra " + installScript() +
                                       " -l -u -s 127.0.0.1:4431"});
    EXPECT_EQ(update.Program(), standIns + "/systemd-run");
    EXPECT_EQ(root.readFile("/usr/sbin/repo_install.sh"), Script);
    struct stat st {};
    ASSERT_EQ(::stat(installScript().c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits, so the test would also notice one of them being
    // set.
    EXPECT_EQ(st.st_mode & 07777, 0775u);
    // Only root's process of exactly that name is a running installation.
    EXPECT_EQ(Calls(standIns + "/pgrep"), std::vector<std::string>{"-u 0 -x repo_install.sh"});
    // Launched is not installed: the status says so until the new version runs.
    EXPECT_EQ(status(), ProgramUpdate::Updating);
    EXPECT_EQ(FakeConnection::lastReason, REASON_SYNC_REQUEST);
    // The file names the version being installed; CheckLaunchedUpdate() later compares it with the
    // running one.
    EXPECT_EQ(root.readFile(ProgramUpdate::PendingFile), std::string(OfferedVersion) + "\n");
    EXPECT_TRUE(log.contains("Successfully launched the update process."));
    EXPECT_EQ(plain.countTo(RepositoryScenario::PathOf("15.5.2/repo_install.sh")), 1u);
}

TEST_F(ProgramUpdateTest, WithoutSystemdTheScriptItselfRuns)
{
    ProgramUpdate& update = make();
    ASSERT_TRUE(update.Update(false)) << ::testing::PrintToString(log.texts());
    ASSERT_TRUE(waitForCalls(installScript()));
    EXPECT_EQ(Calls(installScript()), std::vector<std::string>{"-l -u -s 127.0.0.1:4431"});
    EXPECT_TRUE(log.contains("We are running on a Linux without systemd - which is not guaranteed to work! The "
                             "update may fail.",
                             Poco::Message::PRIO_WARNING));
    // The exit code is read after the watcher has ended, because it is the watcher that collects
    // it.
    ASSERT_TRUE(update.WaitForWatcher(std::chrono::seconds(5)));
    EXPECT_EQ(update.ExternalExitCode(), 0);
}

TEST_F(ProgramUpdateTest, ScriptWhoseDigestDiffersIsNeverWrittenNorRun)
{
    withSystemd();
    // A missing digest is treated like a wrong one: without it the script cannot be verified, so
    // it is not run.
    const struct {
        const char* name;
        std::string checksum;
    } cases[] = {{"other digest", VELTRA::ChecksumCheck::Sha256Hex("other")}, {"no digest", ""}};
    for (const auto& c : cases) {
        group(GroupId::SSCF)->setString("ScriptCheckSum", c.checksum);
        // A file left from earlier must not survive as a fallback; it fails the check as well and
        // is gone afterwards.
        root.writeFile("/usr/sbin/repo_install.sh", "stale");
        ProgramUpdate& update = make();
        EXPECT_FALSE(update.Update(true)) << c.name;
        EXPECT_FALSE(Poco::File(installScript()).exists()) << c.name;
        EXPECT_TRUE(log.contains("repo_install checksum mismatch!!!")) << c.name;
        EXPECT_TRUE(log.contains("repo_install.sh is not available on this machine.", Poco::Message::PRIO_ERROR));
    }
    EXPECT_TRUE(Calls(standIns + "/systemd-run").empty());
    EXPECT_FALSE(Poco::File(root(ProgramUpdate::PendingFile)).exists());
}

TEST_F(ProgramUpdateTest, VerifiedScriptOnDiskIsNotDownloadedAgain)
{
    withSystemd();
    WriteScript(installScript(), Script);
    std::string lower = VELTRA::ChecksumCheck::Sha256Hex(Script);
    // Lower case is forced here so that the match does not depend on the case Sha256Hex() writes.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    group(GroupId::SSCF)->setString("ScriptCheckSum", lower);
    ASSERT_TRUE(make().Update(true));
    EXPECT_TRUE(log.contains("local repo_install file is already uptodated"));
    // Not a single request reached the server, so the digest of the file on disk alone decided.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_TRUE(waitForCalls(standIns + "/systemd-run"));
}

TEST_F(ProgramUpdateTest, EmptyDownloadIsAnAnnouncedError)
{
    repository.setFile("15.5.2/repo_install.sh", "");
    EXPECT_FALSE(make().Update(false));
    EXPECT_EQ(status(), ProgramUpdate::Error);
    EXPECT_EQ(FakeConnection::lastReason, REASON_SYNC_REQUEST);
    EXPECT_TRUE(log.contains("can not fetch repo_install from HQS", Poco::Message::PRIO_ERROR));
}

TEST_F(ProgramUpdateTest, RunningScriptIsNotLaunchedTwice)
{
    withSystemd();
    // Exit code 0 means that pgrep found a process. The request then succeeds with the status
    // Updating, although nothing new is launched.
    SetExitCode(standIns + "/pgrep", 0);
    EXPECT_TRUE(make().Update(true));
    EXPECT_TRUE(log.contains("repo_install is already running. ", Poco::Message::PRIO_WARNING));
    EXPECT_EQ(status(), ProgramUpdate::Updating);
    EXPECT_TRUE(Calls(standIns + "/systemd-run").empty());
}

TEST_F(ProgramUpdateTest, NothingToInstallRecordsTheAnswerAndAnnouncesIt)
{
    // Up to date twice without report: the second changes nothing but is announced.
    group(GroupId::MMVS)->setRepeatedString("Version", 0, VELTRA::PACKAGE_VERSION);
    // Starting from Error makes the first answer a change to Success, which also writes a time
    // stamp.
    group(GroupId::CPUS)->setEnum("Status", ProgramUpdate::Error);
    ProgramUpdate& update = make();
    EXPECT_TRUE(update.Update(false));
    EXPECT_EQ(status(), ProgramUpdate::Success);
    const std::string first = stamp();
    // A marker no clock would produce: if the second, unchanged answer wrote a time stamp, the
    // marker would be gone.
    group(GroupId::CPUS)->setString("LastSuccessfulUpdateTimeStamp", "kept");
    FakeConnection::lastReason = -1;
    EXPECT_TRUE(update.Update(false));
    EXPECT_EQ(stamp(), "kept");
    EXPECT_EQ(FakeConnection::lastReason, REASON_SYNC_REQUEST);
    EXPECT_FALSE(first.empty());

    // Cannot tell, reported: ERROR with a new time stamp even when it was ERROR already.
    group(GroupId::CSTA)->setBool("HQSConnected", false);
    group(GroupId::CPUS)->setEnum("Status", ProgramUpdate::Error);
    // True although the recorded status is Error: the result says that the request was dealt with,
    // not that the version is known.
    EXPECT_TRUE(update.Update(true));
    EXPECT_EQ(status(), ProgramUpdate::Error);
    EXPECT_NE(stamp(), "kept");
}

TEST_F(ProgramUpdateTest, UnparsableServerAddressStartsNothing)
{
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = no such host:x:y\n");
    EXPECT_FALSE(make().Update(true));
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "Cannot parse HQS Address due to"));
    // Still -1: the address is parsed before any status is recorded, so this failure shows in the
    // log and the return value.
    EXPECT_EQ(status(), -1);
}

TEST_F(ProgramUpdateTest, FailedProgramIsLoggedWithItsExitCode)
{
    withSystemd();
    SetExitCode(standIns + "/systemd-run", 3);
    ProgramUpdate& update = make();
    // The launch itself succeeds, so Update() returns true; the exit code 3 comes to light later,
    // through the watcher.
    ASSERT_TRUE(update.Update(true)) << ::testing::PrintToString(log.texts());
    ASSERT_TRUE(update.WaitForWatcher(std::chrono::seconds(5)));
    EXPECT_EQ(update.ExternalExitCode(), 3);
    EXPECT_TRUE(log.contains("Failed to launch update with exit code 3: " + standIns + "/systemd-run",
                             Poco::Message::PRIO_ERROR));
}

TEST_F(ProgramUpdateTest, StopEndsTheWatchingNotTheProgram)
{
    withSystemd();
    // Replaces the recording program. exec keeps the process id, so the number the shell writes is
    // also that of the sleep that follows.
    WriteScript(standIns + "/systemd-run", "#!/bin/sh\necho $$ > \"$0.pid\"\nexec /bin/sleep 30\n");
    ProgramUpdate& update = make();
    ASSERT_TRUE(update.Update(true)) << ::testing::PrintToString(log.texts());
    const std::string pidFile = standIns + "/systemd-run.pid";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string pidText;
    // Waits for text and not just for the file, because the shell creates the file before echo has
    // written into it.
    while (pidText.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (Poco::File(pidFile).exists())
            pidText = root.readFile("/standins/systemd-run.pid");
    }
    ASSERT_FALSE(pidText.empty());
    const pid_t pid = std::stoi(pidText);
    // A second request while the first program is watched launches nothing and claims
    // nothing.
    EXPECT_FALSE(update.Uninstall());
    EXPECT_EQ(status(), ProgramUpdate::Updating);
    update.Stop();
    EXPECT_TRUE(update.WaitForWatcher(std::chrono::seconds(2)));
    // Signal 0 delivers nothing and just tests that the process exists.
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);
}

TEST_F(ProgramUpdateTest, UninstallSaysUninstallingAndRunsTheScript)
{
    struct Case {
        const char* name;
        Layout layout;
        bool systemd;
        std::string program;
        std::string arguments;
    };
    const std::string macScript =
        root("/Applications/Utilities/Veltra Uninstaller.app/Contents/Resources/vluninstall.sh");
    // The three ways to uninstall: the script as a transient unit, the script directly, and the
    // script of the macOS uninstaller app with its extra parameters.
    const std::vector<Case> cases = {
        {"systemd", Layout::Linux, true, standIns + "/systemd-run",
         "--collect --unit=update-veltra --slice=update-veltra " + uninstallScript()},
        {"no systemd", Layout::Linux, false, uninstallScript(), ""},
        {"macOS", Layout::MacOS, false, macScript, "-c av -w files -w quarantine"},
    };
    for (const auto& c : cases) {
        // A capture of its own for each case, so a message of an earlier case cannot satisfy a
        // later check.
        LogCapture caseLog("ProgramUpdate");
        FakeConnection::lastReason = -1;
        // The first case leaves systemd-run behind; the later ones need it gone, as its presence
        // selects the transient unit.
        if (Poco::File(standIns + "/systemd-run").exists())
            Poco::File(standIns + "/systemd-run").remove();
        if (c.systemd)
            withSystemd();
        WriteRecorder(uninstallScript());
        WriteRecorder(macScript);
        ProgramUpdate& update = make(c.layout);
        ASSERT_TRUE(update.Uninstall()) << c.name;
        EXPECT_EQ(status(), ProgramUpdate::Uninstalling) << c.name;
        EXPECT_EQ(FakeConnection::lastReason, REASON_SYNC_REQUEST) << c.name;
        ASSERT_TRUE(waitForCalls(c.program)) << c.name;
        // A call without arguments is recorded as one empty line, so the second case expects a
        // single empty string and not an empty list.
        EXPECT_EQ(Calls(c.program), std::vector<std::string>{c.arguments}) << c.name;
        EXPECT_TRUE(caseLog.containsPart(Poco::Message::PRIO_INFORMATION, "Successfully launched the uninstaller"));
        if (c.layout == Layout::MacOS) {
            EXPECT_TRUE(caseLog.contains("Uninstalling on macOS. Using uninstaller from Utility app with additional "
                                         "parameters."));
        }
        Poco::File(c.program + ".calls").remove();
    }
}

TEST_F(ProgramUpdateTest, MacOSLaunchesTheProgramUpdaterOnce)
{
    // Main server and repository get different hosts to show which one the updater is given: the
    // repository's, without its port.
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = 127.0.0.1:4431\nRepo = 127.0.0.2:8080\n");
    const std::string updater = root("/Library/Application Support/vlupdater.app/Contents/MacOS/vlupdater");
    ProgramUpdate& update = make(Layout::MacOS);
    EXPECT_FALSE(update.Update(true)); // not there yet
    EXPECT_TRUE(log.containsPart(Poco::Message::PRIO_ERROR, "does not exist."));
    WriteRecorder(updater);
    ASSERT_TRUE(update.Update(true)) << ::testing::PrintToString(log.texts());
    ASSERT_TRUE(waitForCalls(updater));
    EXPECT_EQ(Calls(updater), std::vector<std::string>{"--hqs-address=127.0.0.2"});
    // The first program has ended by now, so the second request is not held back merely because
    // the first is still being watched.
    ASSERT_TRUE(update.WaitForWatcher(std::chrono::seconds(5)));
    EXPECT_TRUE(update.Update(true));
    // A launch that must not happen cannot be waited for, so an unwanted second one gets 50 ms to
    // leave its line.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Calls(updater).size(), 1u);
}

TEST_F(ProgramUpdateTest, LaunchedUpdateIsSettledFromTheRunningVersion)
{
    // If the recorded target equals the running version, the update succeeded. Otherwise pgrep
    // decides: while the script runs (exit code 0) the status stays Updating and the file is kept
    // for a later check; once it has ended (1) the update failed and the file is removed.
    const struct {
        const char* name;
        std::string target;
        int pgrep;
        int status;
        bool kept;
    } cases[] = {
        {"installed", VELTRA::PACKAGE_VERSION, 1, ProgramUpdate::Success, false},
        {"script still runs", OfferedVersion, 0, ProgramUpdate::Updating, true},
        {"script ended", OfferedVersion, 1, ProgramUpdate::Error, false},
    };
    for (const auto& c : cases) {
        root.writeFile(ProgramUpdate::PendingFile, c.target + "\n");
        SetExitCode(standIns + "/pgrep", c.pgrep);
        group(GroupId::CPUS)->setEnum("Status", ProgramUpdate::Updating);
        FakeConnection::lastReason = -1;
        // A new runner for each case, so the outcome comes from the file, the settings and pgrep,
        // not from what a runner remembers of its own launch.
        make().CheckLaunchedUpdate(false);
        EXPECT_EQ(status(), c.status) << c.name;
        EXPECT_EQ(Poco::File(root(ProgramUpdate::PendingFile)).exists(), c.kept) << c.name;
        EXPECT_EQ(FakeConnection::lastReason, -1) << c.name;
    }
    // Announced when asked to.
    root.writeFile(ProgramUpdate::PendingFile, std::string(VELTRA::PACKAGE_VERSION));
    make().CheckLaunchedUpdate(true);
    EXPECT_EQ(FakeConnection::lastReason, REASON_SYNC_REQUEST);
    // Nothing launched: nothing changes.
    group(GroupId::CPUS)->setEnum("Status", ProgramUpdate::Error);
    // The check before this one settled the update and removed the file, so there is nothing left
    // to judge and the Error stays.
    make().CheckLaunchedUpdate(true);
    EXPECT_EQ(status(), ProgramUpdate::Error);
}

} // namespace
