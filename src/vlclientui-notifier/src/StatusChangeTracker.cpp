/*
 * Compares the current settings with the states kept from the previous call and returns texts for
 * what has changed. The connection text is an entry of its own, while the monitor, daemon and scan
 * server lines are joined into one further entry. The states live in the object, so successive
 * calls must go to the same tracker.
 */
#include "vlclientui-notifier/StatusChangeTracker.h"

#include <QCoreApplication>

namespace {

// 2 running (recorded at once in `recorded`), 1 stopped, 0 unknown.
int runningState(VELTRA::ConfigSetting::Status status, int& recorded)
{
    // Recording 2 here makes the caller's comparison equal, so a return to running is silent, yet
    // the next stop counts as a change again.
    if (status == 1) {
        recorded = 2;
        return 2;
    }
    return status == -1 ? 1 : 0;
}

void appendLine(QString& message, const QString& line)
{
    if (!message.isEmpty())
        message += QLatin1Char('\n');
    message += line;
}

} // namespace

QStringList StatusChangeTracker::Update(const VELTRA::ConfigSetting& config, const QDateTime& now)
{
    QStringList notifications;

    QString connection
        = QCoreApplication::translate("VLAVClientNotifierApplication", "No connection to HQS", "Connection status");
    int connectionState = 1;
    const std::string lastSync = config.HQSLastSyncTime();
    if (config.HQSConnectStatus() == 1 && config.HQSSyncInterval() > 0 && !lastSync.empty()) {
        const QDateTime synced = QDateTime::fromString(QString::fromStdString(lastSync), Qt::ISODate);
        // A time that does not parse counts as now.
        const qint64 age = synced.isValid() ? synced.secsTo(now) : 0;
        // The last sync may be up to two intervals old: with 60 seconds, an age of 120 still
        // counts as connected and 121 does not.
        if (age <= 2 * static_cast<qint64>(config.HQSSyncInterval())) {
            connection
                = QCoreApplication::translate("VLAVClientNotifierApplication", "Connected to HQS", "Connection status");
            connectionState = 2;
        }
    }
    if (connectionState != hqsConnectionState) {
        hqsConnectionState = connectionState;
        notifications.append(connection);
    }

    const int daemon = runningState(config.IsVlavclientdRunning(), daemonState);
    const int scanServer = runningState(config.IsScanServerRunning(), scanServerState);

    QString message;
    if (config.MonitorStatus() != 3 && config.SOAModuleLoaded() && monitorState != 1) {
        monitorState = 1;
        message = QCoreApplication::translate("VLAVClientNotifierApplication", "Monitor is disabled", "RTP status");
    }
    // Going from 2 to 1 adds the line once; the next call finds 1 already stored and stays silent.
    if (daemon != daemonState) {
        daemonState = daemon;
        appendLine(message,
            QCoreApplication::translate(
                "VLAVClientNotifierApplication", "Vlavclientd is not running", "Application status"));
    }
    if (scanServer != scanServerState) {
        scanServerState = scanServer;
        appendLine(message,
            QCoreApplication::translate(
                "VLAVClientNotifierApplication", "Scan server is not running", "Application status"));
    }
    if (!message.isEmpty())
        notifications.append(message);
    return notifications;
}
