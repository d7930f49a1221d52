#pragma once
// The tray application's Qt application object. It owns the shared settings objects and
// every part of the tray (daemon poller, tray socket server, software-update watcher,
// on-access report reader, tray icon), wires them, follows the language of the per-user
// settings file, turns status changes of the client daemon into notifications (managed
// machines) and stops the threads when the application quits.
#include "qtcommon/MessageWorker.h"
#include "vlclientui-notifier/NotificationLocalSocketServer.h"
#include "vlclientui-notifier/SoftwareUpdateWatcher.h"
#include "vlclientui-notifier/StatusChangeTracker.h"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QString>
#include <QTranslator>

#include <memory>

class SoaReportReader;
class SystemTrayIcon;

class VLAVClientNotifierApplication : public QApplication {
    Q_OBJECT

public:
    VLAVClientNotifierApplication(int& argc, char** argv);
    ~VLAVClientNotifierApplication() override;

    void LoadTranslation();

public slots:
    void slotSettingFileChanged(QString filePath);
    void OnAboutToQuit();
    void slotStatusChanged(MessageWorker::SettingChangedType type);

private:
    std::shared_ptr<VELTRA::ConfigSetting> configSetting;
    MessageWorker messageWorker;
    NotificationLocalSocketServer socketServer;
    SoftwareUpdateWatcher updateWatcher;
    std::unique_ptr<SystemTrayIcon> trayIcon;
    std::unique_ptr<SoaReportReader> soaReportReader;
    QTranslator appTranslator;
    QTranslator commonTranslator;
    QFileSystemWatcher settingsFileWatcher;
    QString lastLanguage;
    StatusChangeTracker states;
};
