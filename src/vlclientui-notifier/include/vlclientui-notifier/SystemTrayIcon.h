#pragma once
// The tray icon with its menu, the notifications of detections, status changes and
// program updates, and the bridge to the GUI: a menu entry or a clicked detection either
// starts the GUI with an argument naming the page, or, while the GUI runs, is handed to
// it through the tray socket (signalMessageClicked, signalButtonClicked).
//
// The object is a hidden dialog that owns the menu, its actions, the icon and the About
// dialog. On a machine without the management agent the menu offers only Open (and the
// software update once one was offered).
#include "qtcommon/MessageWorker.h"
#include "vlavclientintf/ConfigSetting.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <memory>

class AboutDialog;

class SystemTrayIcon : public QDialog {
    Q_OBJECT

public:
    static const char* const ProgramUpdateInfo; // "Program Update Available"

    explicit SystemTrayIcon(std::shared_ptr<VELTRA::ConfigSetting> config);
    ~SystemTrayIcon() override;

    QMenu* TrayMenu() { return m_trayMenu.get(); }
    AboutDialog* About() { return m_aboutDialog; }
    const QString& LastNotificationInfo() const { return m_lastNotificationInfo; }
    bool VlClientUiRunning();
    // Whether the program-update offer may be shown here: on macOS from 10.14 on; other
    // systems have no such gate.
    static bool ProgramUpdateNotificationsSupported();

signals:
    void signalMessageClicked(QString messageText);
    void signalButtonClicked(QString buttonName);
    void signalSettingChanged(MessageWorker::SettingActionType changeType);
    void signalRequestSoftwareUpdate();

public slots:
    void ConfigurationChanged();
    void DisplayTrayMenu();
    void DisplayProgramUpdateNotification(int result);
    void DisplayProgramUninstallNotification();
    void DisplayStatusNotification(QString message);
    void DisplayVirusNotification(QString serializedReportData);

private slots:
    void MessageClicked();
    void slotMacOsXMessageClicked(QString info);
    void ShowAboutDialog();
    void ShowHelpHtmlPage();
    void ShowDialogAndScan();
    void ShowDialogAndQuarantine();
    void ShowSwitchMonitorDialog();
    void ShowDialogAndUpdateAndStart();
    void ShowDialog();
    void RequestSoftwareUpdate();
    void StartUserInterface(QStringList arguments = QStringList());
    void ConfigMenuEntryVisibility();

private:
    void CreateTrayMenu();
    void CreateTrayIcon();
    void ShowTrayNotification(const QString& title, const QString& text, const QString& info);
    // A menu entry that leads to a page: the running GUI is told, else started on it.
    void OpenPage(const QString& page);
    QAction* addAction(const QString& text, const char* name, void (SystemTrayIcon::*slot)());

    std::shared_ptr<VELTRA::ConfigSetting> m_config;
    QSystemTrayIcon* m_trayIcon = nullptr; // child of this object
    std::unique_ptr<QMenu> m_trayMenu;
    AboutDialog* m_aboutDialog = nullptr; // child of this object
    QAction* m_openAction = nullptr;
    QAction* m_switchMonitorAction = nullptr;
    QAction* m_scanAction = nullptr;
    QAction* m_quarantineAction = nullptr;
    QAction* m_signatureUpdateAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_softwareUpdateAction = nullptr;
    QAction* m_separator1 = nullptr;
    QAction* m_separator2 = nullptr;
    QAction* m_separator3 = nullptr;
    QString m_lastNotificationInfo;
    QMutex m_clickMutex;
};
