#include "vlavclientd/ScanJob.h"

#include "vlavclientd/JobSetting.h"
#include "vlavclientd/JobStatusChange.h"
#include "vlavclientd/JobValues.h"
#include "vlavcommon/LogText.h"

#include "ErrorText.h"
#include "JobKeys.h"

#include "vlavclientintf/SocketPaths.h"
#include "vlavclientintf/VLAVClientConnector.h"
#include "vlavcommon/AVClientSocket.h"
#include "vlavcommon/ProfileManager.h"
#include "vlutil/SystemPath.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

namespace {

const std::string QuarantineFolder = "/private/var/veltra/qpath/";

// Who a file action acts for: the user of a local job, root for everything else.
VELTRA::Requester RequesterOf(const std::shared_ptr<VELTRA::ISettings>& job)
{
    if (!job || !job->getBool(JobKeys::IsLocalJob(), false))
        return VELTRA::Requester::Root();
    const int user = job->getInt32(JobKeys::UserID(), 0);
    return user == 0 ? VELTRA::Requester::Root() : VELTRA::Requester::User(static_cast<uid_t>(user));
}

// Counts the firings of one job object that are running.
class Firing {
public:
    explicit Firing(std::atomic<int>& count) : m_count(count), m_first(m_count.fetch_add(1) == 0) {}
    ~Firing() { --m_count; }
    Firing(const Firing&) = delete;
    Firing& operator=(const Firing&) = delete;
    bool first() const { return m_first; }

private:
    std::atomic<int>& m_count;
    bool m_first;
};

} // namespace

Poco::SharedPtr<VELTRA::ScanProfile> DefaultScanProfile(const ScanProfileSource& source)
{
    Poco::SharedPtr<VELTRA::ScanProfile> profile;
    try {
        profile = source ? source() : VELTRA::ProfileManager::instance().defaultProfile();
    } catch (const Poco::Exception&) {
        profile = nullptr;
    }
    // Without a default profile the built-in settings (over the shared profile file) serve.
    if (!profile)
        profile = new VELTRA::ScanProfile();
    return profile;
}

std::string ScanJobContext::ScanServerSocket() const
{
    if (!scanServerSocket.empty())
        return scanServerSocket;
    try {
        return DefaultScanProfile(defaultProfile)->socketPath();
    } catch (const Poco::Exception&) {
        return VELTRA::ScanserverSocketPath();
    }
}

ScanJob::ScanJob(Options options, std::shared_ptr<VELTRA::ISettings> job, std::string commandSocketPath)
    : ScanJob(std::move(options), std::move(job),
              ScanJobContext{std::move(commandSocketPath), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}})
{
}

ScanJob::ScanJob(Options options, std::shared_ptr<VELTRA::ISettings> job, ScanJobContext context)
    : m_options(std::move(options)),
      m_job(std::move(job)),
      m_context(std::move(context)),
      m_logger(Poco::Logger::get("AVClient.Scan.ScanJob"))
{
    if (m_context.quarantineFolder.empty())
        m_context.quarantineFolder = Veltra::SystemPath(QuarantineFolder);
    const unsigned type = m_job ? JobKeys::TypeOf(*m_job) : JobValues::TypeNone;
    if (JobValues::IsFileAction(type)) {
        m_fileOperation = std::make_unique<VELTRA::FileOperation>(m_context.quarantineFolder, RequesterOf(m_job),
                                                                  m_context.ScanServerSocket());
        // A disinfection's calls to the scan server end with the daemon's stop, as a scan's do.
        m_fileOperation->LimitCalls({m_context.timings.checkLimit, m_context.timings.abort});
        if (m_context.quarantineBound && !RequesterOf(m_job).IsRoot())
            m_fileOperation->BoundUserEntries(m_context.quarantineBound());
    } else {
        m_scanner = std::make_unique<Scanner>(m_context.commandSocketPath, m_context.timings, m_context.rootOnBtrfs);
        m_scanner->scanTask().setJobEndListener(
            [job = m_job](bool cancelled, const VELTRA::ScanTask::Counts& counts) { RecordEnd(job, cancelled, counts); });
        m_scanner->setUserScanOptions(m_context.userScan);
        m_scanner->setRunFailureListener([job = m_job](const std::string&) { RecordFailure(job); });
    }
}

ScanJob::~ScanJob()
{
    Stop();
    // The scanner waits for its tasks, which report the cancellation.
    m_scanner.reset();
    m_fileOperation.reset();
}

void ScanJob::setStatus(int status)
{
    JobStatusChange::Set(m_job, status);
}

std::string ScanJob::EntryId(const std::string& jobId, const std::string& history) const
{
    const auto& bound = m_fileOperation ? m_fileOperation->UserEntriesBound() : nullptr;
    const auto uid = RequesterOf(m_job).Uid();
    if (!bound || !uid || *uid == 0 || bound->Owner(history) == *uid)
        return history;
    // The on-access history, or none: an entry there would be root's. The quarantine
    // refuses an id that is not his, so this one is tried only when the claim holds.
    if (m_context.claimEntryId && m_context.claimEntryId(*uid, jobId))
        return jobId;
    return history;
}

void ScanJob::RecordEnd(const std::shared_ptr<VELTRA::ISettings>& job, bool cancelled,
                        const VELTRA::ScanTask::Counts& counts)
{
    if (!job)
        return;
    const auto running = [](int status) {
        return status == JobValues::Working || status == JobValues::StopRequested;
    };
    if (!running(JobStatusChange::Of(job)))
        return;
    // As JOBDONE records them, which follows on a connection of its own: until then the job
    // would read as ended with the counts of the last progress message.
    if (counts.scanned > 0)
        job->setUInt64(JobKeys::ScannedFileCount(), counts.scanned);
    job->setUInt64(JobKeys::InfectedFileCount(), counts.infected);
    const unsigned type = JobKeys::TypeOf(*job);
    const int end = cancelled ? JobValues::Cancelled
                              : type == JobValues::Periodic ? JobValues::Executed : JobValues::Finished;
    JobStatusChange::Set(job, end, running);
}

void ScanJob::RecordFailure(const std::shared_ptr<VELTRA::ISettings>& job)
{
    if (!job)
        return;
    JobStatusChange::Set(job, JobValues::Error,
                         [](int status) { return status == JobValues::Working || status == JobValues::StopRequested; });
}

void ScanJob::Invoke(std::string name)
{
    if (!m_job) {
        m_logger.error(Poco::format("starting Job failed, Job %s is not available nullptr detected", name));
        return;
    }
    const std::string id = m_job->getString(JobKeys::JobID(), "");
    if (id != name) {
        m_logger.error(Poco::format("Job ID does not matched %s != %s", id, name));
        return;
    }
    const unsigned type = JobKeys::TypeOf(*m_job);
    m_logger.information(Poco::format("Job ID %s has type %d ", id, static_cast<int>(type)));
    // Two items of one job (an old one still due and a new one) may fire together; the
    // job runs once.
    Firing firing(m_firings);
    if (!firing.first()) {
        m_logger.warning(Poco::format("Job with ID %s is already running", id));
        return;
    }
    try {
        if (JobValues::IsFileAction(type))
            InvokeFileAction(id);
        else
            InvokeScanJob(id);
    } catch (const std::exception& e) {
        // One job's failure ends this job only.
        m_logger.error(Poco::format("Job with ID %s failed: %s", id, ErrorText(e)));
        setStatus(JobValues::Error);
    }
    if (JobValues::IsFileAction(type) && m_context.fileActionDone)
        m_context.fileActionDone(id);
}

void ScanJob::InvokeScanJob(const std::string& jobId)
{
    if (!m_scanner) {
        m_logger.error(Poco::format("Job with ID %s was built for a file action and cannot scan", jobId));
        setStatus(JobValues::Error);
        return;
    }
    if (m_scanner->running()) {
        m_logger.warning(Poco::format("Job with ID %s is already running", jobId));
        return;
    }
    if (!m_scanner->fromJobSetting(m_job)) {
        m_logger.error(Poco::format("Failed to setting Job  with ID %s configuration", jobId));
        setStatus(JobValues::Error);
        return;
    }
    // The job names its scan server itself: the scan task then needs no default profile.
    const std::string socket = m_context.ScanServerSocket();
    m_scanner->scanTask().ScanServerSocket(socket);
    VELTRA::AVClientSocket client(socket, m_context.timings.connectFailurePause);
    VELTRA::ScanTask::PrepareCheck(client, m_context.timings);
    if (client.pid() == 0) {
        m_logger.error("Scan server does not run");
        setStatus(JobValues::Error);
        return;
    }
    if (client.runningEngines().empty()) {
        m_logger.error("There is no running engine in scan server");
        setStatus(JobValues::Error);
        return;
    }
    // The run scans only with a profile of the job's own, made now with the job's settings:
    // a profile another peer prepared under the job's name would decide what it finds. A
    // user's job whose profile name is another owner's job's, or one root's own scans use,
    // gets none: making it his would hand him what that job or scan depends on.
    std::string reason = m_context.profileNameClash ? m_context.profileNameClash(jobId) : std::string();
    if (!reason.empty() || !m_scanner->makeProfile(client, reason)) {
        setStatus(JobValues::Error);
        if (m_profileFailureTold) {
            AVScanTask::LogRunFailed(jobId, reason);
        } else {
            AVScanTask::TellRunFailed(m_context.commandSocketPath, jobId, m_scanner->scanTask().scanPaths(),
                                      m_scanner->user(), reason);
            m_profileFailureTold = true;
        }
        return;
    }
    m_profileFailureTold = false;
    // A deletion or a stop that came while the run was being prepared is kept: marking the
    // job working over it would lose it, and the job would run and stay.
    // Working before the scan starts: a short scan may end, and record its end, before
    // start() has even returned.
    if (!JobSetting::SetStatus(m_job, JobValues::Working,
                               [](int asked) { return asked != JobValues::StopRequested; })) {
        m_logger.information(
            Poco::format("Job with ID %s is not started: it was asked to end", VELTRA::LogText::Clip(jobId)));
        return;
    }
    if (!m_scanner->start()) {
        setStatus(JobValues::Error);
        return;
    }
    m_hasRun = true;
    // A stop (or deletion) asked for while the run was being started found nothing to
    // stop yet.
    const int status = static_cast<int>(m_job->getEnum(JobKeys::JobStatus(), JobValues::Working));
    if (status == JobValues::StopRequested || status == JobValues::Cancelled || status == JobValues::DeleteRequested)
        m_scanner->abort();
}

void ScanJob::Stop()
{
    // Also a run that has been started but has not begun: its cancellation must not be lost.
    if (m_scanner && m_scanner->running()) {
        // Marked first: the cancelled run records its end over this mark.
        setStatus(JobValues::StopRequested);
        m_scanner->abort();
    }
}

int ScanJob::Status() const
{
    return m_scanner ? m_scanner->status() : static_cast<int>(Poco::Task::TASK_FINISHED);
}

bool ScanJob::Running() const
{
    return m_firings > 0 || (m_scanner && m_scanner->running());
}

void ScanJob::SendFullReportForJob(const std::string& first, const std::shared_ptr<VELTRA::ISettings>& report,
                                   const std::string& commandSocketPath)
{
    if (!report)
        return;
    VELTRA::VLAVClientConnector(commandSocketPath).FullReport(first + "\n" + report->toString());
}
