/*
 * Runs the tray icon with its menu and notifications and passes the user's choices on to the
 * graphical program. Page choices and report clicks first ask VlClientUiRunning(): a running
 * program is addressed by signal, otherwise it is started with matching arguments. Notifications
 * go out through ShowTrayNotification with an info text, which comes back to
 * slotMacOsXMessageClicked on a click and decides between software update and report. Which
 * entries show follows from the shared configuration, read again when the menu opens. The dialog
 * window itself stays hidden and serves as parent of the actions, the icon and the About dialog.
 */
#include "vlclientui-notifier/SystemTrayIcon.h"

#include "qtcommon/OptionPasswordDialog.h"
#include "qtcommon/ReportDataBase.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/MapSetting.h"
#include "vlavcommon/NumericVersion.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlavcommon/SystemInfoCollect.h"
#include "vlclientui-notifier/AboutDialog.h"
#include "vlclientui-notifier/DisableMonitorDialog.h"
#include "vlclientui-notifier/PlatformUserNotification.h"
#include "vlclientui-notifier/TrayPaths.h"
#include "vlutil/PidFileHandler.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QUrl>

// Info text that marks a notification as an update or uninstall request. slotMacOsXMessageClicked
// compares with it, so no other notification may carry the same info.
const char* const SystemTrayIcon::ProgramUpdateInfo = "Program Update Available";

namespace {

const QString Product = QStringLiteral("Veltra Zizadedud");

// The report a notification's text stands for; empty when it is none.
std::unique_ptr<VELTRA::MapSetting> parseReport(const QString& text)
{
    auto report = std::make_unique<VELTRA::MapSetting>(VELTRA::ReportKeys);
    if (!report->fromString(text.toStdString()))
        return nullptr;
    return report;
}

} // namespace

SystemTrayIcon::SystemTrayIcon(std::shared_ptr<VELTRA::ConfigSetting> config)
    : QDialog(nullptr, Qt::Dialog)
    , m_config(std::move(config))
{
    hide();
    // The icon takes the menu's pointer, so the menu has to exist first.
    CreateTrayMenu();
    CreateTrayIcon();
    m_trayIcon->setVisible(true);
    m_aboutDialog = new AboutDialog(m_config, this);
    m_aboutDialog->setModal(false);
    connect(PlatformUserNotification::instance(), &PlatformUserNotification::NotificationClicked, this,
        &SystemTrayIcon::slotMacOsXMessageClicked);
    connect(m_trayMenu.get(), &QMenu::aboutToShow, this, &SystemTrayIcon::ConfigMenuEntryVisibility);
}

// The icon is also a child of this dialog, but children are deleted only after the members, by
// which time m_trayMenu would be gone. Deleting it here takes it off the child list.
SystemTrayIcon::~SystemTrayIcon()
{
    // The icon refers to the menu: it goes first.
    delete m_trayIcon;
    m_trayIcon = nullptr;
}

QAction* SystemTrayIcon::addAction(const QString& text, const char* name, void (SystemTrayIcon::*slot)())
{
    // The action belongs to the dialog and not to the menu; the caller places it in the menu, in
    // the order wanted.
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void SystemTrayIcon::CreateTrayMenu()
{
    m_trayMenu = std::make_unique<QMenu>();
    m_openAction
        = addAction(QCoreApplication::translate("QObject", "Open %1...", "System tray action item text").arg(Product),
            "openAction", &SystemTrayIcon::ShowDialog);
    m_trayMenu->addAction(m_openAction);
    m_softwareUpdateAction
        = addAction(QCoreApplication::translate("QObject", "Software update available", "System tray action item text"),
            "softwareUpdateAction", &SystemTrayIcon::RequestSoftwareUpdate);
    m_switchMonitorAction
        = addAction(QCoreApplication::translate("QObject", "Status Known", "System tray action item text"),
            "switchMonitorAction", &SystemTrayIcon::ShowSwitchMonitorDialog);
    m_scanAction = addAction(QCoreApplication::translate("QObject", "Scan", "System tray action item text"),
        "scanAction", &SystemTrayIcon::ShowDialogAndScan);
    m_quarantineAction = addAction(QCoreApplication::translate("QObject", "Quarantine", "System tray action item text"),
        "quarantineAction", &SystemTrayIcon::ShowDialogAndQuarantine);
    m_signatureUpdateAction
        = addAction(QCoreApplication::translate("QObject", "Signature Update", "System tray action item text"),
            "signatureUpdateAction", &SystemTrayIcon::ShowDialogAndUpdateAndStart);
    m_helpAction = addAction(QCoreApplication::translate("QObject", "Help", "System tray action item text"),
        "helpAction", &SystemTrayIcon::ShowHelpHtmlPage);
    m_aboutAction = addAction(QCoreApplication::translate("QObject", "About", "System tray action item text"),
        "aboutAction", &SystemTrayIcon::ShowAboutDialog);

    m_trayMenu->addAction(m_switchMonitorAction);
    m_separator1 = m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_scanAction);
    m_trayMenu->addAction(m_quarantineAction);
    m_separator2 = m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_signatureUpdateAction);
    m_trayMenu->addAction(m_softwareUpdateAction);
    m_separator3 = m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_helpAction);
    m_trayMenu->addAction(m_aboutAction);
    // Stays hidden until DisplayProgramUpdateNotification offers an update;
    // ConfigMenuEntryVisibility leaves it alone.
    m_softwareUpdateAction->setVisible(false);
    // Uses the actions and separators through their pointers, so it comes after they have been
    // created.
    ConfigMenuEntryVisibility();
}

void SystemTrayIcon::CreateTrayIcon()
{
    QIcon icon(QStringLiteral(":/images/systemtray.svg"));
    // As a mask, the icon gives only its shape, and macOS colours it to suit the menu bar.
    icon.setIsMask(true);
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_trayMenu.get());
    m_trayIcon->setIcon(icon);
    m_trayIcon->setToolTip(Product);
    // The desktop opens the context menu on a right click itself; a left click reaches the
    // program as "activated" and opens the same menu.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_trayMenu->popup(QCursor::pos());
    });
}

bool SystemTrayIcon::VlClientUiRunning()
{
    const QString executable = TrayPaths::GuiExecutable();
    // The encodeName temporaries live until the full call has ended, so the constData pointers
    // hold for its whole length.
    const bool running = PidFileHandler::IsProcessRunning(
        QFile::encodeName(TrayPaths::GuiPidFile()).constData(), QFile::encodeName(executable).constData());
    qWarning().noquote() << executable + (running ? " is already" : " is not") + " running";
    return running;
}

void SystemTrayIcon::StartUserInterface(QStringList arguments)
{
    const QString executable = TrayPaths::GuiExecutable();
    if (!QFileInfo::exists(executable)) {
        qWarning().noquote() << "VLAVClientNotifierApplication::StartUserInterface() Can not find the command "
                + executable;
        return;
    }
    // Detached, so the started program lives on when this one ends; the empty working folder means
    // it inherits the current one.
    QProcess::startDetached(executable, arguments, QString());
}

void SystemTrayIcon::ShowDialog()
{
    if (!VlClientUiRunning())
        StartUserInterface();
}

void SystemTrayIcon::OpenPage(const QString& page)
{
    // The same page name travels two ways: "ScanPage" as the signal's argument, "--ScanPage" on
    // the command line of a new process.
    if (VlClientUiRunning())
        emit signalButtonClicked(page);
    else
        StartUserInterface({ QStringLiteral("--") + page });
}

void SystemTrayIcon::ShowDialogAndScan() { OpenPage(QStringLiteral("ScanPage")); }
void SystemTrayIcon::ShowDialogAndQuarantine() { OpenPage(QStringLiteral("QuarantinePage")); }
void SystemTrayIcon::ShowDialogAndUpdateAndStart() { OpenPage(QStringLiteral("UpdatePageAndStart")); }
void SystemTrayIcon::RequestSoftwareUpdate() { emit signalRequestSoftwareUpdate(); }
void SystemTrayIcon::ShowAboutDialog() { m_aboutDialog->show(); }

// Turns the monitor on at once if it is not on, and otherwise asks how to disable it. The values
// go into m_config before the signal, since signalSettingChanged carries only the action and not
// the settings.
void SystemTrayIcon::ShowSwitchMonitorDialog()
{
    const std::string password = m_config->OptionsPassword();
    // The password is asked for only when one is set and user changes are not allowed; cancelling
    // leaves the settings unchanged.
    if (!password.empty() && !m_config->UserChangeAllowed()) {
        OptionPasswordDialog dialog(QString::fromStdString(password), nullptr);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    if (m_config->MonitorStatus() != VELTRA::SOA_STATUS_ON) {
        m_config->MonitorEnabled(true);
        m_config->MonitorDisableType(VELTRA::DISABLE_UNTIL_ENABLED);
        qDebug() << "VLAVDialog::slot_actionswitchMonitor_triggered()";
        emit signalSettingChanged(MessageWorker::SettingActionSendConfig);
        return;
    }
    DisableMonitorDialog dialog(nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto [type, minutes] = dialog.SelectedDisabling();
    m_config->MonitorDisableMinute(minutes);
    m_config->MonitorDisableType(type);
    m_config->MonitorEnabled(false);
    emit signalSettingChanged(MessageWorker::SettingActionSendConfig);
}

void SystemTrayIcon::ShowHelpHtmlPage()
{
    const QString language = QString::fromStdString(SystemInfoCollect::ISOLangCode());
    qWarning().noquote() << "VLAVClientNotifierApplication::ShowHelpHtmlPage() " + language;
    QDir help = QFileInfo(TrayPaths::GuiExecutable()).dir();
    qWarning().noquote() << "VLAVClientNotifierApplication::ShowHelpHtmlPage() basepath = " + help.path();
    // With the program at /opt/x/bin/ui this leads to /opt/x/Help; cd fails when that folder is
    // missing.
    if (!help.cd(QStringLiteral("../Help"))) {
        qWarning() << "VLAVClientNotifierApplication::ShowHelpHtmlPage() can not cd to ../Help";
        return;
    }
    // A language without a folder of its own, or an empty code, gets the English page: "de" opens
    // Help/de/index.html if Help/de exists, else Help/en/index.html.
    const QString folder = !language.isEmpty() && help.exists(language) ? language : QStringLiteral("en");
    const QString page = help.absolutePath() + QLatin1Char('/') + folder + QStringLiteral("/index.html");
    qWarning().noquote() << "VLAVClientNotifierApplication::ShowHelpHtmlPage() url_string = " + page;
    QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

// Without an HQS client the entries handled here are all hidden, which leaves Open and, once
// offered, the software update.
void SystemTrayIcon::ConfigMenuEntryVisibility()
{
    const bool business = m_config->IsHQSClient();
    m_switchMonitorAction->setVisible(business && m_config->SOAModuleLoaded());
    // The separator closes the monitor entry's group and disappears with it.
    m_separator1->setVisible(m_switchMonitorAction->isVisible());
    m_scanAction->setVisible(business && m_config->UserScanAllowed());
    m_quarantineAction->setVisible(business && m_config->UserQuarantineAllowed());
    m_separator2->setVisible(business);
    m_signatureUpdateAction->setVisible(business);
    m_separator3->setVisible(business);
    m_helpAction->setVisible(business);
    m_aboutAction->setVisible(business);
}

void SystemTrayIcon::ConfigurationChanged()
{
    // A missing permission to switch the monitor or update signatures only greys out the entry,
    // while scan and quarantine vanish altogether. Without an HQS client these entries are hidden
    // anyway and left as they are.
    if (m_config->IsHQSClient()) {
        m_switchMonitorAction->setVisible(m_config->SOAModuleLoaded());
        m_switchMonitorAction->setEnabled(m_config->UserMonitorOptionAllowed());
        m_scanAction->setVisible(m_config->UserScanAllowed());
        m_quarantineAction->setVisible(m_config->UserQuarantineAllowed());
        m_signatureUpdateAction->setEnabled(m_config->UserUpdateAllowed());
        m_switchMonitorAction->setText(m_config->MonitorStatus() == VELTRA::SOA_STATUS_ON
                ? tr("Disable Monitor", "System tray action item text")
                : tr("Enable Monitor", "System tray action item text"));
    }
    m_aboutDialog->OnUpdateStatus();
}

void SystemTrayIcon::DisplayTrayMenu()
{
    ConfigMenuEntryVisibility();
    m_trayMenu->show();
}

void SystemTrayIcon::ShowTrayNotification(const QString& titleText, const QString& text, const QString& info)
{
    // Has the click handler set up before the message goes out.
    PlatformUserNotification::instance();
    PlatformUserNotification::ShowMessage(*m_trayIcon, titleText, text, info, QSystemTrayIcon::NoIcon);
    // A click overwrites this with the info of the notification that was clicked, which may be an
    // older one.
    m_lastNotificationInfo = info;
}

void SystemTrayIcon::DisplayVirusNotification(QString serializedReportData)
{
    const auto report = parseReport(serializedReportData);
    if (!report)
        return;
    const QString file = QString::fromStdString(report->getString(VELTRA::ReportKeys[VELTRA::ReportKeyFileName], ""));
    const unsigned state = report->getUInt32(VELTRA::ReportKeys[VELTRA::ReportKeyState], 0);
    const QString stateText = ReportDataBase().status_txt(static_cast<int>(state));
    // The serialised report goes along as info, so that a click can hand the full report to the
    // graphical program. Both values go into one arg() call, so a file name containing "%2" is not
    // taken for a placeholder.
    ShowTrayNotification(QCoreApplication::translate("QObject", "Malware detected", "Notification title"),
        QCoreApplication::translate("QObject", "File: %1\nAction: %2", "Notification text").arg(file, stateText),
        serializedReportData);
}

// The message doubles as info, so a click on it reaches MessageClicked, which drops what does not
// parse as a report.
void SystemTrayIcon::DisplayStatusNotification(QString message)
{
    ShowTrayNotification(
        QCoreApplication::translate("QObject", "Information %1", "Notification title").arg(Product), message, message);
}

bool SystemTrayIcon::ProgramUpdateNotificationsSupported()
{
    if (Veltra::ProgramInfo::CurrentLayout() != Veltra::ProgramInfo::Layout::MacOS)
        return true;
    // Compared as a version: in text order "10.9" would come after "10.14" and pass.
    return NumericVersion::Compare(SystemInfoCollect::OsVersion(), "10.14") >= 0;
}

void SystemTrayIcon::DisplayProgramUpdateNotification(int result)
{
    if (result != 0 || !ProgramUpdateNotificationsSupported()) {
        qWarning().noquote() << "VLAVClientNotifierApplication::slotProgramUpdateReceived()" << result;
        return;
    }
    ShowTrayNotification(QCoreApplication::translate("QObject", "Update %1", "Notification title").arg(Product),
        QCoreApplication::translate("QObject", "%1 is out of date. Click to update.", "Notification text").arg(Product),
        QString::fromLatin1(ProgramUpdateInfo));
    // The notification can vanish unread; the menu entry keeps the offer within reach.
    m_softwareUpdateAction->setVisible(true);
}

// Carries the same info as an update offer, so a click emits the same signalRequestSoftwareUpdate.
// The difference is not kept in this class but in m_pendingAction of SoftwareUpdateWatcher.
void SystemTrayIcon::DisplayProgramUninstallNotification()
{
    ShowTrayNotification(QCoreApplication::translate("QObject", "Uninstall %1", "Notification title").arg(Product),
        QCoreApplication::translate(
            "QObject", "Program Uninstall %1 request received, click to uninstall...", "Notification text")
            .arg(Product),
        QString::fromLatin1(ProgramUpdateInfo));
}

void SystemTrayIcon::slotMacOsXMessageClicked(QString info)
{
    qWarning().noquote() << "VLAVDialog::slotMacOsXMessageClicked " + info;
    if (info.isEmpty())
        return;
    // MessageClicked takes the report from this member, so it must be set before that call.
    m_lastNotificationInfo = info;
    if (info == QLatin1String(ProgramUpdateInfo))
        emit signalRequestSoftwareUpdate();
    else
        MessageClicked();
}

void SystemTrayIcon::MessageClicked()
{
    if (!parseReport(m_lastNotificationInfo))
        return;
    // Held over the check and the start, so that two clicks do not run through them at once.
    QMutexLocker lock(&m_clickMutex);
    // A running program gets the report with a newline at its end, a new process gets it as one
    // argument without.
    if (VlClientUiRunning())
        emit signalMessageClicked(QStringLiteral("report=") + m_lastNotificationInfo + QLatin1Char('\n'));
    else
        StartUserInterface({ QStringLiteral("report=") + m_lastNotificationInfo });
}
