/*
 * Watches the retail and business update files, signals when an update or uninstall is due, and
 * starts the updater when the notification is clicked. File changes and a single delayed check at
 * startup lead to the same two readers, which emit signal_ProgramUpdate_received (0 for an offer,
 * other values for a status) or signal_ProgramUninstall_received. The business reader also leaves
 * its finding in m_pendingAction, which a later click turns into the updater's argument.
 */
#include "vlclientui-notifier/SoftwareUpdateWatcher.h"

#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavclientintf/VLDateTimeParser.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlclientui-notifier/TrayPaths.h"
#include "vlutil/PidFileHandler.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <Poco/AutoPtr.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/Exception.h>
#include <Poco/Util/PropertyFileConfiguration.h>

namespace {

// Throws a Poco exception when the file cannot be opened, so callers keep it inside their try
// block. The AutoPtr takes over the new object's single reference.
Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> load(const QString& path)
{
    return new Poco::Util::PropertyFileConfiguration(QFile::encodeName(path).toStdString());
}

} // namespace

SoftwareUpdateWatcher::SoftwareUpdateWatcher(QObject* parent, Options options)
    : QObject(parent)
    , m_options(std::move(options))
{
    // QFileSystemWatcher cannot watch a path that does not exist, so only files present now are
    // added.
    for (const QString& file : {TrayPaths::RetailUpdateFile(), TrayPaths::BusinessUpdateFile()})
        if (QFileInfo::exists(file))
            m_watcher.addPath(file);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &SoftwareUpdateWatcher::slot_ProgramUpdateFile_changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &SoftwareUpdateWatcher::slot_ProgramUpdateFile_changed);
    qWarning() << "SoftwareUpdateWatcher::SoftwareUpdateWatcher()";
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, &SoftwareUpdateWatcher::slot_UpdateTriggerTimer_timeout);
    // The watcher reports only later changes, so this one check finds an update recorded before
    // the program started.
    m_startTimer.start(m_options.startDelayMs);
}

bool SoftwareUpdateWatcher::business() const
{
    // A function given in the options takes precedence over what ProgramInfo says.
    return m_options.business ? m_options.business() : Veltra::ProgramInfo::IsBusinessClient();
}

bool SoftwareUpdateWatcher::IsUpdating()
{
    const std::string updater = Veltra::ProgramInfo::VlUpdaterPath().toString();
    // An empty pattern would match every process.
    return !updater.empty() && PidFileHandler::IsProcessRunning(updater.c_str());
}

void SoftwareUpdateWatcher::slot_UpdateTriggerTimer_timeout()
{
    if (business())
        BusinessProgramUpdateFileChanged(TrayPaths::BusinessUpdateFile());
    else
        RetailProgramUpdateFileChanged(TrayPaths::RetailUpdateFile());
}

void SoftwareUpdateWatcher::slot_ProgramUpdateFile_changed(QString path)
{
    qWarning().noquote() << "SoftwareUpdateWatcher::slot_fileSystemWatch_triggered " + path;
    // Whatever is not the business file goes to the retail reader, the flag file of
    // StartCocoaProgramUpdater included.
    if (path == TrayPaths::BusinessUpdateFile())
        BusinessProgramUpdateFileChanged(path);
    else
        RetailProgramUpdateFileChanged(path);
    qWarning() << "SoftwareUpdateWatcher::slot_fileSystemWatch_triggered()";
}

void SoftwareUpdateWatcher::RetailProgramUpdateFileChanged(const QString& path)
{
    // The flag file is watched for one change only; StartCocoaProgramUpdater adds it again at the
    // next start of the updater.
    if (path == TrayPaths::UpdateFlagFile())
        m_watcher.removePath(path);
    try {
        const auto file = load(path);
        const int status = file->getInt("UpdateStatus", 0);
        if (status != 0) {
            qWarning().noquote() << "SoftwareUpdateWatcher::slot_RetailProgramUpdateFile_changed() " +
                                        QString::number(status);
            emit signal_ProgramUpdate_received(status);
        }
        // Independent of the status: UpdateStatus 3 with an available time set emits 3 and then 0.
        if (!file->getString("ProgramUpdateAvailableTime", "").empty())
            emit signal_ProgramUpdate_received(0);
        else
            qWarning() << "UpdatePage::slot_fileSystemWatch_triggered no available Update time Set.";
    } catch (const Poco::Exception&) {
        qWarning() << "SoftwareUpdateWatcher::slot_RetailProgramUpdateFile_changed Exception!";
    }
}

void SoftwareUpdateWatcher::BusinessProgramUpdateFileChanged(const QString&)
{
    const QString path = TrayPaths::BusinessUpdateFile();
    try {
        const auto file = load(path);
        const std::string done = file->getString("B2BProgramUpdateDoneTime", "");
        const std::string available = file->getString("B2BProgramUpdateAvailableTime", "");
        const std::string uninstall = file->getString("B2BProgramUninstallTime", "");
        const VLDateTimeParser parser(Poco::DateTimeFormat::ISO8601_FORMAT);
        constexpr qint64 DayMs = 24LL * 60 * 60 * 1000;
        // An offer is repeated only after more than 24 hours, 86,400,000 ms, counted in this
        // object; a restart of the program allows it at once.
        const bool mayRepeat = !m_lastUpdatePrompt.isValid() || m_lastUpdatePrompt.elapsed() > DayMs;
        // For an update available at 10:00, done at 10:00 or 12:00 counts as installed; done at
        // 09:00 belongs to an earlier update, so the offer is made.
        const bool doneSince = !done.empty() && !available.empty() &&
                               parser.parse(done).timestamp() >= parser.parse(available).timestamp();
        if (!available.empty() && mayRepeat && !doneSince) {
            m_lastUpdatePrompt.start();
            m_pendingAction = UpdateOffered;
            emit signal_ProgramUpdate_received(0);
        }
        // Handled after the update, so when both apply, both signals go out and a click means
        // uninstall.
        if (!uninstall.empty()) {
            m_pendingAction = UninstallRequested;
            emit signal_ProgramUninstall_received();
        }
    } catch (const Poco::Exception&) {
        qWarning().noquote() << "UpdatePage::slot_fileSystemWatch_triggered Exception by reading " + path;
    }
}

void SoftwareUpdateWatcher::slot_ProgramUpdateNotificationClicked()
{
    qWarning() << "SoftwareUpdateWatcher::slot_ProgramUpdateNotificationClicked() ";
    if (business())
        StartBusinessProgramUpdater();
    else if (!IsUpdating())
        StartCocoaProgramUpdater();
}

void SoftwareUpdateWatcher::StartBusinessProgramUpdater()
{
    QStringList arguments;
    // With no finding recorded, the updater starts without an argument.
    if (m_pendingAction == UninstallRequested)
        arguments << QStringLiteral("uninstall");
    else if (m_pendingAction == UpdateOffered)
        arguments << QStringLiteral("update");
    const QString updater = TrayPaths::UpdaterApplication();
    if (!QFileInfo::exists(updater)) {
        qWarning().noquote() << "Can not find the command " + updater;
        return;
    }
    if (!QProcess::startDetached(updater, arguments, QString())) {
        qWarning().noquote() << "starting " + updater + " failed.";
        return;
    }
    qWarning().noquote() << "started " + updater + " successfully";
    // The daemon is told once the updater process has started; an uninstall or a failed start is
    // not reported to it.
    if (m_pendingAction == UpdateOffered)
        VELTRA::VLAVClientConnector(m_options.socketPath).B2BPgmUpdateDone();
}

void SoftwareUpdateWatcher::StartCocoaProgramUpdater()
{
    const QString updater = TrayPaths::UpdaterApplication();
    if (!QFileInfo::exists(updater)) {
        qWarning().noquote() << "Can not find the command " + updater;
        return;
    }
    if (!QProcess::startDetached(updater, {QStringLiteral("update")}, QString())) {
        qWarning().noquote() << "starting " + updater + " failed";
        emit signal_ProgramUpdate_received(-1);
        return;
    }
    const QString flag = TrayPaths::UpdateFlagFile();
    // The watcher needs an existing file, so an empty one is created. The inner scope closes it
    // before the path is added.
    if (!QFileInfo::exists(flag)) {
        QFile file(flag);
        file.open(QIODevice::WriteOnly);
    }
    m_watcher.addPath(flag);
    qWarning().noquote() << "started " + updater + " successfully";
}
