// The main window on the offscreen platform. With the real client daemon under a
// temporary root (and a stand-in on-access daemon on its control socket) a monitor choice
// on either page travels to the daemon and its answer comes back to both pages; without a
// daemon the window's own rules are driven through its slots: start arguments and tray
// requests, the lock and the options password, the tool-bar permissions, the logo button
// and the fonts.
#include "vlavclientqt/VLAVDialog.h"

#include "vlavclientqt/QtResources.h"
#include "vlavclientqt/ScanOptionTab.h"
#include "vlavclientqt/TaskEditDialog.h"
#include "vlavclientqt/UpdatePage.h"

#include "qtcommon/FileChooserTab.h"
#include "qtcommon/OptionPasswordDialog.h"
#include "qtcommon/SystemOpener.h"
#include "testing/FakeOnAccessDaemon.h"
#include "testing/TempRoot.h"
#include "testing/gui/QtTesting.h"
#include "testing/gui/ScreenChecks.h"
#include "vlavclientdtest/DaemonTestSupport.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/UglyCryptor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QMouseEvent>

#include <QTranslator>

#include <filesystem>
#include <set>
#include <tuple>

using OnAccessTest::FrameBytes;

namespace {

// On a loaded machine one refresh of the worker is seven exchanges with the daemon, each
// bounded by its five-second time-out: a wait outlasts several of them (a monotonic bound).
constexpr int WaitMs = 60000;

class NoOpener : public ISystemOpener {
public:
    bool Has(Place) const override { return false; }
    void Open(Place) override {}
    void OpenUrl(const std::string&) override {}
};

class WindowTest : public ::testing::Test {
protected:
    // A window whose worker talks to `socket` (refreshing every `refreshMs`, 0: never).
    void make(const std::string& socket, int refreshMs)
    {
        VLAVDialog::Options options;
        options.worker.socketPath = socket;
        options.worker.refreshIntervalMs = refreshMs;
        options.worker.exchangeTimeout = Poco::Timespan(5, 0);
        options.trayPollIntervalMs = 60000;
        options.statusSources.lastScan = [] { return std::vector<VELTRA::SqliteReportIndex::ScanReportIndex>{}; };
        options.statusSources.fullDiskAccess = [] { return true; };
        options.opener = std::make_shared<NoOpener>();
        window = std::make_unique<VLAVDialog>(options);
    }
    template <typename T>
    T* child(const char* name)
    {
        T* object = window->findChild<T*>(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    QString page() { return child<QStackedWidget>("stackedWidget")->currentWidget()->metaObject()->className(); }
    QWidget* pageNamed(const char* className)
    {
        for (QWidget* w : child<QStackedWidget>("stackedWidget")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (QLatin1String(w->metaObject()->className()) == QLatin1String(className))
                return w;
        return nullptr;
    }
    QComboBox* comboOf(const char* className) { return pageNamed(className)->findChild<QComboBox*>("monitorcomboBox"); }
    QString lightOf(const char* className)
    {
        return pageNamed(className)->findChild<QLabel*>("monitorstatuslabel")->property("light").toString();
    }
    void configReceived()
    {
        QMetaObject::invokeMethod(window.get(), "slot_config_received",
                                  Q_ARG(MessageWorker::SettingChangedType, MessageWorker::SettingChangedConfig));
    }

    // The installation root: the daemon's, and the users' homes the choosers watch.
    VeltraTesting::TempRoot root;
    VeltraTesting::TempDir home;
    VeltraQtTesting::ScopedEnvironment env{{"HOME", home.path()}};
    std::unique_ptr<VLAVDialog> window;
};

class WindowWithDaemonTest : public WindowTest {
protected:
    void SetUp() override
    {
        DaemonTest::WriteLoggingConfig(root);
        root.writeFile("/proc/stat", "cpu  1 2 3\nbtime 1000\n");
        ASSERT_TRUE(daemon.Start());
        ASSERT_TRUE(onAccess.WaitForConnections(1));
    }
    void TearDown() override
    {
        window.reset();
        EXPECT_EQ(daemon.Terminate(), 0);
    }
    std::string Config()
    {
        auto reply = DaemonTest::Request(daemon.SocketPath(), "GETCONFIG\n");
        return reply ? VELTRA::FastBase64::Decode(*reply) : "no reply";
    }
    // Waits for a frame with `body` after those seen so far.
    bool FrameArrives(const std::string& body)
    {
        return QTest::qWaitFor(
            [&] {
                const auto frames = onAccess.Frames();
                for (std::size_t i = seen; i < frames.size(); ++i)
                    if (frames[i].body == body) {
                        seen = i + 1;
                        return true;
                    }
                return false;
            },
            WaitMs);
    }
    // Both pages show the monitor as `index` with `light`.
    bool Shown(int index, const char* light)
    {
        return QTest::qWaitFor(
            [&] {
                return comboOf("MonitorPage")->currentIndex() == index && lightOf("MonitorPage") == light &&
                       comboOf("StatusPage")->currentIndex() == index && lightOf("StatusPage") == light;
            },
            WaitMs);
    }

    // What both sides did, for a failure's message: the frames the daemon sent the
    // on-access side (with their connection), what both pages show, what the daemon
    // stores now and its log.
    std::string Story()
    {
        std::string story = "frames (connection, type, body):\n";
        for (const auto& frame : onAccess.Frames())
            story += "  " + std::to_string(frame.connection) + " " + std::to_string(frame.type) + " " + frame.body + "\n";
        for (const char* page : {"MonitorPage", "StatusPage"})
            story += std::string(page) + " shows " + std::to_string(comboOf(page)->currentIndex()) + " " +
                     lightOf(page).toStdString() + "\n";
        return story + "stored: " + Config() + "\ndaemon log:\n" + DaemonTest::ReadLog(root);
    }

    OnAccessTest::FakeOnAccessDaemon onAccess{root("/var/run/veltra/vlesclientsock")};
    DaemonTest::Daemon daemon{root};
    std::size_t seen = 0;
};

TEST_F(WindowWithDaemonTest, AMonitorChoiceReachesTheDaemonAndItsAnswerComesBack)
{
    make(daemon.SocketPath(), 100);
    window->show();
    ASSERT_TRUE(onAccess.Send(FrameBytes(3, R"({"Status":3})")));
    // The daemon reports the on-access module: the monitor button and row appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QAction>("actionMonitor")->isVisible(); }, WaitMs));
    ASSERT_TRUE(Shown(0, "green")) << Story();
    seen = onAccess.Frames().size();

    // "Disabled" on the monitor page: the daemon switches the on-access daemon off.
    emit comboOf("MonitorPage")->activated(1);
    ASSERT_TRUE(FrameArrives(R"({"Enabled":false})")) << Story();
    EXPECT_NE(Config().find(R"("Enable":"FALSE")"), std::string::npos) << Config();
    ASSERT_TRUE(onAccess.Send(FrameBytes(3, R"({"Status":0})")));
    ASSERT_TRUE(Shown(1, "red")) << Story();

    // "Enabled" on the status page goes through the monitor page the same way.
    emit comboOf("StatusPage")->activated(0);
    ASSERT_TRUE(FrameArrives(R"({"Enabled":true})")) << Story();
    ASSERT_TRUE(onAccess.Send(FrameBytes(3, R"({"Status":3})")));
    ASSERT_TRUE(Shown(0, "green")) << Story();

    // "Disabled until next reboot" from the status page: orange on both pages.
    emit comboOf("StatusPage")->activated(2);
    ASSERT_TRUE(FrameArrives(R"({"Enabled":false})")) << Story();
    EXPECT_NE(Config().find(R"("DisableType":"1")"), std::string::npos) << Config();
    ASSERT_TRUE(onAccess.Send(FrameBytes(3, R"({"Status":0})")));
    ASSERT_TRUE(Shown(2, "orange")) << Story();
    VeltraQtTesting::SaveScreenshot(window.get(), "status-off-until-restart");
    child<QAction>("actionMonitor")->trigger();
    EXPECT_EQ(page(), "MonitorPage");
    VeltraQtTesting::SaveScreenshot(window.get(), "monitor-off-until-restart");
}

struct PageCase {
    QStringList arguments;
    const char* page;
};

// The window is shown once, by start(): shown while it was made, it was hidden again by
// start()'s change of its window flags and shown once more, and a window manager on a
// busy machine took that hiding for the window withdrawing itself and left it unmapped.
TEST_F(WindowTest, TheWindowIsFirstShownByStartAndNeverHiddenOnTheWay)
{
    make("/nonexistent/avclient", 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(page(), "StatusPage");
    struct Counter : QObject {
        int hides = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            hides += event->type() == QEvent::Hide;
            return false;
        }
    } counter;
    window->installEventFilter(&counter);
    window->start({});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(counter.hides, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), WaitMs));
    window->removeEventFilter(&counter);
}

TEST_F(WindowTest, StartArgumentsAndTrayRequestsChooseThePage)
{
    make("/nonexistent/avclient", 0);
    EXPECT_EQ(page(), "StatusPage");
    const PageCase cases[] = {
        {{"--QuarantinePage", "--ScanPage"}, "ScanPage"},
        {{"--ScanPage", "--QuarantinePage"}, "ScanPage"},
        {{"--QuarantinePage"}, "QuarantinePage"},
        {{"--UpdatePageAndStart"}, "UpdatePage"},
        {{"--scanpage"}, "UpdatePage"}, // unknown: the page stays
    };
    for (const auto& c : cases) {
        window->showDialog(c.arguments);
        EXPECT_EQ(page(), c.page) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(window->isVisible());
    }

    const auto tray = [&](const QString& text) {
        QMetaObject::invokeMethod(window.get(), "slot_ReportNotificationClicked", Q_ARG(QString, text));
        return page();
    };
    EXPECT_EQ(tray("ScanPage"), "ScanPage");
    EXPECT_EQ(tray("UpdatePageAndStart"), "UpdatePage");
    EXPECT_EQ(tray("Nonsense"), "UpdatePage");
    for (const auto& [state, expected] : {std::make_pair(5u, "UpdatePage"), std::make_pair(6u, "QuarantinePage")}) {
        window->showDialog({"--ScanPage"});
        VELTRA::MapSetting report(VELTRA::ReportKeys);
        report.setString(VELTRA::ReportKeys.at(VELTRA::ReportKeyState), std::to_string(state));
        report.setString(VELTRA::ReportKeys.at(VELTRA::ReportKeyFileName), "/tmp/x");
        EXPECT_EQ(tray(QString::fromStdString("report=" + report.toString())),
                  state == 6 ? "QuarantinePage" : "ScanPage")
            << state;
    }
    EXPECT_EQ(tray("report=not a report"), "QuarantinePage");
}

// Answers the options-password dialog that the window opens (modal) by cancelling it.
void CancelPasswordDialog(int& asked)
{
    QTimer::singleShot(0, [&asked] {
        if (auto* dialog = qobject_cast<OptionPasswordDialog*>(QApplication::activeModalWidget())) {
            ++asked;
            dialog->reject();
        }
    });
}

TEST_F(WindowTest, AStoredPasswordLocksTheWindowOnceAndCancellingKeepsItLocked)
{
    make("/nonexistent/avclient", 0);
    auto config = window->config();
    auto* lock = child<QPushButton>("lockpushButton");
    auto* label = child<QLabel>("lockpushButtonlabel");

    config->OptionsPassword(VELTRA::UglyCryptor::Encrypt("secret"));
    int asked = 0;
    CancelPasswordDialog(asked);
    configReceived();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(config->UserChangeAllowed());
    EXPECT_FALSE(lock->isChecked());
    EXPECT_FALSE(lock->isHidden());
    EXPECT_EQ(label->text(), "Click the lock to make changes");
    EXPECT_FALSE(comboOf("MonitorPage")->isEnabled());

    // The password removed: no lock, changes allowed.
    config->OptionsPassword("");
    configReceived();
    EXPECT_TRUE(config->UserChangeAllowed());
    EXPECT_TRUE(lock->isHidden());
    EXPECT_TRUE(comboOf("MonitorPage")->isEnabled());
}

// The prompts for the options password open now, each a top-level window.
QList<OptionPasswordDialog*> OpenPrompts()
{
    QList<OptionPasswordDialog*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* prompt = qobject_cast<OptionPasswordDialog*>(w); prompt && prompt->isVisible())
            open << prompt;
    return open;
}

void Answer(OptionPasswordDialog* prompt, const QString& password)
{
    auto* field = prompt->findChild<QLineEdit*>("lineEdit");
    field->clear();
    QTest::keyClicks(field, password);
    prompt->findChild<QPushButton*>("OKpushButton")->click();
}

// Configuration updates keep coming while the prompt is open (its own event loop delivers
// them): they open no second prompt, and after the first answer none opens by itself.
TEST_F(WindowTest, OnePasswordPromptAtATimeAndOnlyTheLockAsksAgain)
{
    make("/nonexistent/avclient", 0);
    auto config = window->config();
    config->BusinessClientProbe([] { return false; });
    config->OptionsPassword(VELTRA::UglyCryptor::Encrypt("secret"));
    auto* lock = child<QPushButton>("lockpushButton");
    int mostOpen = 0, seen = 0;
    bool driven = false, answering = false;
    QString answer = "secret";
    // Watches the prompts; what happens while one is open runs from a timer of its own,
    // so that this one goes on firing (a timer does not fire inside its own slot).
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const auto open = OpenPrompts();
        mostOpen = std::max<int>(mostOpen, open.size());
        for (auto* prompt : open)
            if (!prompt->property("seen").toBool()) {
                prompt->setProperty("seen", true);
                ++seen;
            }
        // A prompt too many: closed, so that the test goes on.
        for (int i = 1; i < open.size(); ++i)
            open[i]->reject();
        if (open.size() != 1)
            return;
        if (!driven) {
            driven = true;
            QTimer::singleShot(0, [&, prompt = open.first()] {
                for (int update = 0; update < 5; ++update)
                    configReceived();
                VeltraQtTesting::SaveScreenshot(prompt, "password-prompt");
                answering = true;
            });
            return;
        }
        if (answering)
            Answer(open.first(), answer);
    });
    watcher.start(10);

    configReceived();
    EXPECT_EQ(mostOpen, 1);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(config->UserChangeAllowed());
    EXPECT_TRUE(lock->isChecked());
    EXPECT_EQ(child<QLabel>("lockpushButtonlabel")->text(), "Click the lock to prevent changes");

    // Later updates keep the user's choice and ask nothing.
    for (int i = 0; i < 5; ++i)
        configReceived();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(config->UserChangeAllowed());

    // The lock closes without a question and opens with one; a wrong answer keeps it shut.
    lock->click();
    EXPECT_FALSE(config->UserChangeAllowed());
    answer = "wrong";
    lock->click();
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(lock->isChecked());
    EXPECT_FALSE(config->UserChangeAllowed());
    configReceived();
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(config->UserChangeAllowed());
    answer = "secret";
    lock->click();
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(config->UserChangeAllowed());
    EXPECT_EQ(mostOpen, 1);
}

// The choosers of the scan page, the scan options and the task editor watch the users'
// home folders below the installation root: under a test's root, that root's.
TEST_F(WindowTest, TheChoosersWatchTheTestsRootNotTheMachinesHomes)
{
    std::filesystem::create_directories(root("/home/anna"));
    make("/nonexistent/avclient", 0);
    const auto choosers = window->findChildren<FileChooserTab*>();
    ASSERT_FALSE(choosers.isEmpty());
    for (FileChooserTab* chooser : choosers) {
        EXPECT_EQ(chooser->rootPath().toStdString(), root("/home/"));
        EXPECT_TRUE(chooser->watchedFolders().contains(QString::fromStdString(root("/home/anna"))));
        for (const QString& folder : chooser->watchedFolders())
            EXPECT_EQ(folder.toStdString().rfind(root.path() + "/", 0), 0u) << folder.toStdString();
    }
}

// A configuration that forbids user changes ("AllowUserSetting" false) is never opened by
// a missing password or by the lock.
TEST_F(WindowTest, AMissingPasswordNeverAllowsWhatTheConfigurationForbids)
{
    make("/nonexistent/avclient", 0);
    auto config = window->config();
    config->UserChangePermitted(false);
    configReceived();
    EXPECT_FALSE(config->UserChangeAllowed());
    EXPECT_FALSE(comboOf("MonitorPage")->isEnabled());
    QMetaObject::invokeMethod(window.get(), "slot_lockpushButton_toggled", Q_ARG(bool, true));
    EXPECT_FALSE(config->UserChangeAllowed());

    config->UserChangePermitted(true);
    configReceived();
    EXPECT_TRUE(config->UserChangeAllowed());
    EXPECT_TRUE(comboOf("MonitorPage")->isEnabled());
}

// A user who may not change the machine's protection is shown a configuration that
// forbids changes; the window locks once, and configuration updates that leave the lock
// as it was (the daemon's answers come again and again, and the parser of the management
// server's configuration puts its own permission back each time) leave the pages alone:
// the scan page's chooser, opened in the meantime, stays open.
TEST_F(WindowTest, AConfigurationUpdateThatLeavesTheLockAsItWasLeavesThePagesAlone)
{
    make("/nonexistent/avclient", 0);
    auto config = window->config();
    config->UserChangePermitted(false);
    configReceived();
    ASSERT_FALSE(config->UserChangeAllowed());
    child<QAction>("actionScan")->trigger();
    child<QAbstractButton>("customscanradioButton")->click();
    auto* scope = child<QPushButton>("page_scopepushButton");
    scope->setChecked(true);
    for (int update = 0; update < 3; ++update) {
        config->UserChangeAllowed(true);
        configReceived();
        EXPECT_TRUE(scope->isChecked()) << "update " << update;
        EXPECT_FALSE(child<QWidget>("page_scopegroupBox")->isHidden()) << "update " << update;
        EXPECT_FALSE(config->UserChangeAllowed()) << "update " << update;
    }
    // A change of the lock's state still reaches the pages.
    config->UserChangePermitted(true);
    configReceived();
    EXPECT_TRUE(config->UserChangeAllowed());
    EXPECT_TRUE(child<QPushButton>("page_optionspushButton")->isEnabled());
}

// On a managed machine the management server's permissions reach the pages with each
// configuration, also where the lock stays as it was: the status page offers a scan and an
// update, and the update page its settings, only while the server lets the user have them.
TEST_F(WindowTest, TheServersPermissionsReachThePagesWhileTheLockStaysAsItWas)
{
    make("/nonexistent/avclient", 0);
    auto config = window->config();
    config->BusinessClientProbe([] { return true; });
    config->UserChangePermitted(true);
    auto* scanNow = child<QPushButton>("rsnpushButton");
    auto* updateNow = child<QPushButton>("unpushButton");
    auto* updateSource = child<QWidget>("sourceGroupBox");
    for (bool allowed : {true, false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "forbidden");
        config->UserScanAllowed(allowed);
        config->UserUpdateAllowed(allowed);
        configReceived();
        ASSERT_TRUE(config->UserChangeAllowed());
        EXPECT_EQ(scanNow->isEnabled(), allowed);
        EXPECT_EQ(updateNow->isEnabled(), allowed);
        EXPECT_EQ(updateSource->isEnabled(), allowed);
    }
}

// The lock's label says what holds: open, closed, or closed for good where the
// configuration does not permit changes (its button disabled); a change of language
// leaves it saying so, in the new language.
TEST_F(WindowTest, TheLockSaysWhatHoldsAlsoAfterAChangeOfLanguage)
{
    make("/nonexistent/avclient", 0);
    auto config = window->config();
    // Managed: a stored password locks the window and asks nothing.
    config->BusinessClientProbe([] { return true; });
    auto* lock = child<QPushButton>("lockpushButton");
    auto* label = child<QLabel>("lockpushButtonlabel");
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/translations/de.qm")));
    struct Case {
        const char* name;
        bool password, permitted;
        const char* text;
        const char* disambiguation;
    };
    const Case cases[] = {
        {"locked by the password", true, true, "Click the lock to make changes", "To unlock"},
        {"open without a password", false, true, "Click the lock to prevent changes", "To lock"},
        {"not permitted", true, false, "Only an administrator can change these settings", "Lock disabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->OptionsPassword(c.password ? VELTRA::UglyCryptor::Encrypt("secret") : std::string());
        config->UserChangePermitted(c.permitted);
        configReceived();
        EXPECT_EQ(lock->isEnabled(), c.permitted);
        EXPECT_EQ(label->text().toStdString(), c.text);
        const QString translated = german.translate("VLAVDialog", c.text, c.disambiguation);
        ASSERT_FALSE(translated.isEmpty());
        QCoreApplication::installTranslator(&german);
        QApplication::processEvents();
        EXPECT_EQ(label->text().toStdString(), translated.toStdString());
        QCoreApplication::removeTranslator(&german);
        QApplication::processEvents();
        EXPECT_EQ(label->text().toStdString(), c.text);
    }
}

struct ToolBarCase {
    const char* name;
    bool managed, monitor, scan, update, quarantine;
    std::vector<const char*> visible, hidden;
};

TEST_F(WindowTest, ToolBarFollowsTheUsersPermissionsUntilTheLogoShowsEverything)
{
    make("/nonexistent/avclient", 0);
    auto config = window->config();
    config->SOAModuleLoaded(true);
    const ToolBarCase cases[] = {
        {"not managed", false, false, false, false, false,
         {"actionStatus", "actionMonitor", "actionScan", "actionUpdate", "actionQuarantine", "actionHistory",
          "actionTask", "actionSetting"},
         {"actionUIOption"}},
        {"managed, nothing allowed", true, false, false, false, false,
         {"actionStatus"},
         {"actionMonitor", "actionScan", "actionUpdate", "actionQuarantine", "actionTask", "actionUIOption"}},
        {"managed, scans only", true, false, true, false, false, {"actionStatus", "actionScan"},
         {"actionMonitor", "actionUpdate", "actionTask"}},
    };
    for (const auto& c : cases) {
        const bool managed = c.managed;
        config->BusinessClientProbe([managed] { return managed; });
        config->UserMonitorOptionAllowed(c.monitor);
        config->UserScanAllowed(c.scan);
        config->UserUpdateAllowed(c.update);
        config->UserQuarantineAllowed(c.quarantine);
        configReceived();
        for (const char* name : c.visible)
            EXPECT_TRUE(child<QAction>(name)->isVisible()) << c.name << " " << name;
        for (const char* name : c.hidden)
            EXPECT_FALSE(child<QAction>(name)->isVisible()) << c.name << " " << name;
    }
    // A hidden page is still reachable by a start argument.
    window->showDialog({"--ScanPage"});
    window->showDialog({"--QuarantinePage"});
    EXPECT_EQ(page(), "QuarantinePage");

    auto* logo = child<QPushButton>("VELTRApushButton");
    for (int i = 0; i < 6; ++i)
        logo->click();
    EXPECT_FALSE(child<QAction>("actionUIOption")->isVisible());
    logo->click();
    for (const char* name : {"actionUIOption", "actionMonitor", "actionScan", "actionUpdate", "actionQuarantine",
                             "actionHistory", "actionTask", "actionSetting"})
        EXPECT_TRUE(child<QAction>(name)->isVisible()) << name;
    // Later answers keep them.
    configReceived();
    EXPECT_TRUE(child<QAction>("actionScan")->isVisible());
    EXPECT_TRUE(child<QAction>("actionTask")->isVisible());
}

TEST_F(WindowTest, PagesSwitchThroughTheToolBarAndTheLaterFontChoiceHolds)
{
    make("/nonexistent/avclient", 0);
    window->show();
    for (const auto& [action, expected] :
         {std::make_pair("actionUpdate", "UpdatePage"), std::make_pair("actionHistory", "HistoryPage"),
          std::make_pair("actionStatus", "StatusPage")}) {
        child<QAction>(action)->trigger();
        EXPECT_EQ(page(), expected) << action;
        EXPECT_TRUE(child<QAction>(action)->isChecked()) << action;
    }
    VeltraQtTesting::SaveScreenshot(window.get(), "status");

    EXPECT_EQ(window->styleSheet(), "QWidget  {font-size:14px;}");
    QMetaObject::invokeMethod(window.get(), "slot_font_changed", Q_ARG(QFont, QFont("DejaVu Serif")));
    QMetaObject::invokeMethod(window.get(), "slot_fontsize_changed", Q_ARG(int, 18));
    EXPECT_EQ(window->styleSheet(), "QWidget  {font-size:18px;}");
    EXPECT_TRUE(window->IsIdle());
    EXPECT_EQ(window->notifyTimeoutMs(), 10000);
}

} // namespace

namespace {

// Closes the product's message box that the window opens (modal) with its OK button or
// by rejecting it; whether one was shown.
void AnswerMessageBox(bool ok, bool& shown)
{
    QTimer::singleShot(0, [ok, &shown] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        shown = true;
        if (ok)
            box->findChild<QPushButton*>("OKpushButton")->click();
        else
            qobject_cast<QDialog*>(box)->reject();
    });
}

TEST_F(WindowTest, TheRestartQuestionAfterAProgramUpdateNeedsTheUsersOk)
{
    make("/nonexistent/avclient", 0);
    for (bool ok : {true, false}) {
        bool shown = false;
        AnswerMessageBox(ok, shown);
        EXPECT_EQ(window->notifyUpgradeAndExit(), ok);
        EXPECT_TRUE(shown);
    }
}

TEST_F(WindowTest, NoToolTipsAndNoRightOrMiddleClicksAnywhere)
{
    make("/nonexistent/avclient", 0);
    window->show();
    auto* lock = child<QPushButton>("lockpushButton");
    QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), lock->mapToGlobal(QPoint(1, 1)));
    EXPECT_TRUE(window->eventFilter(lock, &tip));
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), lock->mapToGlobal(QPointF(1, 1)), button, button,
                          Qt::NoModifier);
        EXPECT_EQ(window->eventFilter(lock, &press), button != Qt::LeftButton) << button;
    }
    // Closing while no scan runs is the window's own business.
    QCloseEvent close;
    EXPECT_FALSE(window->eventFilter(window.get(), &close));
}

} // namespace

namespace {

// The user's language chooses the catalogues; a language without one falls back to English.
TEST(WindowLanguage, TheWindowAndItsPagesSpeakTheUsersLanguage)
{
    InitVlavclientQtResources();
    VeltraTesting::TempRoot root;
    VeltraTesting::TempDir home;
    VeltraQtTesting::ScopedEnvironment env{{"HOME", home.path()}};
    VLAVDialog::Options options;
    options.worker.socketPath = "/nonexistent/avclient";
    options.worker.refreshIntervalMs = 0;
    options.statusSources.lastScan = [] { return std::vector<VELTRA::SqliteReportIndex::ScanReportIndex>{}; };
    struct Case {
        const char* locale;
        const char* update;
        const char* verdict;
    };
    for (const Case& c : {Case{"de_DE", "Aktualisieren", "Ihr Computer ist gefährdet"},
                          Case{"fr_FR", "Mise à jour", "Votre ordinateur est en danger"},
                          Case{"sv_SE", "Update", "Your computer is at risk"}}) {
        VeltraQtTesting::ScopedLanguage language(c.locale);
        VLAVDialog window(options);
        window.show();
        // The layouts take the translated texts' sizes once the events are processed.
        QApplication::processEvents();
        EXPECT_EQ(window.findChild<QAction*>("actionUpdate")->text(), QString::fromUtf8(c.update)) << c.locale;
        EXPECT_EQ(window.findChild<QLabel*>("totalstatustxtlabel")->text(), QString::fromUtf8(c.verdict)) << c.locale;
        VeltraQtTesting::SaveScreenshot(&window, QString::fromLatin1(c.locale));
    }
    QLocale::setDefault(QLocale::c());
}

} // namespace

namespace {

// At the window's size (710 x 850) every tool-bar button, with every page's button shown,
// gets the room its icon and label need within the 60-pixel bar, in every language.
TEST(WindowLanguage, ToolBarLabelsFitTheBarInEveryLanguage)
{
    InitVlavclientQtResources();
    VeltraTesting::TempRoot root;
    VeltraTesting::TempDir home;
    VeltraQtTesting::ScopedEnvironment env{{"HOME", home.path()}};
    VLAVDialog::Options options;
    options.worker.socketPath = "/nonexistent/avclient";
    options.worker.refreshIntervalMs = 0;
    options.statusSources.lastScan = [] { return std::vector<VELTRA::SqliteReportIndex::ScanReportIndex>{}; };
    for (const char* locale : {"en_US", "de_DE", "es_ES", "fr_FR", "it_IT", "pt_PT", "zh_CN", "zh_TW"}) {
        VeltraQtTesting::ScopedLanguage language(locale);
        VLAVDialog window(options);
        window.resize(710, 850);
        window.show();
        // Every button shown, as after the seventh click on the logo.
        for (int i = 0; i <= VLAVDialog::ShowAllClicks; ++i)
            window.findChild<QPushButton*>("VELTRApushButton")->click();
        QApplication::processEvents();
        auto* bar = window.findChild<QToolBar*>("toolBar");
        ASSERT_EQ(bar->height(), VLAVDialog::ToolBarHeight) << locale;
        int buttons = 0;
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            if (!button->isVisible() || button->defaultAction() == nullptr)
                continue;
            ++buttons;
            const std::string what = std::string(locale) + " " + button->text().toStdString();
            const QSize needed = button->sizeHint();
            EXPECT_GE(button->height(), needed.height()) << what << " is cut at the bottom";
            EXPECT_GE(button->width(), needed.width()) << what << " is cut at the side";
            EXPECT_LE(button->geometry().bottom(), bar->contentsRect().bottom()) << what;
            EXPECT_GE(button->geometry().top(), bar->contentsRect().top()) << what;
        }
        EXPECT_EQ(buttons, 9) << locale;
        if (std::string(locale) == "en_US" || std::string(locale) == "de_DE")
            VeltraQtTesting::SaveScreenshot(&window, QStringLiteral("toolbar-") + locale);
    }
    QLocale::setDefault(QLocale::c());
}

} // namespace

namespace {

using VeltraQtTesting::RecordingTranslator;

// The texts the update page, the task page and its editor, the scan page and the two
// scan-option tabs show (the choosers inside them too) have a translation in every
// catalogue of the program, so that a language switch leaves none of them in English.
TEST(WindowLanguage, ThePagesTextsHaveATranslationInEveryLanguage)
{
    InitVlavclientQtResources();
    VeltraTesting::TempRoot root;
    VeltraTesting::TempDir home;
    VeltraQtTesting::ScopedEnvironment env{{"HOME", home.path()}};
    RecordingTranslator recorder;
    {
        VLAVDialog::Options options;
        options.worker.socketPath = "/nonexistent/avclient";
        options.worker.refreshIntervalMs = 0;
        options.statusSources.lastScan = [] { return std::vector<VELTRA::SqliteReportIndex::ScanReportIndex>{}; };
        VLAVDialog window(options);
        window.show();
        for (const char* action : {"actionScan", "actionUpdate", "actionTask", "actionMonitor"})
            window.findChild<QAction*>(action)->trigger();
        // The folding parts show their texts once opened.
        for (QPushButton* button : window.findChildren<QPushButton*>())
            if (button->isCheckable() && !button->isChecked() && button->objectName() != "lockpushButton")
                button->setChecked(true);
        TaskEditDialog editor(window.config(), std::make_shared<JobSetting>(), &window);
        editor.set_task(QStringLiteral("SOS-1"), true);
        // The option tabs name their reactions once a profile arrived (the monitor's own).
        for (ScanOptionTab* tab : window.findChildren<ScanOptionTab*>())
            tab->slot_config_received();
        // Installed last, the recorder is asked first; installing it makes every window
        // apply its texts anew.
        QCoreApplication::installTranslator(&recorder);
        QApplication::processEvents();
        QApplication::processEvents();
        for (int code : {0, 1, 2, 99, 100, 101, 102, 5701, 5703, 5705, 5706, 5707, 5710, 5711, 5713, 5721, 5722, 5726})
            UpdatePage::StatusText(code);
        editor.retranslateUi();
    }
    QCoreApplication::removeTranslator(&recorder);

    const QSet<QString> contexts{"UpdatePageClass",   "UpdatePage",         "TaskPageClass",
                                 "TaskPage",          "TaskEditDialogClass", "TaskEditDialog",
                                 "ScopeChooser",      "ScanPageClass",      "ScanPage",
                                 "ScanOptionTabClass", "ScanOptionTab",     "ScanOptionDisplayTabClass",
                                 "ScanOptionDisplayTab", "FileChooserTabClass"};
    std::vector<RecordingTranslator::Message> asked;
    for (const auto& message : recorder.seen)
        if (contexts.contains(std::get<0>(message)) && !std::get<1>(message).trimmed().isEmpty())
            asked.push_back(message);
    ASSERT_GT(asked.size(), 100u);
    for (const char* language : {"de", "en", "es", "fr", "it", "pt", "zh_CN", "zh_TW"}) {
        QTranslator program, library;
        ASSERT_TRUE(program.load(QStringLiteral(":/translations/%1.qm").arg(language))) << language;
        ASSERT_TRUE(library.load(QStringLiteral(":/translations/VlQtCommon-%1.qm").arg(language))) << language;
        QStringList missing;
        for (const auto& [context, source, comment] : asked) {
            const QByteArray c = context.toUtf8(), t = source.toUtf8(), d = comment.toUtf8();
            const char* disambiguation = comment.isEmpty() ? nullptr : d.constData();
            if (program.translate(c, t, disambiguation).isEmpty() && library.translate(c, t, disambiguation).isEmpty())
                missing << context + " | " + source + " | " + comment;
        }
        EXPECT_TRUE(missing.isEmpty()) << language << ": " << missing.size() << " texts without a translation:\n"
                                       << missing.join('\n').toStdString();
    }
}

} // namespace
