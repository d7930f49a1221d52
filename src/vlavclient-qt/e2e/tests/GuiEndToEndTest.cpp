// The real vlavclient-qt as an ordinary user (uid 65534 with a home of its own) on an X
// display, against the real client daemon under a temporary root, with a stand-in for
// the on-access daemon on its control socket (the Linux one needs fanotify marks that a
// test may set only in a private mount). Finished jobs are rows the test writes into the
// daemon's report database with the daemon's own writer. The test reads the GUI's own log
// (every Qt message, LogLevel 4) and saves a picture of the screen at each step.
#include "GuiProcess.h"

#include "testing/FakeOnAccessDaemon.h"
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlavclientdb/ReportDatabase.h"
#include "vlavclientdb/SqliteReportWriter.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavcommon/FastBase64.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using GuiTest::Eventually;
using GuiTest::GuiProcess;
using GuiTest::UserHome;
using OnAccessTest::FrameBytes;
using VELTRA::FastBase64;

namespace {

constexpr uid_t Nobody = 65534;
const std::string C = "==VELTRA=COMBINATEDSETTING=VELTRA==";

class GuiEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        DaemonTest::WriteLoggingConfig(root);
        // Reports are stored every second, so that the test waits little.
        std::ofstream(root("/etc/veltra/avclient.properties"), std::ios::app) << "ReportIntervalSeconds = 1\n";
        root.writeFile("/proc/stat", "cpu  1 2 3\nbtime 1000\n");
        // The last signature update succeeded (status 2).
        root.writeFile("/etc/veltra/offline-machine.cfg",
                       FastBase64::Encode(R"({"LastSuccessfulUpdateTimeStamp":"2026-01-02T03:04:05Z",)"
                                          R"("Name":"EngineA","Status":"2","Version":"7.1"})"));
        // The user reaches the daemon's socket and the report database below the root.
        for (const char* dir : {"", "/var", "/var/run", "/var/run/veltra", "/usr", "/usr/local", "/usr/local/share"}) {
            std::filesystem::create_directories(root(dir));
            ::chmod(root(dir).c_str(), 0755);
        }
        ASSERT_TRUE(daemon.Start());
        ASSERT_TRUE(onAccess.WaitForConnections(1));
    }
    void TearDown() override { EXPECT_EQ(daemon.Terminate(), 0); }

    // Sends a settings command as root, as the agent does; returns once it was handled.
    void Command(const std::string& word, const std::string& text)
    {
        DaemonTest::Request(daemon.SocketPath(), word + "\n" + FastBase64::Encode(text));
    }
    void Monitor(const std::string& members) { Command("CONFIG", "{}" + C + "{}" + C + "{" + members + "}"); }
    // The on-access daemon reports its state.
    void OnAccessStatus(int status)
    {
        ASSERT_TRUE(onAccess.Send(FrameBytes(3, "{\"Status\":" + std::to_string(status) + "}")));
    }
    // A finished scan job with its counts in the daemon's report index, written the way
    // the daemon's report storage writes it.
    void Job(const std::string& id, int viruses, int suspicious)
    {
        VELTRA::SqliteReportWriter writer(root("/usr/local/share/ScanReport.db"));
        ASSERT_TRUE(writer.InitTableCheck());
        const std::string now = VELTRA::ReportDatabase::DateNow();
        ASSERT_TRUE(writer.Store(VELTRA::SqliteReportIndex::ScanReportIndex{id, now, now, "/home", 2, 5, viruses,
                                                                           suspicious, ""}));
    }

    // Waits until the status page of process `pid` has shown `state` (the verdict and
    // the three lights, as the page logs them).
    bool StatusShown(pid_t pid, const std::string& state)
    {
        const std::string line = "[" + std::to_string(pid) + "] Information: StatusPage::slot_config_received() " + state;
        return Eventually([&] { return home.Log().find(line) != std::string::npos; });
    }
    // A picture of the whole display, saved with the test's name and `tag`.
    void Screenshot(const std::string& tag)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        const QPixmap picture = screen->grabWindow(0);
        const QString path = VeltraQtTesting::OutputFolder() + "/" +
                             QString::fromStdString(std::string(::testing::UnitTest::GetInstance()
                                                                    ->current_test_info()
                                                                    ->test_suite_name()) +
                                                    "." + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                                    "-" + tag + ".png");
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
    }
    std::string PidFile() const { return home / ".veltra/Veltra Zizadedud.pid"; }

    VeltraTesting::TempRoot root;
    OnAccessTest::FakeOnAccessDaemon onAccess{root("/var/run/veltra/vlesclientsock")};
    DaemonTest::Daemon daemon{root};
    UserHome home{Nobody};
};

TEST_F(GuiEndToEnd, StatusPageShowsTheStatesTheDaemonsReport)
{
    GuiProcess gui(home, {});
    const pid_t pid = gui.pid();
    // No scan yet, the monitor not reported running: at risk.
    ASSERT_TRUE(StatusShown(pid, "verdict 2 monitor red update green scan red")) << home.Log() << gui.Output();
    Screenshot("red-no-scan");

    // The monitor runs and a scan found nothing: protected.
    OnAccessStatus(3);
    Job("SOD-clean", 0, 0);
    ASSERT_TRUE(StatusShown(pid, "verdict 0 monitor green update green scan green")) << home.Log();
    Screenshot("green");

    // Off until the next restart: partly protected.
    Monitor(R"("DisableType":"1","Enable":"FALSE")");
    ASSERT_TRUE(onAccess.WaitForFrame([](const OnAccessTest::Frame& f) { return f.body == R"({"Enabled":false})"; }));
    OnAccessStatus(0);
    ASSERT_TRUE(StatusShown(pid, "verdict 1 monitor orange update green scan green")) << home.Log();
    Screenshot("orange");

    // On again, and the newest scan found a virus and a suspicious file: at risk.
    Monitor(R"("Enable":"TRUE")");
    OnAccessStatus(3);
    Job("SOD-dirty", 1, 1);
    ASSERT_TRUE(StatusShown(pid, "verdict 2 monitor green update green scan red")) << home.Log();
    Screenshot("red-virus");

    // SIGTERM while no scan runs ends the GUI with 0 and removes its pid file.
    gui.Signal(SIGTERM);
    EXPECT_EQ(gui.Wait(), 0) << gui.Output();
    EXPECT_FALSE(std::filesystem::exists(PidFile()));
    EXPECT_NE(home.Log().find("exit QtService Signal caught: 15"), std::string::npos);
}

TEST_F(GuiEndToEnd, ASecondStartEndsAtOnceAndTheFirstKeepsItsPage)
{
    GuiProcess first(home, {"--QuarantinePage"});
    const std::string pid = std::to_string(first.pid());
    ASSERT_TRUE(StatusShown(first.pid(), "verdict")) << home.Log() << first.Output();
    ASSERT_TRUE(Eventually([&] { return GuiTest::ReadFile(PidFile()) .find(pid) != std::string::npos; }));
    const std::string pageLine = "[" + pid + "] Information: VLAVDialog::change_page_to QuarantinePage";
    ASSERT_NE(home.Log().find(pageLine), std::string::npos) << home.Log();
    Screenshot("first");

    GuiProcess second(home, {"--ScanPage"});
    EXPECT_EQ(second.Wait(), 0) << second.Output();
    EXPECT_EQ(second.Output(), "");
    // Nothing reached the first: it shows the same page and still owns the pid file.
    EXPECT_TRUE(first.Running());
    EXPECT_NE(GuiTest::ReadFile(PidFile()).find(pid), std::string::npos);
    const std::string log = home.Log();
    EXPECT_EQ(log.find("VLAVDialog::change_page_to ScanPage"), std::string::npos) << log;
    EXPECT_EQ(log.find("[" + std::to_string(second.pid()) + "]"), std::string::npos) << log;

    // SIGUSR1 shows the window again, on the same page.
    first.Signal(SIGUSR1);
    ASSERT_TRUE(Eventually([&] { return home.Log().find("show QTService Signal caught: 10") != std::string::npos; }));
    EXPECT_EQ(home.Log().find("VLAVDialog::change_page_to ScanPage"), std::string::npos);
    Screenshot("after-second-start");
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.Output();
}

TEST_F(GuiEndToEnd, ASessionRestoreEndsAtOnceAndAStalePidFileIsTakenOver)
{
    GuiProcess session(home, {"-session", "4ab"});
    EXPECT_EQ(session.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(PidFile()));
    EXPECT_EQ(home.Log(), "");

    // A pid file left by a process that is gone (the session's own pid, now free), one
    // naming a running process of another program of the user, and one naming another
    // user's process (root's: this test), whose program the user cannot read: each is
    // taken over.
    const pid_t other = ::fork();
    if (other == 0) {
        if (::setgid(Nobody) == 0 && ::setuid(Nobody) == 0)
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (const pid_t stale : {session.pid(), other, ::getpid()}) {
        std::ofstream(PidFile()) << stale << "\n";
        GuiProcess gui(home, {"report=whatever"});
        ASSERT_TRUE(StatusShown(gui.pid(), "verdict")) << home.Log() << gui.Output();
        EXPECT_NE(GuiTest::ReadFile(PidFile()).find(std::to_string(gui.pid())), std::string::npos);
        // A report handed over by the tray opens the status page and is not processed.
        const std::string pageLine = "[" + std::to_string(gui.pid()) + "] Information: VLAVDialog::change_page_to ";
        EXPECT_NE(home.Log().find(pageLine + "StatusPage"), std::string::npos);
        EXPECT_EQ(home.Log().find(pageLine + "QuarantinePage"), std::string::npos);
        EXPECT_NE(home.Log().find("Running: AVClient GUI QT Version (v15.5.0.1553)"), std::string::npos);
        gui.Signal(SIGINT);
        EXPECT_EQ(gui.Wait(), 0) << gui.Output();
        EXPECT_FALSE(std::filesystem::exists(PidFile()));
    }
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

} // namespace
