/*
 * Runs the tray notifier as a Qt application: it loads the translation, builds the tray icon and
 * joins it to the background workers by signals. Reports, program updates and menu requests flow
 * to the icon, while clicks on its messages and buttons flow back to the socket server. One
 * configuration object is shared by the message worker, the icon and the status check. At quit the
 * workers are stopped and waited for, and what they queued for the icon is delivered before the
 * destructor removes it.
 */
#include "vlclientui-notifier/VLAVClientNotifierApplication.h"

#include "qtcommon/JobSetting.h"
#include "qtcommon/TranslationLoader.h"
#include "qtcommon/UserSettings.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlavcommon/SystemInfoCollect.h"
#include "vlclientui-notifier/QVLMacSystemTrayIcon.h"
#include "vlclientui-notifier/SoaReportReader.h"
#include "vlclientui-notifier/SystemTrayIcon.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QSettings>
#include <QTimer>

namespace {

QString language()
{
    QSettings settings(UserSettings::DefaultPath(), QSettings::NativeFormat);
    // An empty result means that no language is stored; LoadTranslation then takes the system's
    // language instead.
    return settings.value(QStringLiteral("Language"), QString()).toString();
}

} // namespace

VLAVClientNotifierApplication::VLAVClientNotifierApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , configSetting(std::make_shared<VELTRA::ConfigSetting>())
    , messageWorker(configSetting, std::make_shared<JobSetting>(), nullptr, nullptr,
                    std::make_shared<VELTRA::UpdateStatusSetting>(), nullptr,
                    std::make_shared<VELTRA::ScanProfileSetting>("SOD"),
                    std::make_shared<VELTRA::ScanProfileSetting>("SOA"), this)
    , socketServer(this)
    , updateWatcher(this)
    , soaReportReader(std::make_unique<SoaReportReader>(this))
{
    settingsFileWatcher.addPath(UserSettings::DefaultPath());
    LoadTranslation();
    // Built after LoadTranslation, so that texts translated during its construction already find
    // the installed catalogues.
    trayIcon = std::make_unique<SystemTrayIcon>(configSetting);

    connect(&updateWatcher, &SoftwareUpdateWatcher::signal_ProgramUpdate_received, trayIcon.get(),
            &SystemTrayIcon::DisplayProgramUpdateNotification);
    connect(&updateWatcher, &SoftwareUpdateWatcher::signal_ProgramUninstall_received, trayIcon.get(),
            &SystemTrayIcon::DisplayProgramUninstallNotification);
    connect(trayIcon.get(), &SystemTrayIcon::signalRequestSoftwareUpdate, &updateWatcher,
            &SoftwareUpdateWatcher::slot_ProgramUpdateNotificationClicked);
    connect(&settingsFileWatcher, &QFileSystemWatcher::fileChanged, this,
            &VLAVClientNotifierApplication::slotSettingFileChanged);
    connect(&settingsFileWatcher, &QFileSystemWatcher::directoryChanged, this,
            &VLAVClientNotifierApplication::slotSettingFileChanged);
    connect(trayIcon.get(), &SystemTrayIcon::signalMessageClicked, &socketServer,
            &NotificationLocalSocketServer::slot_Message_Clicked);
    connect(trayIcon.get(), &SystemTrayIcon::signalButtonClicked, &socketServer,
            &NotificationLocalSocketServer::slot_Button_Clicked);
    connect(&socketServer, &NotificationLocalSocketServer::DisplayTrayMenu, trayIcon.get(),
            &SystemTrayIcon::DisplayTrayMenu);
    connect(soaReportReader.get(), &SoaReportReader::signal_ReceiveReport, trayIcon.get(),
            &SystemTrayIcon::DisplayVirusNotification);
    // Started after its signal is connected, because a report emitted without a receiver would be
    // lost. The reader emits from its own thread, so each report reaches the icon as a queued call
    // in the GUI thread.
    soaReportReader->start(QThread::NormalPriority);
    if (Veltra::ProgramInfo::IsBusinessClient()) {
        connect(&messageWorker, &MessageWorker::signal_configuration_received, trayIcon.get(),
                &SystemTrayIcon::ConfigurationChanged);
        connect(&messageWorker, &MessageWorker::signal_configuration_received, this,
                &VLAVClientNotifierApplication::slotStatusChanged);
        connect(trayIcon.get(), &SystemTrayIcon::signalSettingChanged, &messageWorker,
                &MessageWorker::slot_setting_changed);
    }
    connect(this, &QCoreApplication::aboutToQuit, this, &VLAVClientNotifierApplication::OnAboutToQuit);

    if (socketServer.StartSocketServer()) {
        socketServer.start(QThread::NormalPriority);
    } else {
        // Seen as soon as main enters the event loop, which then ends with 1 through the
        // ordinary quit path.
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(1); });
    }
}

VLAVClientNotifierApplication::~VLAVClientNotifierApplication()
{
    // The body of the destructor runs before the members and the QApplication base are destroyed,
    // so the icon goes while both still exist.
    trayIcon.reset();
    // The notification centre talks to the session bus: it goes while the application
    // still exists.
    QVLMacSystemTrayIcon::UseCentre(nullptr);
}

void VLAVClientNotifierApplication::LoadTranslation()
{
    QString name = language();
    if (name.isEmpty())
        name = QString::fromStdString(SystemInfoCollect::ISOLangCode());
    const QLocale locale(name);
    QLocale::setDefault(locale);
    qWarning().noquote() << "VLAVClientNotifierApplication::LoadTranslation() " + locale.name();
    // Both translators are taken out before they are loaded again and put back afterwards, so a
    // reload does not leave the same translator in the list twice.
    removeTranslator(&appTranslator);
    removeTranslator(&commonTranslator);
    const QString owner = QStringLiteral("VLAVClientNotifierApplication::LoadTranslation()");
    TranslationLoader::Load(appTranslator, locale, QString(), QString(), QStringLiteral(":/translations/en.qm"), owner);
    TranslationLoader::Load(commonTranslator, locale, QStringLiteral("VlQtCommon"), QStringLiteral("-"),
                            QStringLiteral(":/translations/VlQtCommon-en.qm"), owner);
    // Qt asks the translator installed last first, so the application's own texts win over the
    // common ones.
    installTranslator(&commonTranslator);
    installTranslator(&appTranslator);
}

void VLAVClientNotifierApplication::slotSettingFileChanged(QString)
{
    // The watcher reports a change of any setting, so the stored language decides whether to
    // reload. Going from "de" to "de" does nothing, while removing the entry gives an empty text,
    // which differs from "de" and brings back the system's language.
    const QString current = language();
    if (current == lastLanguage)
        return;
    lastLanguage = current;
    qWarning() << "VLAVClientNotifierApplication::slotSettingFileChanged";
    LoadTranslation();
}

void VLAVClientNotifierApplication::slotStatusChanged(MessageWorker::SettingChangedType type)
{
    if (type != MessageWorker::SettingChangedStatus)
        return;
    for (const QString& message : states.Update(*configSetting, QDateTime::currentDateTime()))
        trayIcon->DisplayStatusNotification(message);
}

// The event loop is ending here, so calls still queued for the icon need the explicit delivery at
// the end. That delivery comes after the waits, when the workers can queue nothing more.
void VLAVClientNotifierApplication::OnAboutToQuit()
{
    qDebug() << "OnAboutToQuit called";
    // All three are told to stop before the first wait, so that they wind down side by side
    // instead of one after the other.
    socketServer.Stop();
    messageWorker.Stop();
    if (soaReportReader)
        soaReportReader->Stop();
    socketServer.wait();
    messageWorker.wait();
    if (soaReportReader) {
        // A QThread must not be destroyed while it runs, hence the wait before the reset. Calls
        // already queued belong to the receiving icon and outlive the reader.
        soaReportReader->wait();
        soaReportReader.reset();
    }
    // Reports the reader took from the daemon and handed over are shown, not dropped.
    sendPostedEvents(trayIcon.get(), QEvent::MetaCall);
}
