/*
 * Walks a list of files and folders on a thread of its own and hands the files that pass the
 * exclusions to Visit. Start stores the lists and launches run, which sorts the exclusions into
 * two sets and calls walkTarget for one target after another. Stop, Pause and Resume set flags
 * shared with that thread: the walk tests m_stop between files and blocks in pauseWait after a
 * Visit. FinishWalk closes a walk, also one that was stopped or had no targets, but not one that
 * PreWalkCheck turned down.
 */
#include "qtcommon/FileWalkerThread.h"

#include "vlavcommon/DirectoryFilterIterator.h"
#include "vlavscan/ExclusionFilter.h"
#include "vlavscan/MacOSDataVolume.h"
#include "vlutil/FileSystemDetect.h"
#include "vlutil/SystemPath.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <exception>

const QString FileWalkerThread::DataVolumeFolder = QStringLiteral("/System/Volumes/Data");

namespace {

// Files only, symbolic links left out, hidden entries included; local file systems only.
constexpr int WalkFilter = VELTRA::DirectoryFilterIterator::Files | VELTRA::DirectoryFilterIterator::NoSymLinks |
                           VELTRA::DirectoryFilterIterator::Hidden;
constexpr int LocalOnly = VELTRA::DirectoryFilterIterator::LocalOnly;

} // namespace

FileWalkerThread::FileWalkerThread(QObject* parent) : QThread(parent)
{
    m_builtInExclusions << QStringLiteral("/sys") << QStringLiteral("/proc") << QStringLiteral("/dev")
                        << QString::fromStdString(Veltra::SystemPath("/private/var/veltra/qpath/"))
                        << QStringLiteral("/private/var/folders") << QStringLiteral("/var/folders");
}

FileWalkerThread::~FileWalkerThread()
{
    // Stop also wakes a paused walk, which would otherwise sleep through the whole wait.
    Stop();
    wait(EndWaitMs);
}

void FileWalkerThread::Start(const QList<QString>& paths, const QList<QString>& excluded)
{
    if (isRunning()) {
        qDebug() << "ScanThread::start(): Thread already running, won't start another one.";
        return;
    }
    // The thread reads these lists without a lock, so they have to be complete before start().
    m_walkPathList = paths;
    m_exclusions = excluded + m_builtInExclusions;
    m_stop = false;
    m_pause = false;
    BeforeStart();
    start(QThread::NormalPriority);
}

void FileWalkerThread::Stop()
{
    // Without the mutex the wake-up could fall between pauseWait's test of the flags and its wait,
    // and a paused walk would sleep on.
    QMutexLocker lock(&m_pauseMutex);
    m_stop = true;
    m_pauseCondition.wakeAll();
}

// Nobody has to be woken here: the walk goes to sleep at its next pauseWait, once the Visit under
// way has returned.
void FileWalkerThread::Pause() { m_pause = true; }

void FileWalkerThread::Resume()
{
    QMutexLocker lock(&m_pauseMutex);
    m_pause = false;
    m_pauseCondition.wakeAll();
}

bool FileWalkerThread::DataVolumeRule() const { return VELTRA::MacOSDataVolume::NeedExcludePathFix(); }

void FileWalkerThread::pauseWait()
{
    QMutexLocker lock(&m_pauseMutex);
    while (m_pause && !m_stop)
        m_pauseCondition.wait(&m_pauseMutex);
}

void FileWalkerThread::run()
{
    const bool dataVolumeRule = DataVolumeRule();
    const QStringList targets = m_walkPathList;
    if (targets.isEmpty()) {
        qDebug() << "_walkPathList is empty. end";
        FinishWalk();
        return;
    }
    if (!PreWalkCheck()) {
        qDebug() << "Pre check is failed. ";
        return;
    }
    m_exclusions.removeDuplicates();

    // Only exclusions that exist count; folders among them are never entered.
    std::set<std::string> all, folders;
    for (const QString& entry : m_exclusions) {
        if (entry.isEmpty())
            continue;
        const QFileInfo info(entry);
        if (!info.exists())
            continue;
        all.insert(entry.toStdString());
        if (info.isDir())
            folders.insert(entry.toStdString());
    }
    if (dataVolumeRule) {
        // At least one more character must follow the folder: "/System/Volumes/Data/Users" matches
        // and keeps the volume open to the walk, "/System/Volumes/Data" alone does not.
        const QRegularExpression below(QStringLiteral("^") + QRegularExpression::escape(DataVolumeFolder) +
                                       QStringLiteral(".+"));
        bool named = false;
        for (const QString& target : targets)
            named = named || below.match(target).hasMatch();
        if (!named)
            folders.insert(DataVolumeFolder.toStdString());
    }

    for (const QString& target : targets) {
        if (m_stop)
            break;
        walkTarget(target, all, folders);
    }
    FinishWalk();
}

void FileWalkerThread::walkTarget(const QString& target, const std::set<std::string>& all,
                                  const std::set<std::string>& folders)
{
    const QFileInfo info(target);
    // The canonical path is empty when the target does not exist.
    const QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty())
        return;
    const std::string path = resolved.toStdString();
    // Read once, so the check of the target and the filter of the walk below agree.
    const bool networkDrives = m_networkDrives;
    if (!networkDrives && !FileSystemDetect(path).isLocalPath())
        return;
    const VELTRA::ExclusionFilter excluded(all);
    if (excluded.IsExcluded(path))
        return;
    if (info.isFile()) {
        qDebug() << "view " + resolved;
        Visit(path);
        pauseWait();
        return;
    }
    // isFile follows links, so a link to a file was visited above under its resolved path; a link
    // to a folder ends here.
    if (!info.isDir() || info.isSymLink())
        return;
    // An exception ends this target only; run goes on with the next.
    try {
        VELTRA::DirectoryFilterIterator it(path, WalkFilter | (networkDrives ? 0 : LocalOnly), folders,
                                           VELTRA::DirectoryFilterIterator::Subdirectories);
        while (!m_stop && it.hasNext()) {
            const std::string entry = it.next();
            if (entry.empty() || excluded.IsExcluded(entry))
                continue;
            Visit(entry);
            pauseWait();
        }
    } catch (const std::exception& e) {
        qDebug() << "ScanThread::run ERROR" << e.what();
    }
}
