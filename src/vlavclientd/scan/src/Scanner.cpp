#include "vlavclientd/Scanner.h"

#include "vlavclientd/SMBShares.h"

#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/HeldProfile.h"
#include "vlavcommon/LogText.h"
#include "vlutil/FileSystemDetect.h"
#include "vlutil/SystemPath.h"

#include <Poco/Clock.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/StringTokenizer.h>
#include <Poco/Thread.h>

#include <algorithm>

namespace {

using VELTRA::JobSettingKeys;
using VELTRA::ScanProfileSettingKeys;

const std::string& JobId() { return JobSettingKeys.at(0); }
const std::string& ScanMBR() { return JobSettingKeys.at(2); }
const std::string& JobFolders() { return JobSettingKeys.at(25); }
const std::string& JobTargetType() { return JobSettingKeys.at(26); }
const std::string& IsLocalJob() { return JobSettingKeys.at(33); }
const std::string& UserID() { return JobSettingKeys.at(34); }
const std::string& Engines() { return ScanProfileSettingKeys.at(1); }
const std::string& FileTypes() { return ScanProfileSettingKeys.at(2); }
const std::string& Heuristic() { return ScanProfileSettingKeys.at(7); }
const std::string& CheckArchives() { return ScanProfileSettingKeys.at(8); }
const std::string& Disinfect() { return ScanProfileSettingKeys.at(11); }
const std::string& ExcludePaths() { return ScanProfileSettingKeys.at(15); }
const std::string& DetectPUP() { return ScanProfileSettingKeys.at(18); }

const std::string UsersWord = "%users%";
const std::string UsersFolder = "/Users";
const std::string BootFolder = "/boot";
constexpr unsigned TargetWithBoot = 1;
// The id is only shortened for the log line of a cancellation.
constexpr std::size_t IdTextShortenedAbove = 10;
constexpr std::size_t IdTextLength = 8;
// How often the destructor and wait() look whether the tasks have ended.
constexpr long EndPollMs = 10;
// How long a cancellation waits at most for a task that has not begun yet.
constexpr Poco::Clock::ClockDiff StartPatienceMicroseconds = 10 * 1000 * 1000;

std::string flag(bool on) { return on ? "1" : "0"; }

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

bool rootOnBtrfs() { return FileSystemDetect("/").isBtrfsPath(); }

} // namespace

const std::string Scanner::SambaConfiguration = "/etc/samba/smb.conf";
const std::string Scanner::BtrfsSnapshots = "/.snapshots";

Scanner::Scanner(const std::string& commandSocketPath)
    : Scanner(commandSocketPath, VELTRA::ScanTask::Timings(), rootOnBtrfs)
{
}

Scanner::Scanner(const std::string& commandSocketPath, const VELTRA::ScanTask::Timings& timings,
                 std::function<bool()> rootOnBtrfs)
    : m_timings(timings),
      m_scanTask(new AVScanTask(commandSocketPath, timings)),
      m_fileCounter(new AVFileCounter(commandSocketPath)),
      m_rootOnBtrfs(rootOnBtrfs ? std::move(rootOnBtrfs) : std::function<bool()>(::rootOnBtrfs)),
      m_logger(Poco::Logger::get("AVClient.Scan.AVScanClient"))
{
}

Scanner::~Scanner()
{
    // The task manager calls back into itself when a task ends: it must outlive them.
    waitWhileStarting();
    m_scanTask->cancel();
    m_fileCounter->cancel();
    if (m_userRun)
        m_userRun->cancel();
    while (busy())
        Poco::Thread::sleep(EndPollMs);
}

void Scanner::waitWhileStarting() const
{
    // A task handed to the task manager but not begun yet forgets a cancellation when it
    // begins; it begins at once unless the machine is very busy.
    const Poco::Clock begin;
    const auto starting = [this] {
        return m_scanTask->state() == Poco::Task::TASK_STARTING ||
               m_fileCounter->state() == Poco::Task::TASK_STARTING ||
               (m_userRun && m_userRun->state() == Poco::Task::TASK_STARTING);
    };
    while (starting() && begin.elapsed() < StartPatienceMicroseconds)
        Poco::Thread::sleep(1);
}

std::set<std::string> Scanner::BuiltInExcludePaths()
{
    return {"/sys", "/proc", "/dev", Veltra::SystemPath("/private/var/veltra/qpath/"), "/var/folders",
            "/private/var/folders"};
}

bool Scanner::busy() const
{
    return m_taskManager.count() > 0;
}

bool Scanner::wait(Poco::Timespan limit)
{
    const Poco::Clock begin;
    while (busy()) {
        if (begin.elapsed() >= limit.totalMicroseconds())
            return false;
        Poco::Thread::sleep(EndPollMs);
    }
    return true;
}

bool Scanner::fromJobSetting(const std::shared_ptr<VELTRA::ISettings>& job)
{
    if (!job)
        return false;
    if (busy()) {
        // A cancelled run may still be ending; its tasks must not be changed under it.
        m_logger.warning(Poco::format("the last scan of job %s has not ended yet", m_scanTask->profile()));
        return false;
    }
    const std::string jobId = job->getString(JobId(), "");
    // The management server's jobs and root's run as root; a user's local job as that user.
    const int user = job->getBool(IsLocalJob(), false) ? job->getInt32(UserID(), 0) : 0;
    if (user < 0) {
        m_logger.error(Poco::format("job %s names no user (%d)", VELTRA::LogText::Clip(jobId), user));
        return false;
    }
    m_user = static_cast<uid_t>(user);

    std::set<std::string> paths;
    if (job->getEnum(JobTargetType(), 0) == TargetWithBoot)
        paths.insert(BootFolder);
    const std::string folders = job->getString(JobFolders(), "");
    for (const std::string& piece : Poco::StringTokenizer(folders, "|")) {
        // An empty piece (a list ending in "|") names nothing; taken as a relative path it
        // would become "/" and scan the whole machine.
        if (blank(piece))
            continue;
        paths.insert(piece == UsersWord ? UsersFolder : piece);
    }
    if (paths.empty())
        paths.insert("/");
    makeAbsolutePaths(paths);

    m_scanTask->ScanPaths(paths);
    m_fileCounter->ScanPaths(paths);
    m_scanTask->set_profile(jobId);
    m_scanTask->setProfileMade(false);
    m_fileCounter->set_profile(jobId);
    m_idText = jobId.size() > IdTextShortenedAbove ? jobId.substr(0, IdTextLength) : jobId;

    const unsigned engines = job->getEnum(Engines(), 0);
    m_scanOptions["common.Engines"] = engines == 0 ? "EngineA" : engines == 1 ? "EngineB" : "all";
    m_scanOptions["common.Disinfect"] = flag(job->getBool(Disinfect(), false));
    m_scanOptions["common.FileTypes"] = job->getEnum(FileTypes(), 2) == 1 ? "exec" : "all";
    m_scanOptions["common.Heuristic"] = flag(job->getBool(Heuristic(), true));
    m_scanOptions["common.ScanArchives"] = flag(job->getBool(CheckArchives(), false));
    m_scanOptions["common.DetectPUP"] = flag(job->getBool(DetectPUP(), true));
    m_scanOptions["common.Enabled"] = "1";
    m_scanOptions["common.MaxFileSize"] = "0";
    m_scanOptions["common.MaxArchiveSize"] = "0";
    m_scanOptions["common.Skipable"] = "False";

    m_jobExcludes.clear();
    if (m_rootOnBtrfs && m_rootOnBtrfs()) {
        m_logger.information("btrfs file path detected");
        if (!job->getBool(ScanMBR(), false) && folders.find(BtrfsSnapshots) == std::string::npos)
            m_jobExcludes.insert(BtrfsSnapshots);
    }
    const std::string excluded = job->getString(ExcludePaths(), "");
    if (!excluded.empty()) {
        const int options = Poco::StringTokenizer::TOK_TRIM | Poco::StringTokenizer::TOK_IGNORE_EMPTY;
        for (const std::string& path : Poco::StringTokenizer(excluded, "|", options))
            m_jobExcludes.insert(path);
    }
    m_scanTask->ExcludePaths(m_jobExcludes);
    m_fileCounter->ExcludePaths(m_jobExcludes);
    return true;
}

bool Scanner::start()
{
    if (busy()) {
        m_logger.warning(Poco::format("the last scan of job %s has not ended yet", m_scanTask->profile()));
        return false;
    }
    // Both tasks start every run afresh (a cancellation of the last run is forgotten).
    m_fileCounter->reset();
    m_scanTask->reset();
    std::set<std::string> excluded = m_jobExcludes;
    const std::set<std::string> builtIn = BuiltInExcludePaths();
    excluded.insert(builtIn.begin(), builtIn.end());
    m_scanTask->ExcludePaths(excluded);
    m_fileCounter->ExcludePaths(excluded);
    m_scanTask->setScanOption(m_scanOptions);
    if (m_user != 0)
        return startAsUser(excluded);
    m_userRun.reset();
    bool counterStarted = false;
    try {
        // The task manager takes over one reference to each task until it has ended.
        m_taskManager.start(m_fileCounter.duplicate());
        counterStarted = true;
        m_taskManager.start(m_scanTask.duplicate());
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("failed to start the scan of job %s: %s",
                                    VELTRA::LogText::Clip(m_scanTask->profile()), e.displayText()));
        // A task the pool had no thread for stays "starting" and would never begin: it
        // goes back to idle, or a cancellation would wait for it to begin (the longest
        // wait of waitWhileStarting, in every deletion of the job and at the daemon's end).
        m_scanTask->reset();
        if (counterStarted) {
            waitWhileStarting(); // a cancellation before it begins would be lost
            m_fileCounter->cancel();
        } else {
            m_fileCounter->reset();
        }
        return false;
    }
    return true;
}

bool Scanner::startAsUser(const std::set<std::string>& excluded)
{
    UserScanJob job;
    job.user = m_user;
    job.jobId = m_scanTask->profile();
    job.scanPaths = m_scanTask->scanPaths();
    job.excludePaths = excluded;
    job.options = m_scanOptions;
    job.scanServerSocket = m_scanTask->givenScanServerSocket();
    job.commandSocketPath = m_scanTask->commandSocketPath();
    job.pausePoll = m_timings.pausePoll;
    job.connectFailurePause = m_timings.connectFailurePause;
    job.checkLimit = m_timings.checkLimit;
    job.profileMade = m_scanTask->profileMade();
    // The process logs as verbosely as the daemon writes its lines.
    job.logLevel = static_cast<Poco::Message::Priority>(
        std::max(static_cast<int>(Poco::Message::PRIO_FATAL), Poco::Logger::get("AVClient.Scan.UserScan").getLevel()));
    m_userRun = new UserScanRun(std::move(job), m_userScanOptions, m_scanTask->jobEndListener(), m_runFailureListener);
    try {
        m_taskManager.start(m_userRun.duplicate());
    } catch (const Poco::Exception& e) {
        m_logger.error(Poco::format("failed to start the scan of job %s: %s",
                                    VELTRA::LogText::Clip(m_scanTask->profile()), e.displayText()));
        // Never begun: it would stay "starting" (see start()).
        m_userRun.reset();
        return false;
    }
    return true;
}

bool Scanner::makeProfile(VELTRA::AVClientSocket& client, std::string& reason)
{
    VELTRA::HeldProfile profile(client, m_scanTask->profileName());
    const bool made = profile.Make(VELTRA::HeldProfile::Renewal::EveryUse, m_scanOptions, m_user);
    m_scanTask->setProfileMade(made);
    reason = profile.reason();
    return made;
}

void Scanner::setRunFailureListener(UserScanRun::FailureListener listener)
{
    m_runFailureListener = listener;
    m_scanTask->setRunFailureListener(std::move(listener));
}

const Poco::Task& Scanner::currentRun() const
{
    if (m_userRun)
        return *m_userRun;
    return *m_scanTask;
}

bool Scanner::abort()
{
    waitWhileStarting();
    if (m_userRun && m_userRun->state() == Poco::Task::TASK_RUNNING) {
        m_logger.information(Poco::format("stop the scanning %s", m_idText));
        m_userRun->cancel();
    }
    if (m_scanTask->state() == Poco::Task::TASK_RUNNING) {
        m_logger.information(Poco::format("stop the scanning %s", m_idText));
        m_scanTask->cancel();
    }
    if (m_fileCounter->state() == Poco::Task::TASK_RUNNING)
        m_fileCounter->cancel();
    m_idText.clear();
    return true;
}

bool Scanner::pause()
{
    if (m_userRun && m_userRun->state() == Poco::Task::TASK_RUNNING)
        m_userRun->Pause();
    if (m_scanTask->state() == Poco::Task::TASK_RUNNING)
        m_scanTask->Pause();
    return true;
}

bool Scanner::resume()
{
    if (m_userRun && m_userRun->state() == Poco::Task::TASK_RUNNING)
        m_userRun->Resume();
    if (m_scanTask->state() == Poco::Task::TASK_RUNNING)
        m_scanTask->Resume();
    return true;
}

int Scanner::status() const
{
    return static_cast<int>(currentRun().state());
}

std::string Scanner::getJobID() const
{
    return m_scanTask->profile();
}

void Scanner::setScanPaths(const std::set<std::string>& paths)
{
    m_scanTask->ScanPaths(paths);
    m_fileCounter->ScanPaths(paths);
}

void Scanner::setExcludePaths(const std::set<std::string>& paths)
{
    m_jobExcludes = paths;
    m_scanTask->ExcludePaths(paths);
    m_fileCounter->ExcludePaths(paths);
}

void Scanner::makeAbsolutePaths(std::set<std::string>& paths)
{
    SMBShares shares;
    shares.readFromSMBConf(Veltra::KernelPath(SambaConfiguration));
    std::set<std::string> absolute;
    for (const std::string& text : paths) {
        Poco::Path path(text);
        if (!path.isAbsolute())
            shares.buildAbsolutePath(path);
        absolute.insert(path.toString());
    }
    paths = std::move(absolute);
}
