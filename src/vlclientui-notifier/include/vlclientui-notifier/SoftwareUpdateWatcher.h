#pragma once
// Decides when the tray offers a program update or asks to uninstall, and starts the
// installation's updater application when the user accepts. It watches the update
// files other components write and evaluates them a few seconds after start and on
// every change: on a managed ("business") machine the time stamps of
// "/etc/veltra/B2BPgmUpdate.cfg", elsewhere ("retail") the updater's own
// "/etc/veltra/RetailPgmUpdate.cfg" and, after a start of the updater, its flag file.
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

struct SoftwareUpdateWatcherOptions {
    int startDelayMs = 5000;          // the first evaluation after start
    std::string socketPath;           // the daemon's command socket when empty
    std::function<bool()> business;   // unset: whether the management agent is installed
};

class SoftwareUpdateWatcher : public QObject {
    Q_OBJECT

public:
    using Options = SoftwareUpdateWatcherOptions;
    enum PendingAction : std::int32_t { NoAction = 0, UpdateOffered = 1, UninstallRequested = 2 };

    explicit SoftwareUpdateWatcher(QObject* parent = nullptr, Options options = Options());

    std::int32_t Pending() const { return m_pendingAction; }
    // True while the program updater runs (never on a system without one).
    bool IsUpdating();
    void RetailProgramUpdateFileChanged(const QString& path);
    void BusinessProgramUpdateFileChanged(const QString& path);
    void StartCocoaProgramUpdater();
    void StartBusinessProgramUpdater();
    QStringList Watched() const { return m_watcher.files(); }

signals:
    void signal_ProgramUpdate_received(int result);
    void signal_ProgramUninstall_received();

public slots:
    void slot_ProgramUpdateNotificationClicked();
    void slot_ProgramUpdateFile_changed(QString path);
    void slot_UpdateTriggerTimer_timeout();

private:
    bool business() const;

    QFileSystemWatcher m_watcher;
    std::int32_t m_pendingAction = NoAction;
    // Since the last offer of an update (invalid before the first), on the monotonic clock:
    // setting the date neither repeats the offer early nor holds it back.
    QElapsedTimer m_lastUpdatePrompt;
    const Options m_options;
    QTimer m_startTimer;
};
