// The tray program as a user's desktop session runs it, on this test's X display, with
// the real client daemon under a temporary root and a recording notification service on
// a private session bus: detections become notifications, clicks reach the GUI (a
// stand-in at its installed path) either as a start or through the tray socket, the
// update watcher offers an update, the menu opens on the GUI's request (a picture is
// saved), a second start ends at once and the signals act as they should.
#include "FakeNotificationService.h"
#include "TrayTestSupport.h"

#include "qtcommon/ReportDataBase.h"
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlsocket/Socket.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <filesystem>
#include <optional>

namespace {

const std::string Gui = "/opt/veltra/bin/vlavclient-qt";
const std::string Updater = "/opt/veltra/bin/Upgrado";
constexpr int Deadline = 15000;

class TrayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on an X display (xvfb-run-test.sh)";
        ASSERT_TRUE(notifications.Ready()) << "private session bus with the notification service";
        std::filesystem::create_directories(home);
        DaemonTest::WriteLoggingConfig(root);
        ASSERT_TRUE(daemon.Start());
    }
    void TearDown() override
    {
        for (QProcess* tray : {&first, &second})
            if (tray->state() != QProcess::NotRunning) {
                tray->terminate();
                if (!tray->waitForFinished(Deadline))
                    tray->kill();
            }
        if (guiProcess.state() != QProcess::NotRunning) {
            guiProcess.kill();
            guiProcess.waitForFinished();
        }
        EXPECT_EQ(daemon.Terminate(), 0);
    }

    QProcessEnvironment Environment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(home));
        environment.insert("VELTRA_ROOT", QString::fromStdString(root.path()));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", notifications.Address());
        environment.insert("LANG", "en_US.UTF-8");
        environment.remove("LC_ALL");
        environment.remove("LC_MESSAGES");
        return environment;
    }
    void Start(QProcess& tray, const QStringList& arguments = {})
    {
        tray.setProcessEnvironment(Environment());
        tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tray.start(VLCLIENTUI_NOTIFIER_PROGRAM, arguments);
        ASSERT_TRUE(tray.waitForStarted());
    }
    // Starts the tray and waits until its socket answers.
    void StartTray()
    {
        Start(first);
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning || Connects(); }, Deadline));
        ASSERT_EQ(first.state(), QProcess::Running);
    }
    bool Connects()
    {
        VELTRA::Socket socket;
        return socket.Connect(home + "/.veltra/vlclientuisock") == 0;
    }
    // One exchange on the tray socket as the GUI makes it; every reply until the tray closes.
    std::vector<std::string> AskTray(const std::string& request)
    {
        return TrayTest::AskTraySocket(home + "/.veltra/vlclientuisock", {request});
    }
    // An on-access detection of user `uid` as the daemon takes it in.
    void Detect(const std::string& file)
    {
        DaemonTest::Request(daemon.SocketPath(),
                            "REPORT\nSOA-" + std::to_string(::getuid()) + "\t" + file + "\tINFECTED\tEngineB : " +
                                file + " : EICAR-Test-File");
    }
    std::optional<std::vector<std::string>> StartedWith(const std::string& path)
    {
        std::optional<std::vector<std::string>> arguments;
        (void)QTest::qWaitFor([&] { return (arguments = TrayTest::RecordedArguments(root, path)).has_value(); },
                              Deadline);
        return arguments;
    }
    // A running GUI: a copy of "sleep" at the installed path, its pid in the GUI's pid file.
    void GuiRuns()
    {
        std::filesystem::create_directories(std::filesystem::path(root(Gui)).parent_path());
        std::filesystem::copy_file("/bin/sleep", root(Gui), std::filesystem::copy_options::overwrite_existing);
        guiProcess.start(QString::fromStdString(root(Gui)), {"60"});
        ASSERT_TRUE(guiProcess.waitForStarted());
        root.writeFile("/home/user/.veltra/Veltra Zizadedud.pid", std::to_string(guiProcess.processId()));
    }
    bool WaitForCalls(std::size_t count)
    {
        return QTest::qWaitFor([&] { return notifications.Calls().size() >= count; }, Deadline);
    }
    // The notifications with the given title so far.
    std::vector<NotifyCall> Titled(const QString& summary)
    {
        std::vector<NotifyCall> calls;
        for (const NotifyCall& call : notifications.Calls())
            if (call.summary == summary)
                calls.push_back(call);
        return calls;
    }
    void SaveScreen(const QString& tag)
    {
        const QString path = VeltraQtTesting::OutputFolder() + "/TrayEndToEnd-" + tag + ".png";
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    }

    VeltraTesting::TempRoot root;
    const std::string home = root("/home/user");
    FakeNotificationService notifications;
    DaemonTest::Daemon daemon{root};
    QProcess first;
    QProcess second;
    QProcess guiProcess;
};

TEST_F(TrayEndToEnd, ADetectionBecomesOneNotificationAndAClickStartsTheGuiOnIt)
{
    TrayTest::RecordingProgram(root, Gui);
    StartTray();
    // The file is gone by the time the daemon acts on it: the state is deterministic.
    const std::string file = root("/data/eicar.com");
    Detect(file);
    ASSERT_TRUE(WaitForCalls(1));
    const NotifyCall call = notifications.Calls().front();
    EXPECT_EQ(call.summary, "Malware detected");
    EXPECT_EQ(call.body.toStdString(), "File: " + file + "\nAction: " + ReportDataBase().status_txt(19).toStdString());
    EXPECT_EQ(call.actions.value(0), "default");
    QTest::qWait(1500); // another poll: the report is shown once
    EXPECT_EQ(notifications.Calls().size(), 1u);

    notifications.Click(call.id);
    const auto arguments = StartedWith(Gui);
    ASSERT_TRUE(arguments);
    ASSERT_EQ(arguments->size(), 1u);
    EXPECT_EQ(arguments->front().rfind("report={", 0), 0u) << arguments->front();
    EXPECT_NE(arguments->front().find("\"FileName\":\"" + file + "\""), std::string::npos);
    EXPECT_NE(arguments->front().back(), '\n');
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notifications.Closed().empty(); }, Deadline));
    EXPECT_EQ(notifications.Closed().front(), call.id);
}

TEST_F(TrayEndToEnd, ARunningGuiFetchesClicksAndOpensTheMenuThroughTheTraySocket)
{
    root.writeFile("/etc/veltra/hqs.cfg", "MainHQS = hqs.example.com:443\n");
    GuiRuns();
    StartTray();
    EXPECT_EQ(AskTray("ClickedMessage"), std::vector<std::string>{});
    const std::string file = root("/data/other.com");
    Detect(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Titled("Malware detected").empty(); }, Deadline));
    // A managed machine also tells the management server's connection state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Titled("Information Veltra Zizadedud").empty(); }, Deadline));
    notifications.Click(Titled("Malware detected").front().id);
    std::vector<std::string> replies;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(replies = AskTray("ClickedMessage")).empty(); }, Deadline));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies.front().rfind("report={", 0), 0u);
    EXPECT_EQ(replies.front().back(), '\n');
    EXPECT_NE(replies.front().find(file), std::string::npos);
    EXPECT_EQ(AskTray("ClickedMessage"), std::vector<std::string>{});

    EXPECT_EQ(AskTray("ShowTrayMenu"), std::vector<std::string>{});
    QTest::qWait(1000); // the menu is drawn by the tray process
    SaveScreen("menu");
}

TEST_F(TrayEndToEnd, TheUpdateWatcherOffersAnUpdateAndAClickStartsTheUpdater)
{
    TrayTest::RecordingProgram(root, Updater);
    root.writeFile("/etc/veltra/RetailPgmUpdate.cfg", "UpdateStatus = 0\n");
    StartTray();
    root.writeFile("/etc/veltra/RetailPgmUpdate.cfg", "UpdateStatus = 0\nProgramUpdateAvailableTime = 2026-12-01\n");
    ASSERT_TRUE(WaitForCalls(1));
    const NotifyCall call = notifications.Calls().front();
    EXPECT_EQ(call.summary, "Update Veltra Zizadedud");
    EXPECT_EQ(call.body, "Veltra Zizadedud is out of date. Click to update.");
    notifications.Click(call.id);
    EXPECT_EQ(StartedWith(Updater), std::vector<std::string>{"update"});
}

TEST_F(TrayEndToEnd, SpeaksTheUsersLanguageAndFollowsItsChange)
{
    root.writeFile("/home/user/.veltra/vlclientui.ini", "[General]\nLanguage=de\n");
    StartTray();
    const std::string file = root("/data/first.com");
    Detect(file);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(notifications.Calls().back().summary, "Schadsoftware gefunden");
    EXPECT_EQ(notifications.Calls().back().body.toStdString().rfind("Datei: " + file + "\nAktion: ", 0), 0u);

    root.writeFile("/home/user/.veltra/vlclientui.ini", "[General]\nLanguage=en\n");
    QTest::qWait(500); // the tray sees the file change
    Detect(root("/data/second.com"));
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(notifications.Calls().back().summary, "Malware detected");
}

TEST_F(TrayEndToEnd, ASecondStartEndsAtOnceAndTheSignalsActOnce)
{
    StartTray();
    const std::string pid = root.readFile("/home/user/.veltra/vlclientui-notifier.pid");
    EXPECT_EQ(pid, std::to_string(first.processId()));

    Start(second);
    ASSERT_TRUE(second.waitForFinished(Deadline));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(root.readFile("/home/user/.veltra/vlclientui-notifier.pid"), pid);

    // A session argument ends a start before it looks at anything.
    QProcess session;
    Start(session, {"--sessionid=7"});
    ASSERT_TRUE(session.waitForFinished(Deadline));
    EXPECT_EQ(session.exitCode(), 0);

    // Another user reaches the home folder but not the tray's folder, hence not its socket.
    for (const char* folder : {"", "/home", "/home/user"})
        ::chmod(root(folder).c_str(), 0755);
    EXPECT_EQ(DaemonTest::RequestAsUser(home + "/.veltra/vlclientuisock", "ShowTrayMenu", 65534), 2);
    EXPECT_EQ(DaemonTest::RequestAsUser(home + "/.veltra/vlclientuisock", "ShowTrayMenu", 0), 0);

    // SIGUSR1 twice: logged, and the tray still serves.
    ::kill(static_cast<pid_t>(first.processId()), SIGUSR1);
    QTest::qWait(200);
    ::kill(static_cast<pid_t>(first.processId()), SIGUSR1);
    QTest::qWait(200);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(AskTray("ClickedMessage"), std::vector<std::string>{});

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(Deadline));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(root("/home/user/.veltra/vlclientui-notifier.pid")));
}

TEST_F(TrayEndToEnd, RestartsItselfOnSigusr2)
{
    StartTray();
    const qint64 before = first.processId();
    ::kill(static_cast<pid_t>(before), SIGUSR2);
    ASSERT_TRUE(first.waitForFinished(Deadline));
    EXPECT_EQ(first.exitCode(), 100);
    // The new instance writes its own pid file and serves the socket.
    std::string pid;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pid = std::filesystem::exists(root("/home/user/.veltra/vlclientui-notifier.pid"))
                      ? root.readFile("/home/user/.veltra/vlclientui-notifier.pid")
                      : std::string();
            return !pid.empty() && pid != std::to_string(before) && Connects();
        },
        Deadline));
    ::kill(static_cast<pid_t>(std::stoi(pid)), SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !std::filesystem::exists(root("/home/user/.veltra/vlclientui-notifier.pid")); }, Deadline));
}

} // namespace
