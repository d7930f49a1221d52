#pragma once
// FileWalkerThread: walks a list of target paths (files and folders) minus excluded paths
// in a thread of its own and hands every regular file it meets to Visit. The walk can be
// paused (between two files), resumed and stopped; a stopped walk still ends with
// FinishWalk. The GUI runs two of them side by side over the same targets: a counter, so
// the scan page knows the total, and the scan thread.
//
// Rules of the walk: each target is resolved (symbolic links, "." and ".."); a missing
// target, one on a network file system (unless network drives are asked for), an excluded
// one and a symbolic link to a folder are skipped. Folders are walked depth-first, hidden
// entries included, symbolic links inside neither reported nor followed; excluded folders
// are not entered. Exclusions count only while they exist.
//
// Threads: Start, Stop, Pause, Resume and ScanNetworkDrives come from the GUI thread;
// PreWalkCheck, Visit and FinishWalk run in the walker's thread.
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <set>
#include <string>

class FileWalkerThread : public QThread {
    Q_OBJECT

public:
    // How long the destructor waits for a walk to end after stopping it.
    static constexpr unsigned long EndWaitMs = 10000;
    // The folder under which macOS 10.15 and later also shows the user data of "/".
    static const QString DataVolumeFolder;

    explicit FileWalkerThread(QObject* parent = nullptr);
    ~FileWalkerThread() override;

    // Refused while a walk runs. The walk leaves out `excluded` and the built-in roots.
    void Start(const QList<QString>& paths, const QList<QString>& excluded);
    void Stop();
    // The walk waits after its current file.
    void Pause();
    void Resume();
    bool IsPaused() const { return m_pause.load(); }
    // For the next walk: false keeps the walk on local file systems.
    void ScanNetworkDrives(bool on) { m_networkDrives = on; }

    // The roots no walk enters: the kernel's and devices' folders, the quarantine and the
    // systems' per-user temporary folders.
    const QStringList& BuiltInExclusions() const { return m_builtInExclusions; }
    // The exclusions of the next (or running) walk.
    QStringList Exclusions() const { return m_exclusions; }

protected:
    void run() override;
    // Before the walk; false ends it without FinishWalk.
    virtual bool PreWalkCheck() = 0;
    virtual void Visit(const std::string& path) = 0;
    virtual void FinishWalk() = 0;
    // In the caller's thread, just before the walk starts (a subclass takes what it needs
    // of objects the GUI thread owns).
    virtual void BeforeStart() {}

    bool StopRequested() const { return m_stop.load(); }
    void SetExclusions(const QStringList& exclusions) { m_exclusions = exclusions; }
    // Whether the data-volume folder is kept out of walks (macOS 10.15 and later).
    virtual bool DataVolumeRule() const;

private:
    void walkTarget(const QString& target, const std::set<std::string>& all, const std::set<std::string>& folders);
    void pauseWait();

    std::atomic<bool> m_stop{false};
    QStringList m_exclusions;
    QStringList m_builtInExclusions;
    std::atomic<bool> m_pause{false};
    std::atomic<bool> m_networkDrives{false};
    QStringList m_walkPathList;
    QMutex m_pauseMutex;
    QWaitCondition m_pauseCondition;
};
