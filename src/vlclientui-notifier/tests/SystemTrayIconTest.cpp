// The tray icon's menu on managed and unmanaged machines, the notifications it shows and
// what a click or a menu entry does with the GUI running or not. Notifications go to a
// stand-in notification centre; the GUI is a recording stand-in at its installed path.
#include "TrayTestSupport.h"

#include "vlclientui-notifier/NotificationCentre.h"
#include "vlclientui-notifier/NotifierResources.h"
#include "vlclientui-notifier/PlatformUserNotification.h"
#include "vlclientui-notifier/QVLMacSystemTrayIcon.h"
#include "vlclientui-notifier/SystemTrayIcon.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "vlavclientintf/PasswordForms.h"
#include "vlavcommon/UglyCryptor.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace {

const std::string Gui = "/opt/veltra/bin/vlavclient-qt";

class TrayIcon : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNotifierResources();
        auto centre = std::make_unique<StandInNotificationCentre>();
        // The raw pointer is taken before ownership moves away, and is good until TearDown
        // installs another centre.
        notifications = centre.get();
        QVLMacSystemTrayIcon::UseCentre(std::move(centre));
        // The probe reads the member at each call, so a test can set business to false after
        // SetUp.
        config->BusinessClientProbe([this] { return business; });
    }
    void TearDown() override
    {
        // The icon goes first, while the centre it was used with is still installed.
        tray.reset();
        if (gui.state() != QProcess::NotRunning) {
            gui.kill();
            gui.waitForFinished();
        }
        // A fresh centre replaces the test's own, since the installed one is shared by the process
        // and would carry its history into the next test.
        QVLMacSystemTrayIcon::UseCentre(std::make_unique<StandInNotificationCentre>());
    }
    SystemTrayIcon& Tray()
    {
        // Built on first use, so that a test can prepare the configuration beforehand. Action and
        // Visible also end here and may be the call that builds it.
        if (!tray)
            tray = std::make_unique<SystemTrayIcon>(config);
        return *tray;
    }
    // Looks up by object name, not by label, because labels change with the state. An unknown name
    // gives a null pointer, which the callers do not check.
    QAction* Action(const char* name) { return Tray().findChild<QAction*>(name); }
    // The visible entries of the menu, separators as "-".
    QStringList Visible()
    {
        QStringList entries;
        for (QAction* action : Tray().TrayMenu()->actions())
            if (action->isVisible())
                entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return entries;
    }
    // A GUI that runs: a copy of "sleep" at the installed path, its pid in the pid file.
    void GuiRuns()
    {
        std::filesystem::create_directories(std::filesystem::path(home.root(Gui)).parent_path());
        // A copied binary and not a script, because a script's process would have its interpreter
        // as executable. Overwriting is needed where a test has already put the recording script
        // at this path.
        std::filesystem::copy_file("/bin/sleep", home.root(Gui), std::filesystem::copy_options::overwrite_existing);
        gui.start(QString::fromStdString(home.root(Gui)), {"60"});
        ASSERT_TRUE(gui.waitForStarted());
        // The pid is known only after the start, so the file comes last. The process sleeps 60 s
        // and is normally ended by TearDown.
        home.root.writeFile("/home/user/.veltra/Veltra Zizadedud.pid", std::to_string(gui.processId()));
    }
    std::optional<std::vector<std::string>> GuiStartedWith()
    {
        std::optional<std::vector<std::string>> arguments;
        (void)QTest::qWaitFor([&] { return (arguments = TrayTest::RecordedArguments(home.root, Gui)).has_value(); }, 5000);
        return arguments;
    }
    // Needs at least one notification shown before, as back() of an empty history is undefined.
    const TrayNotification& Last() { return notifications->History().back(); }

    TrayTest::HomeRoot home;
    std::shared_ptr<VELTRA::ConfigSetting> config = std::make_shared<VELTRA::ConfigSetting>();
    bool business = true;
    StandInNotificationCentre* notifications = nullptr;
    std::unique_ptr<SystemTrayIcon> tray;
    QProcess gui;
};

using Entries = QStringList;

// Answers the next modal dialog once it is open (the caller then runs it with exec()).
void AnswerNextDialog(std::function<void(QWidget*)> answer)
{
    // exec() blocks the caller, so the answer has to come from a timer that fires inside the
    // dialog's own event loop. Arm it once for each expected dialog: it keeps polling until one
    // opens and would otherwise answer a later one.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            // Stopped before the answer runs, so that events handled meanwhile cannot answer
            // twice. deleteLater is needed because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

void ClickButton(QWidget* dialog, const char* name) { dialog->findChild<QPushButton*>(name)->click(); }

class MonitorSwitch : public TrayIcon {
protected:
    void SetUp() override
    {
        TrayIcon::SetUp();
        // Without the on-access module the menu has no monitor entry to switch.
        config->SOAModuleLoaded(true);
        config->MonitorEnabled(true);
    }
    // The options password as the daemon hands it to an ordinary user.
    void PasswordFor(const std::string& clear)
    {
        // The configuration gets the hash of the encrypted password, never the clear text, so the
        // dialog's input has to be checked against that form.
        config->OptionsPassword(
            VELTRA::PasswordForms::HashStoredOptionPassword(VELTRA::UglyCryptor::Encrypt(clear)));
        // The password is asked for only while the user may not change settings.
        config->UserChangeAllowed(false);
    }
};

TEST_F(MonitorSwitch, AStoppedMonitorIsSwitchedOnWithoutAQuestion)
{
    config->MonitorStatus(VELTRA::SOA_STATUS_OFF);
    config->MonitorEnabled(false);
    QSignalSpy sent(&Tray(), &SystemTrayIcon::signalSettingChanged);
    // trigger() runs the connected slot before it returns, so the results can be checked without
    // waiting. No answer is armed here: a question would block the test.
    Action("switchMonitorAction")->trigger();
    EXPECT_TRUE(config->MonitorEnabled());
    // Switching on also resets the disable type, so no earlier time limit stays in the
    // configuration that is sent.
    EXPECT_EQ(config->MonitorDisableType(), VELTRA::DISABLE_UNTIL_ENABLED);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).value<MessageWorker::SettingActionType>(), MessageWorker::SettingActionSendConfig);
}

TEST_F(MonitorSwitch, ARunningMonitorIsSwitchedOffForTheChosenTime)
{
    config->MonitorStatus(VELTRA::SOA_STATUS_ON);
    QSignalSpy sent(&Tray(), &SystemTrayIcon::signalSettingChanged);
    // Has to be armed before the trigger, which returns only after the dialog is closed.
    AnswerNextDialog([](QWidget* dialog) {
        dialog->findChild<QRadioButton*>("disable60minradioButton")->setChecked(true);
        dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    Action("switchMonitorAction")->trigger();
    EXPECT_FALSE(config->MonitorEnabled());
    EXPECT_EQ(config->MonitorDisableType(), VELTRA::DISABLE_FOR_MINUTES);
    // The minutes follow from the chosen button, here the one for 60.
    EXPECT_EQ(config->MonitorDisableMinute(), 60u);
    EXPECT_EQ(sent.count(), 1);

    // Switched on again by hand, as the first half left it off. Cancel then has to keep this value
    // and send nothing, so the count stays at 1.
    config->MonitorEnabled(true);
    AnswerNextDialog([](QWidget* dialog) {
        dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    Action("switchMonitorAction")->trigger();
    EXPECT_TRUE(config->MonitorEnabled());
    EXPECT_EQ(sent.count(), 1);
}

TEST_F(MonitorSwitch, AWrongOptionsPasswordLeavesTheMonitorAlone)
{
    PasswordFor("secret");
    config->MonitorStatus(VELTRA::SOA_STATUS_OFF);
    config->MonitorEnabled(false);
    QSignalSpy sent(&Tray(), &SystemTrayIcon::signalSettingChanged);
    AnswerNextDialog([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("lineEdit")->setText("guess");
        ClickButton(dialog, "OKpushButton");
    });
    Action("switchMonitorAction")->trigger();
    EXPECT_FALSE(config->MonitorEnabled());
    // A refused password changes neither the setting nor sends anything.
    EXPECT_EQ(sent.count(), 0);

    AnswerNextDialog([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("lineEdit")->setText("secret");
        ClickButton(dialog, "OKpushButton");
    });
    // The same steps with the right password succeed, which shows that the refusal above came from
    // the password alone.
    Action("switchMonitorAction")->trigger();
    EXPECT_TRUE(config->MonitorEnabled());
    EXPECT_EQ(sent.count(), 1);
}

TEST_F(MonitorSwitch, AUserWhoMayChangeSettingsIsNotAskedForThePassword)
{
    PasswordFor("secret");
    config->UserChangeAllowed(true);
    config->MonitorStatus(VELTRA::SOA_STATUS_OFF);
    QSignalSpy sent(&Tray(), &SystemTrayIcon::signalSettingChanged);
    // A password is set but no answer is armed, so returning from this call already shows that no
    // dialog opened.
    Action("switchMonitorAction")->trigger();
    EXPECT_EQ(sent.count(), 1);
}

TEST_F(TrayIcon, AnUnmanagedMachineOffersOnlyOpen)
{
    business = false;
    EXPECT_EQ(Visible(), Entries{"Open Veltra Zizadedud..."});
    Tray().DisplayProgramUpdateNotification(0);
    // The update entry belongs to the unmanaged menu too, but appears only after an update was
    // offered.
    EXPECT_EQ(Visible(), (Entries{"Open Veltra Zizadedud...", "Software update available"}));
}

TEST_F(TrayIcon, AManagedMachineShowsWhatTheUserMayDo)
{
    config->SOAModuleLoaded(false);
    config->UserScanAllowed(true);
    config->UserQuarantineAllowed(false);
    // Quarantine is missing because it is forbidden, the monitor entry because the module is not
    // loaded.
    EXPECT_EQ(Visible(), (Entries{"Open Veltra Zizadedud...", "Scan", "-", "Signature Update", "-", "Help", "About"}));
    // Opening the menu again keeps a forbidden entry hidden.
    Tray().TrayMenu()->popup(QPoint(0, 0));
    Tray().TrayMenu()->hide();
    EXPECT_FALSE(Action("quarantineAction")->isVisible());

    config->SOAModuleLoaded(true);
    config->UserMonitorOptionAllowed(false);
    config->UserUpdateAllowed(false);
    config->MonitorStatus(VELTRA::SOA_STATUS_ON);
    // The entry keeps its initial label although the configuration already says on; the text
    // follows at the next ConfigurationChanged.
    EXPECT_EQ(Action("switchMonitorAction")->text(), "Status Known");
    Tray().ConfigurationChanged();
    Tray().DisplayTrayMenu();
    Tray().TrayMenu()->hide();
    // Only the head of the menu is compared. Without the module Scan followed Open directly, so
    // the separator comes and goes with the monitor entry.
    EXPECT_EQ(Visible().mid(0, 3), (Entries{"Open Veltra Zizadedud...", "Disable Monitor", "-"}));
    // Greyed out, not hidden.
    EXPECT_FALSE(Action("switchMonitorAction")->isEnabled());
    EXPECT_FALSE(Action("signatureUpdateAction")->isEnabled());
    EXPECT_TRUE(Action("signatureUpdateAction")->isVisible());
    config->MonitorStatus(VELTRA::SOA_STATUS_OFF);
    Tray().ConfigurationChanged();
    EXPECT_EQ(Action("switchMonitorAction")->text(), "Enable Monitor");
}

TEST_F(TrayIcon, ADetectionIsShownWithItsFileAndStateText)
{
    const QString report = R"({"State":"6","FileName":"/Users/a/eicar.com"})";
    Tray().DisplayVirusNotification(report);
    ASSERT_EQ(notifications->History().size(), 1u);
    EXPECT_EQ(Last().title, "Malware detected");
    EXPECT_EQ(Last().text, "File: /Users/a/eicar.com\nAction: Moved to Quarantine");
    // The info is the whole report, unchanged, because a click later hands it to the GUI.
    EXPECT_EQ(Last().info, report);
    // No state: the text of code 0; no file: an empty name; a state past the table.
    Tray().DisplayVirusNotification(R"({"FileName":"/b"})");
    EXPECT_EQ(Last().text, "File: /b\nAction: Unknown");
    Tray().DisplayVirusNotification(R"({"State":"4000000000"})");
    // 4000000000 fits an unsigned 32-bit number but not a signed one, so it also checks that a
    // large state does not turn into a negative index.
    EXPECT_EQ(Last().text, "File: \nAction: Action error");
    // Not a report: nothing, and the last info stays.
    Tray().DisplayVirusNotification("no report");
    // Three reports were shown and the fourth input added nothing.
    EXPECT_EQ(notifications->History().size(), 3u);
    EXPECT_EQ(Tray().LastNotificationInfo(), R"({"State":"4000000000"})");
}

TEST_F(TrayIcon, AClickedDetectionStartsTheGuiWithTheReport)
{
    TrayTest::RecordingProgram(home.root, Gui);
    const QString first = R"({"State":"6","FileName":"/first"})";
    Tray().DisplayVirusNotification(first);
    Tray().DisplayVirusNotification(R"({"State":"2","FileName":"/second"})");
    // A click on the first one hands over the first report, and withdraws it.
    ASSERT_TRUE(notifications->Activate(notifications->History().front().id));
    // The report comes from the clicked notification and not from the latest one, which is /second
    // here.
    EXPECT_EQ(GuiStartedWith(), std::vector<std::string>{"report=" + first.toStdString()});
    // The history keeps withdrawn notifications, while the delivered list holds only those still
    // on display.
    EXPECT_EQ(notifications->Delivered().size(), 1u);
}

TEST_F(TrayIcon, AClickedDetectionGoesToTheRunningGuiThroughTheSocket)
{
    GuiRuns();
    QSignalSpy clicked(&Tray(), &SystemTrayIcon::signalMessageClicked);
    const QString report = R"({"State":"6","FileName":"/f"})";
    Tray().DisplayVirusNotification(report);
    ASSERT_TRUE(notifications->Activate(Last().id));
    ASSERT_EQ(clicked.count(), 1);
    // On the way to the running GUI the request ends with a newline; as a program argument it has
    // none.
    EXPECT_EQ(clicked.at(0).at(0).toString(), "report=" + report + "\n");
}

TEST_F(TrayIcon, MenuEntriesNameTheirPage)
{
    TrayTest::RecordingProgram(home.root, Gui);
    Action("scanAction")->trigger();
    // As an argument the page name carries two dashes, while the signal below carries it bare.
    EXPECT_EQ(GuiStartedWith(), std::vector<std::string>{"--ScanPage"});

    // This replaces the recording script at the GUI's path with a running process, which turns the
    // same menu entry from a start into a signal.
    GuiRuns();
    QSignalSpy pages(&Tray(), &SystemTrayIcon::signalButtonClicked);
    Action("scanAction")->trigger();
    Action("quarantineAction")->trigger();
    Action("signatureUpdateAction")->trigger();
    Action("openAction")->trigger(); // the GUI runs: nothing
    // Four entries were triggered, but opening a GUI that already runs sends no page.
    ASSERT_EQ(pages.count(), 3);
    EXPECT_EQ(pages.at(0).at(0).toString(), "ScanPage");
    EXPECT_EQ(pages.at(1).at(0).toString(), "QuarantinePage");
    EXPECT_EQ(pages.at(2).at(0).toString(), "UpdatePageAndStart");
}

TEST_F(TrayIcon, UpdateAndUninstallNotificationsAskForTheUpdater)
{
    QSignalSpy requests(&Tray(), &SystemTrayIcon::signalRequestSoftwareUpdate);
    Tray().DisplayProgramUpdateNotification(-1);
    // A status of -1 is no update: neither a notification nor the menu entry may appear.
    EXPECT_TRUE(notifications->History().empty());
    EXPECT_FALSE(Action("softwareUpdateAction")->isVisible());
    Tray().DisplayProgramUninstallNotification();
    EXPECT_EQ(Last().title, "Uninstall Veltra Zizadedud");
    EXPECT_EQ(Last().text, "Program Uninstall Veltra Zizadedud request received, click to uninstall...");
    // An uninstall request carries the update info, and its click leads to the same updater
    // request as an update.
    EXPECT_EQ(Last().info, "Program Update Available");
    notifications->Activate(Last().id);
    EXPECT_EQ(requests.count(), 1);
    Tray().DisplayProgramUpdateNotification(0);
    EXPECT_EQ(Last().title, "Update Veltra Zizadedud");
    EXPECT_EQ(Last().text, "Veltra Zizadedud is out of date. Click to update.");
    EXPECT_TRUE(Action("softwareUpdateAction")->isVisible());
    notifications->Activate(Last().id);
    Action("softwareUpdateAction")->trigger();
    // One request each from the uninstall click, the update click and the menu entry: 1 + 1 + 1 =
    // 3.
    EXPECT_EQ(requests.count(), 3);
}

TEST_F(TrayIcon, AClickedStatusNotificationOnlyBecomesTheLastInfo)
{
    TrayTest::RecordingProgram(home.root, Gui);
    QSignalSpy clicked(&Tray(), &SystemTrayIcon::signalMessageClicked);
    QSignalSpy requests(&Tray(), &SystemTrayIcon::signalRequestSoftwareUpdate);
    Tray().DisplayStatusNotification("Monitor is disabled");
    EXPECT_EQ(Last().title, "Information Veltra Zizadedud");
    EXPECT_EQ(Last().text, "Monitor is disabled");
    notifications->Activate(Last().id);
    // A program start would show up only after some time, so its absence is checked after a short
    // wait.
    QTest::qWait(200);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(requests.count(), 0);
    EXPECT_FALSE(TrayTest::RecordedArguments(home.root, Gui));
    // For a status text the info is the text itself, which is why the click has no report to hand
    // on.
    EXPECT_EQ(Tray().LastNotificationInfo(), "Monitor is disabled");
}

TEST_F(TrayIcon, WithoutANotificationServiceTheIconShowsTheMessage)
{
    notifications->Available(false);
    Tray().DisplayStatusNotification("No connection to HQS");
    EXPECT_TRUE(notifications->History().empty());
    // The info is kept although the centre never got the notification, and the click below depends
    // on it.
    EXPECT_EQ(Tray().LastNotificationInfo(), "No connection to HQS");
    // A click on the icon's message is a click on that notification.
    QSignalSpy clicks(PlatformUserNotification::instance(), &PlatformUserNotification::NotificationClicked);
    // Qt's messageClicked carries no argument, so the text in the resulting click has to come from
    // what the tray remembered.
    emit Tray().findChild<QSystemTrayIcon*>()->messageClicked();
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toString(), "No connection to HQS");
}

TEST_F(TrayIcon, ClearAllWithdrawsEveryNotificationAndNamesThem)
{
    Tray().DisplayStatusNotification("one");
    Tray().DisplayStatusNotification("two");
    // The names returned are the infos, oldest first; for status notifications these equal the
    // texts.
    EXPECT_EQ(PlatformUserNotification::instance()->ClearAll(), (QStringList{"one", "two"}));
    EXPECT_TRUE(notifications->Delivered().empty());
    // A second call finds nothing delivered and returns an empty list, not the old names again.
    EXPECT_TRUE(PlatformUserNotification::instance()->ClearAll().isEmpty());
}

// A left click on the icon (the desktop reports it as "activated") opens the menu, as a
// right click does; other reasons leave it closed (the desktop shows the context menu).
TEST_F(TrayIcon, AClickOnTheIconOpensTheMenu)
{
    auto* icon = Tray().findChild<QSystemTrayIcon*>();
    ASSERT_NE(icon, nullptr);
    QMenu* menu = Tray().TrayMenu();
    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick}) {
        // The signal is emitted by hand, so the test needs no desktop with a tray area.
        emit icon->activated(reason);
        EXPECT_FALSE(menu->isVisible()) << reason;
    }
    QSignalSpy shown(menu, &QMenu::aboutToShow);
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(menu->isVisible());
    // One click may open the menu only once; a second aboutToShow would mean that two handlers
    // react to it.
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(Visible().contains("Open Veltra Zizadedud..."));
    // Closed again so that no open popup remains when the icon is destroyed.
    menu->hide();
}

} // namespace
