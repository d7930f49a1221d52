#include "vlavscan/ScanTask.h"

#include "vlavscan/MacOSDataVolume.h"

#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/DirectoryFilterIterator.h"
#include "vlavcommon/ProfileManager.h"
#include "vlsocket/CallLimits.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Glob.h>
#include <Poco/Path.h>
#include <Poco/UUIDGenerator.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

using State = ObjectContainer::ScanResult::State;

// Regular files only, no symbolic links, hidden entries too; descend without following links.
const DirectoryFilterIterator::Filters WalkFilter(DirectoryFilterIterator::Files | DirectoryFilterIterator::NoSymLinks |
                                                 DirectoryFilterIterator::Hidden);
const DirectoryFilterIterator::IteratorFlags WalkFlags(DirectoryFilterIterator::Subdirectories);

bool failedAnswer(const std::string& reply)
{
    return reply.empty() || reply.find("Error") != std::string::npos;
}

// Why `path` cannot be looked at (its status, or as a folder, its entries): the system's
// text; empty when it can.
std::string StatusFailure(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? std::string() : std::strerror(errno);
}

std::string FolderFailure(const std::string& path, const std::string& otherwise)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return otherwise;
}

} // namespace

// Sets a flag for the lifetime of a scope, also when the scope is left by an exception.
class ScanTask::Flag {
public:
    explicit Flag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Flag() { m_flag = false; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

private:
    bool& m_flag;
};

const std::string ScanTask::TaskName = "ScanTask";
const std::string ScanTask::NoAnswerText = "no answer given";

ScanTask::ScanTask() : ScanTask(Timings()) {}

ScanTask::ScanTask(const Timings& timings)
    : Poco::Task(TaskName), m_timings(timings), m_logger(Poco::Logger::get("AVClient.Scan.ScanTask"))
{
    m_startTimestamp = now();
}

ScanTask::~ScanTask() = default;

bool ScanTask::NeedMacOSCatalinaExcludePathFix()
{
    return MacOSDataVolume::NeedExcludePathFix();
}

void ScanTask::OnTargetError(const std::string&, const std::string&) {}

void ScanTask::PrepareCheck(AVClientSocket& client, const Timings& timings)
{
    CallLimits{timings.checkLimit, timings.abort}.Check(client);
}

void ScanTask::PrepareScan(AVClientSocket& client, const Timings& timings)
{
    CallLimits{timings.checkLimit, timings.abort}.Scan(client);
}

void ScanTask::ProfileName(const std::string& name)
{
    m_profileName = name;
}

void ScanTask::ScanPaths(const std::set<std::string>& paths) { m_scanPaths = paths; }
void ScanTask::ExcludePaths(const std::set<std::string>& paths)
{
    m_excludePaths = paths;
    m_exclusions.reset();
}

void ScanTask::AddExcludePath(const std::string& path)
{
    m_excludePaths.insert(path);
    m_exclusions.reset();
}

const ExclusionFilter& ScanTask::exclusions()
{
    if (!m_exclusions)
        m_exclusions.emplace(m_excludePaths);
    return *m_exclusions;
}
void ScanTask::setScanOption(const std::map<std::string, std::string>& options) { m_scanOptions = options; }
void ScanTask::ScanServerSocket(const std::string& path) { m_scanServerSocket = path; }

void ScanTask::Pause() { m_paused = true; }
void ScanTask::Resume() { m_paused = false; }
bool ScanTask::isPaused() const { return m_paused; }

Poco::Clock ScanTask::now() const
{
    return m_timings.clock ? m_timings.clock() : Poco::Clock();
}

std::string ScanTask::scanServerSocket() const
{
    if (!m_scanServerSocket.empty())
        return m_scanServerSocket;
    auto profile = ProfileManager::instance().defaultProfile();
    if (!profile)
        throw Poco::NullPointerException("no default scan profile");
    return profile->socketPath();
}

bool ScanTask::stopping() const
{
    return isCancelled() || (m_timings.abort && m_timings.abort->raised());
}

void ScanTask::runTask()
{
    m_paused = false;
    Flag run(m_inRun);
    m_runCounts = Counts();
    OnScanJobStart();
    bool ended = false;
    const auto end = [&](bool cancelled) {
        ended = true;
        if (cancelled || stopping())
            OnCancel();
        else
            OnScanJobDone();
    };
    // Whatever ends the run early, the subclass hears of its end (a scan job's owner
    // would otherwise wait for it forever); the failure itself still reaches the task
    // manager.
    const auto failed = [&](const std::string& reason) {
        m_logger.error(Poco::format("scan with profile %s failed: %s", m_profileName, reason));
        if (!ended)
            end(false);
    };
    try {
        AVClientSocket client(scanServerSocket(), m_timings.connectFailurePause);
        PrepareCheck(client, m_timings);
        // A call the stop signal cut short finds neither: the run is cancelled, not failed.
        if (client.pid() == 0) {
            if (!stopping())
                m_logger.error("ScanServer is not running");
            end(false);
            return;
        }
        if (client.runningEngines().empty()) {
            if (!stopping())
                m_logger.error("There is no running Engine");
            end(false);
            return;
        }
        if (!PrepareProfile(client)) {
            end(false);
            return;
        }

        MacOSDataVolume::AddExclusion(NeedMacOSCatalinaExcludePathFix(), m_scanPaths, m_excludePaths);
        m_exclusions.reset();
        for (const std::string& excluded : m_excludePaths)
            m_logger.information(Poco::format("Scan profile excludes path : %s", excluded));

        for (const std::string& path : m_scanPaths) {
            ScanPath(path);
            if (stopping()) {
                m_logger.error(Poco::format("job with profile %s is cancelled", m_profileName));
                end(true);
                return;
            }
        }
        end(false);
    } catch (const Poco::Exception& e) {
        failed(e.displayText());
        throw;
    } catch (const std::exception& e) {
        failed(e.what());
        throw;
    }
}

bool ScanTask::PrepareProfile(AVClientSocket& client)
{
    if (failedAnswer(client.newprofile(m_profileName)))
        m_logger.error(Poco::format("failed to create scan profile %s", m_profileName));
    if (failedAnswer(client.setValue(std::map<std::string, std::string>(m_scanOptions), m_profileName)))
        m_logger.error(Poco::format("failed to set scan profile %s", m_profileName));
    return true;
}

ScanTask::EntryKind ScanTask::kindOf(const std::string& entry)
{
    try {
        Poco::File file(entry);
        if (!file.exists())
            return EntryKind::Nothing;
        // A symbolic link to a regular file counts as a file ...
        if (file.isFile())
            return EntryKind::File;
        // ... a link to a folder is not walked, nor is a device or a pipe.
        if (file.isDirectory() && !file.isLink())
            return EntryKind::Folder;
    } catch (const Poco::FileException&) {
        // Vanished or changed while looked at: nothing to scan.
    }
    return EntryKind::Nothing;
}

void ScanTask::ScanPath(const std::string& path)
{
    m_currentPath = path;
    m_runId = Poco::UUIDGenerator::defaultGenerator().create().toString();

    std::string text = path;
    bool namesFile = !path.empty() && path.back() != '/';
    try {
        Poco::Path target(path);
        target.makeAbsolute();
        text = target.toString();
        namesFile = !target.getFileName().empty();
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("failed to make file path %s absolute path due to %s", path, e.displayText()));
    }
    std::set<std::string> entries;
    if (text == "/" || namesFile) {
        entries.insert(text);
    } else {
        // A folder path; wildcards in its components name every matching folder.
        try {
            Poco::Glob::glob(text, entries, 0);
        } catch (const Poco::Exception&) {
            m_logger.error(Poco::format("failed to glob file path %s", text));
        }
    }

    m_targetCount = entries.empty() ? 1 : entries.size();
    m_counts = Counts();
    if (!m_inRun)
        m_runCounts = Counts();
    AVClientSocket client(scanServerSocket(), m_timings.connectFailurePause);
    PrepareCheck(client, m_timings);
    if (client.pid() == 0) {
        m_logger.error("ScanServer is not available");
        return;
    }

    m_startTime = Poco::LocalDateTime();
    m_startTimestamp = now();
    Flag walk(m_inPathWalk);
    OnScanJobStart();
    // A folder pattern that matches nothing names nothing that exists.
    if (entries.empty())
        OnTargetError(text, std::strerror(ENOENT));
    for (const std::string& entry : entries) {
        switch (kindOf(entry)) {
        case EntryKind::File:
            // A single file is not interrupted by a cancellation.
            ScanFile(entry);
            break;
        case EntryKind::Folder:
            walkFolder(entry);
            break;
        case EntryKind::Nothing: {
            // A device, a pipe or a link to a folder is left alone; a path that is not
            // there (or not to be looked at) is the caller's to hear of.
            const std::string failure = StatusFailure(entry);
            if (!failure.empty())
                OnTargetError(entry, failure);
            break;
        }
        }
    }
    m_duration = now() - m_startTimestamp;
    OnScanJobDone();
}

void ScanTask::walkFolder(const std::string& folder)
{
    const std::string asFolder = folder.back() == '/' ? folder : folder + "/";
    if (exclusions().IsExcluded(asFolder))
        return;
    // Only the walk's own failures end the walk of this entry; a failure of a scan or a
    // callback is the run's.
    const auto walkFailed = [&](const Poco::Exception& e) {
        m_logger.error(Poco::format("Failed to iterate file path %s due to ", folder) + e.displayText());
    };
    std::unique_ptr<DirectoryFilterIterator> walk;
    try {
        walk = std::make_unique<DirectoryFilterIterator>(folder, WalkFilter, WalkFlags);
    } catch (const Poco::Exception& e) {
        walkFailed(e);
        OnTargetError(folder, FolderFailure(folder, e.displayText()));
        return;
    }
    for (;;) {
        std::string next;
        try {
            if (!walk->hasNext() || stopping())
                return;
            waitWhilePaused();
            if (stopping())
                return;
            next = walk->next();
        } catch (const Poco::Exception& e) {
            walkFailed(e);
            return;
        }
        if (!next.empty())
            ScanFile(next);
    }
}

void ScanTask::waitWhilePaused()
{
    // Task::sleep wakes at once when the task is cancelled.
    while (m_paused && !stopping())
        sleep(static_cast<long>(m_timings.pausePoll.totalMilliseconds()));
}

void ScanTask::count(std::uint64_t Counts::*counter)
{
    ++(m_counts.*counter);
    ++(m_runCounts.*counter);
}

void ScanTask::ScanFile(const std::string& path)
{
    OnScanFileStart(path);
    if (exclusions().IsExcluded(path))
        return;
    AVClientSocket client(scanServerSocket(), m_timings.connectFailurePause);
    PrepareScan(client, m_timings);
    const ObjectContainer::TPtr result = client.scan(path, m_profileName);
    count(&Counts::scanned);
    if (!result) {
        // A file nobody looked at is a failure, not a clean file.
        count(&Counts::errors);
        OnScanError(path, NoAnswerText);
        return;
    }
    const std::string line = result->toString();
    switch (result->state()) {
    case ObjectContainer::ScanResult::OK:
    case ObjectContainer::ScanResult::CURED:
        OnFileClean(path, line);
        break;
    case ObjectContainer::ScanResult::INFECTED:
        OnVirusFound(path, line);
        count(&Counts::infected);
        break;
    case ObjectContainer::ScanResult::SUSPICIOUS:
        OnVirusFound(path, line);
        count(&Counts::suspicious);
        break;
    default:
        count(&Counts::errors);
        OnScanError(path, line);
        break;
    }
    OnScanFileDone(std::string());
}

} // namespace VELTRA
