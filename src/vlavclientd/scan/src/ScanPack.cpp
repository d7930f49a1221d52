// The scan module: its life in the daemon, the job lists and their files, and the
// housekeeping pass with its checks of the scan server, the signatures and the agent.
#include "vlavclientd/ScanPack.h"

#include "vlavclientd/AVHost.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/JobListFile.h"
#include "vlavclientd/JobValues.h"
#include "vlavclientd/QuarantineOwners.h"

#include "ErrorText.h"
#include "JobKeys.h"

#include "vlavclientintf/FileSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavclientintf/SocketPaths.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/ProfileManager.h"
#include "vlavcommon/ProgramInfo.h"
#include "vlutil/MonotonicSeconds.h"
#include "vlutil/PidFileHandler.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

using VELTRA::ISettings;

namespace {

const std::string JobList = "/var/log/veltra/job.lst";
const std::string LocalJobList = "/var/log/veltra/local_job.lst";
const std::string FileActionList = "/var/log/veltra/file_action_job.lst";
// Linux keeps the scan server's pid file here (macOS: below /private/var/run).
const std::string ScanServerPidFile = "/var/run/vlavserver.pid";
const std::string SignatureVersionFile = "/basebd.ver";
constexpr int ScanServerRunningKey = 3;
constexpr int B2BClientRunningKey = 5;
// The checks ask the scan server once a minute: a failed connection needs no pause.
const Poco::Timespan CheckConnectPause(0);

// The whole file; false when it cannot be opened or read (a folder at the path, say).
bool ReadWholeFile(const std::string& path, std::string& content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    content.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool Exists(const std::string& path)
{
    try {
        return Poco::File(path).exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace

ScanPack::ScanPack() : ScanPack(Options()) {}

ScanPack::ScanPack(Options options)
    : m_options(std::move(options)),
      m_hqsJobMap(std::make_unique<JobMap>()),
      m_localJobMap(std::make_unique<JobMap>()),
      m_context(m_options.jobContext),
      m_jobListPath(m_options.jobListPath.empty() ? Veltra::SystemPath(JobList) : m_options.jobListPath),
      m_localJobListPath(m_options.localJobListPath.empty() ? Veltra::SystemPath(LocalJobList)
                                                            : m_options.localJobListPath),
      m_fileActionListPath(m_options.fileActionListPath.empty() ? Veltra::SystemPath(FileActionList)
                                                                : m_options.fileActionListPath),
      m_logger(Poco::Logger::get("AVClient.Scan.ScanModule"))
{
    m_context.profileNameClash = [this](const std::string& jobId) { return ProfileNameClash(jobId); };
    // A user's quarantine entries are bounded by the daemon's settings, and counted by the
    // owners of their ids; a test's context may bring its own.
    if (!m_context.quarantineBound)
        m_context.quarantineBound = [this] { return QuarantineOwners::Bound(m_host); };
    if (!m_context.claimEntryId)
        m_context.claimEntryId = [this](uid_t uid, const std::string& id) {
            return QuarantineOwners::ClaimEntryId(m_host, uid, id);
        };
    // A file action of a list's is kept on disk as done once it has run.
    m_context.fileActionDone = [this](const std::string& jobId) { keepListOf(jobId); };
    // The lists and the file-action queue are there before any module is initialised: the
    // command socket opens with the first module and takes jobs while this one waits for
    // its turn, and a job taken then must find them (and replace a stored one of its id,
    // never be replaced by it).
    m_fileActionRunner = std::make_unique<FileActionJobRunner>(
        [this](const std::shared_ptr<ISettings>& job) {
            return std::make_unique<ScanJob>(ScanJob::Options(), job, m_context);
        },
        m_options.runnerWaitMs, [this] { saveFileActions(); });
    load_setting();
    // Accepted before the daemon last ended (or was killed) and not yet run.
    loadFileActions();
}

ScanPack::~ScanPack()
{
    if (m_runnerThread.isRunning() || !m_scanJobs.empty() || !m_retiredJobs.empty())
        stop();
}

long ScanPack::now() const
{
    return m_options.clock ? m_options.clock() : static_cast<long>(std::time(nullptr));
}

unsigned int ScanPack::get_type_id() { return VELTRA::ModuleId::SCOS; }

void ScanPack::init(IHost* host)
{
    m_host = host;
    m_settingsManager = host ? host->get_settings_manager() : nullptr;
    m_scheduler = m_options.scheduler;
    if (!m_scheduler) {
        if (auto* avHost = dynamic_cast<AVHost*>(host)) {
            try {
                m_scheduler = avHost->GlobalScheduler();
            } catch (const std::exception&) {
                m_scheduler = nullptr;
            }
        }
    }
    // The jobs report on the command socket every client of the daemon uses.
    if (m_context.commandSocketPath.empty())
        m_context.commandSocketPath = VELTRA::AVClientSocketPath();
    // The daemon's stop ends every call to the scan server, the jobs' too.
    m_peers = m_options.peers.WithStopOf(host);
    if (m_context.timings.checkLimit.totalMicroseconds() == 0)
        m_context.timings.checkLimit = m_peers.check;
    if (!m_context.timings.abort)
        m_context.timings.abort = m_peers.stop;
    // The daemon's configuration may set another interval of the pass (tests do).
    int passSeconds = m_options.housekeepingSeconds;
    try {
        if (auto daemon = m_settingsManager ? m_settingsManager->Setting(VELTRA::GroupId::CAVC) : nullptr) {
            const int seconds = daemon->getInt32(PassIntervalKey, passSeconds);
            if (seconds > 0 && passSeconds > 0)
                passSeconds = seconds;
        }
    } catch (const std::exception&) {
    }
    if (m_scheduler) {
        if (passSeconds > 0)
            m_housekeepingId = m_scheduler->addItem(passSeconds, this, "scanpack");
    } else {
        m_logger.error("No scheduler: scan jobs are not scheduled.");
    }
    try {
        m_runnerThread.setName("FileActionJobs");
        m_runnerThread.start(*m_fileActionRunner);
    } catch (const Poco::Exception&) {
        // What is queued stays on disk and runs after the next start.
        m_logger.error("Failed to start schedule scan job module.");
        return;
    }
    m_logger.information("SCOS module initialised");
}

void ScanPack::stop()
{
    save_setting();
    if (m_scheduler && m_housekeepingId) {
        m_scheduler->removeItem(*m_housekeepingId);
        m_housekeepingId.reset();
    }
    if (m_fileActionRunner) {
        m_fileActionRunner->cancel();
        if (m_runnerThread.isRunning())
            m_runnerThread.join();
    }
    // The scheduler must not fire a job after it is gone; the daemon's host has stopped
    // the scheduler by now, a firing still running is waited for.
    std::vector<std::unique_ptr<ScanJob>> jobs;
    {
        Poco::FastMutex::ScopedLock lock(m_scanJobsMutex);
        for (auto& entry : m_scanJobs)
            jobs.push_back(std::move(entry.second));
        m_scanJobs.clear();
        for (auto& job : m_retiredJobs)
            jobs.push_back(std::move(job));
        m_retiredJobs.clear();
    }
    for (auto& job : jobs) {
        if (!job)
            continue;
        const unsigned long item = job->schedule_id();
        while (m_scheduler && job->has_schedule() && !m_scheduler->removeItem(item))
            Poco::Thread::sleep(10);
    }
    // Every scan is cancelled before any end is waited for: one after the other, each
    // would add its own time to the daemon's end.
    for (auto& job : jobs)
        if (job)
            job->Stop();
    // Deleting a job waits for the end of its (cancelled) scan.
    jobs.clear();
    m_logger.information("SCOS module stopped");
}

void ScanPack::settings_changed(unsigned int, REASON_ENUM reason, void*)
{
    if (reason == REASON_FORCE_UPDATE)
        Invoke(std::string());
}

JobMap* ScanPack::mapOf(JobMap_Type type)
{
    return type == JOBMAP_SERVER ? m_hqsJobMap.get() : m_localJobMap.get();
}

// ---------------------------------------------------------------- job lists

bool ScanPack::load_setting()
{
    m_listUnread[JOBMAP_SERVER] = !loadjob(m_jobListPath, JOBMAP_SERVER);
    // Without the management server's list the local one is not read either.
    m_listUnread[JOBMAP_LOCAL] = m_listUnread[JOBMAP_SERVER] || !loadjob(m_localJobListPath, JOBMAP_LOCAL);
    for (const auto& [path, type] :
         {std::pair{&m_jobListPath, JOBMAP_SERVER}, std::pair{&m_localJobListPath, JOBMAP_LOCAL}}) {
        if (m_listUnread[type])
            m_logger.error(Poco::format("job list %s could not be read; it is left as it is", *path));
    }
    return !m_listUnread[JOBMAP_SERVER] && !m_listUnread[JOBMAP_LOCAL];
}

bool ScanPack::save_setting()
{
    bool ok = true;
    const std::pair<const std::string*, JobMap_Type> lists[] = {{&m_jobListPath, JOBMAP_SERVER},
                                                                 {&m_localJobListPath, JOBMAP_LOCAL}};
    for (const auto& [path, type] : lists) {
        const char* failure = type == JOBMAP_SERVER ? "Failed to save HQS job: %s" : "Failed to save local jobs: %s";
        // A list whose file could not be read holds none of its stored jobs: writing it
        // would lose them.
        if (m_listUnread[type]) {
            m_logger.error(Poco::format(failure, *path + " was not read at start"));
            ok = false;
            continue;
        }
        try {
            if (!savejob(*path, type)) {
                m_logger.error(Poco::format(failure, *path));
                ok = false;
            }
        } catch (const std::exception& e) {
            m_logger.error(Poco::format(failure, ErrorText(e)));
            ok = false;
        }
    }
    return ok;
}

bool ScanPack::savejob(std::string path, JobMap_Type type)
{
    if (type != JOBMAP_SERVER && type != JOBMAP_LOCAL)
        return false;
    // Taken under the lock: of two writes (a pass's and an accepted file action's), the
    // later holds the later list.
    std::lock_guard<std::mutex> lock(m_listFileMutex[type]);
    const std::string content = JobListFile::Encode(RetrieveJobs(type));
    try {
        const Poco::Path folder = Poco::Path(path).parent();
        if (!folder.toString().empty())
            Poco::File(folder).createDirectories();
    } catch (const Poco::Exception&) {
        // The write below fails and says so.
    }
    // Written whole or not at all: an interruption leaves the old list.
    if (!VELTRA::WriteFileAtomically(path, content)) {
        m_logger.error(Poco::format("failed to write job list %s", path));
        return false;
    }
    return true;
}

bool ScanPack::loadjob(std::string path, JobMap_Type type)
{
    if (!Exists(path))
        return true;
    std::string content;
    if (!ReadWholeFile(path, content))
        return false;
    for (const auto& job : JobListFile::Decode(content))
        fileJob(type, job);
    return true;
}

// ---------------------------------------------------------------- IScanModule

std::list<std::shared_ptr<ISettings>> ScanPack::RetrieveJobs(JobMap_Type type)
{
    switch (type) {
    case JOBMAP_SERVER:
    case JOBMAP_LOCAL:
        return mapOf(type)->RetrieveJobs();
    case JOBMAP_FILEACTION:
        return m_fileActionRunner ? m_fileActionRunner->RetrieveJobs() : std::list<std::shared_ptr<ISettings>>();
    }
    return {};
}

std::shared_ptr<ISettings> ScanPack::find_job(const std::string& id)
{
    if (auto job = m_hqsJobMap->FindJobById(id))
        return job;
    return m_localJobMap->FindJobById(id);
}

std::string ScanPack::fileableId(const std::shared_ptr<ISettings>& job)
{
    if (!job)
        return {};
    try {
        return JobSetting(job, m_options.clock).jobId();
    } catch (const std::exception& e) {
        // A job that cannot be scheduled is refused; it would fail every pass.
        m_logger.error(Poco::format("job %s refused: %s", job->getString(JobKeys::JobID(), ""),
                                    ErrorText(e)));
        return {};
    }
}

void ScanPack::add_jobs(JobMap_Type type, const std::vector<std::shared_ptr<ISettings>>& jobs)
{
    if (type != JOBMAP_FILEACTION) {
        IScanModule::add_jobs(type, jobs);
        return;
    }
    if (!m_fileActionRunner) {
        m_logger.error(Poco::format("%z file actions refused: the file-action queue is not there", jobs.size()));
        return;
    }
    bool added = false;
    for (const auto& job : jobs) {
        const std::string id = fileableId(job);
        if (id.empty())
            continue;
        m_fileActionRunner->AddNewJob(id, job);
        m_logger.information(Poco::format("add Job ID %s file action job list", id));
        added = true;
    }
    if (added)
        saveFileActions();
}

void ScanPack::add_job(JobMap_Type type, std::shared_ptr<ISettings> job)
{
    if (type == JOBMAP_FILEACTION) {
        add_jobs(type, {job});
        return;
    }
    if (!fileJob(type, job))
        return;
    // A file action (the management server's, handed over without "IsLocalJob") runs once,
    // at the next pass, and is sent only once: it is on disk before the request that
    // brought it ends, so that a crash before that pass loses none. The scan jobs follow
    // with the pass's write.
    if (JobValues::IsFileAction(JobKeys::TypeOf(*job)))
        keepList(type);
}

bool ScanPack::fileJob(JobMap_Type type, const std::shared_ptr<ISettings>& job)
{
    const std::string id = fileableId(job);
    if (id.empty())
        return false;
    switch (type) {
    case JOBMAP_SERVER:
        m_hqsJobMap->InsertJob(id, job);
        m_logger.information(Poco::format("add Job ID %s into HQS job list", id));
        return true;
    case JOBMAP_LOCAL:
        m_localJobMap->InsertJob(id, job);
        m_logger.information(Poco::format("add Job ID %s into local job list", id));
        return true;
    case JOBMAP_FILEACTION:
        break;
    }
    return false;
}

void ScanPack::keepList(JobMap_Type type)
{
    const std::string& path = type == JOBMAP_SERVER ? m_jobListPath : m_localJobListPath;
    const char* failure = type == JOBMAP_SERVER ? "Failed to save HQS job: %s" : "Failed to save local jobs: %s";
    if (m_listUnread[type]) {
        m_logger.error(Poco::format(failure, path + " was not read at start"));
        return;
    }
    try {
        if (!savejob(path, type))
            m_logger.error(Poco::format(failure, path));
    } catch (const std::exception& e) {
        m_logger.error(Poco::format(failure, ErrorText(e)));
    }
}

void ScanPack::keepListOf(const std::string& jobId)
{
    for (const JobMap_Type type : {JOBMAP_SERVER, JOBMAP_LOCAL}) {
        if (mapOf(type)->IsJobInList(jobId)) {
            keepList(type);
            return;
        }
    }
}

void ScanPack::loadFileActions()
{
    if (!Exists(m_fileActionListPath))
        return;
    std::string content;
    if (!ReadWholeFile(m_fileActionListPath, content)) {
        m_fileActionsUnread = true;
        m_logger.error(Poco::format("job list %s could not be read; it is left as it is", m_fileActionListPath));
        return;
    }
    for (const auto& job : JobListFile::Decode(content, JobListFile::Kind::FileActions)) {
        // Only a local user's action is ever queued: one of the file that says otherwise is
        // not run with root's rights.
        if (!job->getBool(JobKeys::IsLocalJob(), false))
            continue;
        const std::string id = fileableId(job);
        if (!id.empty())
            m_fileActionRunner->AddNewJob(id, job);
    }
}

void ScanPack::saveFileActions()
{
    if (!m_fileActionRunner)
        return;
    std::lock_guard<std::mutex> lock(m_fileActionsFileMutex);
    if (m_fileActionsUnread) {
        m_logger.error(Poco::format("file actions are not kept: %s was not read at start", m_fileActionListPath));
        return;
    }
    // Taken under the lock: of two writes, the later holds the later queue.
    const std::string content =
        JobListFile::Encode(m_fileActionRunner->RetrieveJobs(), JobListFile::Kind::FileActions);
    try {
        Poco::File(Poco::Path(m_fileActionListPath).parent()).createDirectories();
    } catch (const Poco::Exception&) {
        // The write below fails and says so.
    }
    if (!VELTRA::WriteFileAtomically(m_fileActionListPath, content))
        m_logger.error(Poco::format("failed to write job list %s", m_fileActionListPath));
}

void ScanPack::delete_job(JobMap_Type type, std::string id)
{
    if (id.empty())
        return;
    mapOf(type)->RemoveJob(id);
}

// ---------------------------------------------------------------- housekeeping

template <typename Step>
void ScanPack::RunStep(const char* name, Step step)
{
    try {
        step();
    } catch (const std::exception& e) {
        m_logger.error(Poco::format("%s failed: %s", std::string(name), ErrorText(e)));
    }
}

void ScanPack::Invoke(std::string)
{
    std::lock_guard<std::mutex> pass(m_housekeepingMutex);
    // Each step on its own: one that fails does not keep the others from running.
    RunStep("job pass", [this] { UpdateJobs(); });
    // A daemon that stops has its calls to the scan server end unanswered: that tells
    // nothing of the server, and no signature update is to be forced for it.
    const auto stopping = [this] { return m_peers.Stopped(); };
    if (!stopping())
        RunStep("scan server check", [this] { CheckScanServer(); });
    if (!stopping())
        RunStep("signature check", [this] { CheckSignature(); });
    RunStep("management agent check", [this] { CheckB2BClient(); });
    RunStep("job list save", [this] { save_setting(); });
}

void ScanPack::SetStatus(int key, bool value)
{
    if (!m_settingsManager)
        return;
    if (auto status = m_settingsManager->Setting(VELTRA::GroupId::CSTA))
        status->setBool(VELTRA::StatusKeys.at(key), value);
}

void ScanPack::CheckScanServer()
{
    bool running = PidFileHandler::IsProcessRunning(Veltra::SystemPath(ScanServerPidFile).c_str(),
                                                    Veltra::ProgramInfo::VlavserverPath().toString().c_str());
    // The scan server of this layout keeps no pid file: its socket tells.
    if (!running) {
        VELTRA::AVClientSocket client(m_context.ScanServerSocket(), CheckConnectPause);
        m_peers.Check(client);
        running = client.pid() != 0;
        if (!running && m_peers.Stopped())
            return;
    }
    if (!running)
        m_logger.information("ScanServer is not running.");
    SetStatus(ScanServerRunningKey, running);
}

void ScanPack::CheckSignature()
{
    VELTRA::AVClientSocket client(m_context.ScanServerSocket(), CheckConnectPause);
    m_peers.Check(client);
    if (!client.runningEngines().empty() || m_peers.Stopped())
        return;
    ScanProfileSource source = m_context.defaultProfile;
    if (!source) {
        source = [] {
            VELTRA::ProfileManager::instance().reset();
            return VELTRA::ProfileManager::instance().defaultProfile();
        };
    }
    const auto profile = DefaultScanProfile(source);
    if (Exists(profile->databasePath(VELTRA::ScanProfile::EngineA) + SignatureVersionFile))
        return;
    m_logger.error("Critical error! No engines yet. Please update signatures once!");
    const long current =
        m_options.steadyClock ? m_options.steadyClock() : static_cast<long>(Veltra::MonotonicSeconds());
    if (!m_signatureUpdateForced || current - m_lastForcedUpdate >= m_options.signatureRetrySeconds) {
        m_logger.warning("Signature update check interval reached. Still have no signatures, force update!");
        m_signatureUpdateForced = true;
        m_lastForcedUpdate = current;
        if (m_host)
            m_host->notify_modules(VELTRA::ModuleId::SCOS, VELTRA::ModuleId::SUPD, REASON_FORCE_UPDATE, nullptr);
    }
}

void ScanPack::CheckB2BClient()
{
    const std::string program = Veltra::ProgramInfo::Vlb2bclientdPath().toString();
    bool running = true;
    if (Exists(program)) {
        running = PidFileHandler::IsProcessRunning(Veltra::ProgramInfo::Vlb2bclientdPidPath().toString().c_str(),
                                                   program.c_str());
    }
    m_logger.information(Poco::format("vlb2bclient is %s ", std::string(running ? "Running" : "Stopped")));
    SetStatus(B2BClientRunningKey, running);
}
