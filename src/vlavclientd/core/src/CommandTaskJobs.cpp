// The job and progress commands: the job lists read by the front ends (GETTASK,
// GETHQSTASK), jobs handed to the scan module (JOBTASK, JOBTASKLIST), status changes
// (JOBSTATUS), and the progress every running scan reports (JOBSTART, TOTALFILECOUNT,
// SCANFILECOUNT, JOBDONE), which also keeps the scan's row of the report index.
//
// The GUI, the tray and the command-line client send these as the desktop user. A user's
// job is always a local job of his ("IsLocalJob" set, "UserID" his uid, which the scan
// module's file actions rely on); he changes and reports progress on no job of another
// user nor of the management server, except that he may stop a management-server job the
// server lets users cancel. Progress that lands in the report index is stored only under
// an id he owns (JobOwnership): his own jobs and his own on-demand scans.
#include "vlavclientd/ClaimRate.h"
#include "vlavclientd/ClientIds.h"
#include "vlavclientd/CommandTask.h"
#include "vlavclientd/JobOwnership.h"
#include "vlavclientd/JobStatusChange.h"
#include "vlavclientd/PeerTextBounds.h"
#include "vlavclientd/UserRowAccount.h"

#include "vlavclientdb/SqliteReportWriter.h"
#include "vlavclientintf/CombinedSetting.h"
#include "vlavclientintf/DuplicatedSetting.h"
#include "vlavclientintf/KeyTables.h"
#include "vlavcommon/FastBase64.h"
#include "vlavcommon/LogText.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/Timestamp.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

using namespace VELTRA;

namespace {

const std::string& JobID() { return JobSettingKeys.at(0); }
const std::string& JobHash() { return JobSettingKeys.at(1); }
const std::string& UserCanCancel() { return JobSettingKeys.at(4); }
const std::string& JobType() { return JobSettingKeys.at(21); }
const std::string& JobFolders() { return JobSettingKeys.at(25); }
const std::string& IsLocalJob() { return JobSettingKeys.at(33); }
const std::string& ProfileID() { return JobSettingKeys.at(30); }
const std::string& QuarantinePath() { return JobSettingKeys.at(31); }
const std::string& UserID() { return JobSettingKeys.at(34); }
const std::string& TotalFileCount() { return JobStatusSettingKeys.at(1); }
const std::string& ScannedFileCount() { return JobStatusSettingKeys.at(2); }
const std::string& InfectedFileCount() { return JobStatusSettingKeys.at(3); }
const std::string& JobStatus() { return JobStatusSettingKeys.at(4); }
const std::string& LastExecuteDate() { return JobStatusSettingKeys.at(5); }

// The job types and states these handlers look at.
constexpr unsigned OneTimeScan = 1;
constexpr unsigned PeriodicScan = 2;
constexpr int StatusFinished = 1;
constexpr int StatusError = 2;
constexpr int StatusExecuted = 3;
constexpr int StatusCancelled = 5;
constexpr int StatusStopRequested = 7;
constexpr int StatusDeleteRequested = 8;

bool IsScanType(unsigned type) { return type == OneTimeScan || type == PeriodicScan; }

std::shared_ptr<ISettings> NewJob()
{
    return std::make_shared<CombinedSetting>(
        std::vector<std::vector<std::string>>{JobSettingKeys, ScanProfileSettingKeys, JobStatusSettingKeys});
}

// The payload's lines, split at every line feed; empty lines kept, nothing trimmed.
std::vector<std::string> Lines(const std::string& payload)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = payload.find('\n', start);
        lines.push_back(payload.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

unsigned long long UnsignedCount(const std::string& text)
{
    Poco::UInt64 value = 0;
    return Poco::NumberParser::tryParseUnsigned64(text, value, ',') ? value : 0;
}

long long SignedCount(const std::string& text)
{
    Poco::Int64 value = 0;
    return Poco::NumberParser::tryParse64(text, value, ',') ? value : 0;
}

std::string Stamp(Poco::Logger& logger)
{
    try {
        return Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::ISO8601_FORMAT);
    } catch (const Poco::Exception& e) {
        logger.error(Poco::format("can not get time of the day due to %s", e.displayText()));
        return {};
    }
}

bool IsIn(const std::list<std::shared_ptr<ISettings>>& jobs, const std::shared_ptr<ISettings>& job)
{
    for (const auto& entry : jobs)
        if (entry == job)
            return true;
    return false;
}

} // namespace

std::shared_ptr<IScanModule> CommandTask::scanModule()
{
    if (!m_host)
        return nullptr;
    return std::dynamic_pointer_cast<IScanModule>(m_host->get_module_from_id(ModuleId::SCOS));
}

void CommandTask::refuseJob(const std::string& id, const std::string& why)
{
    const std::string word = CommandWord(m_command);
    m_logger.warning(Poco::format("%s for job %s refused for user %s: %s", word.substr(0, word.size() - 1),
                                  LogText::Clip(id),
                                  m_peerUid ? std::to_string(*m_peerUid) : std::string("unknown"), why));
}

int CommandTask::configuredNumber(const char* key, int fallback) const
{
    try {
        if (auto daemon = m_settings ? m_settings->Setting(GroupId::CAVC) : nullptr) {
            const int number = daemon->getInt32(key, fallback);
            if (number >= 0)
                return number;
        }
    } catch (const std::exception&) {
    }
    return fallback;
}

int CommandTask::maxLocalJobsPerUser() const { return configuredNumber(MaxLocalJobsPerUserKey, MaxLocalJobsPerUser); }

bool CommandTask::mayClaimNewId(const std::string& id)
{
    if (peerIsRoot())
        return true;
    if (!m_peerUid)
        return false;
    const int perMinute = configuredNumber(ClaimRate::NewIdsPerMinuteKey, ClaimRate::NewIdsPerMinute);
    if (ClaimRate::instance().Take(*m_peerUid, perMinute))
        return true;
    // One line per request: a list of reports under fresh ids would write one per line.
    if (!m_claimRefusalLogged) {
        m_claimRefusalLogged = true;
        const std::string word = CommandWord(m_command);
        m_logger.warning(Poco::format("%s under %s refused for user %s: more new ids than the %d a minute allowed",
                                      word.substr(0, word.size() - 1), LogText::Clip(id),
                                      std::to_string(*m_peerUid), perMinute));
    }
    return false;
}

bool CommandTask::ownsOrClaimsScan(JobOwnership& owners, const std::string& id)
{
    if (!m_peerUid)
        return false;
    if (owners.Owns(*m_peerUid, id))
        return true;
    // Only a fresh id of the front ends' form becomes his, each one at the pace allowed.
    return JobOwnership::IsScanIdForm(id) && mayClaimNewId(id) && owners.OwnsOrClaimsScan(*m_peerUid, id);
}

bool CommandTask::mayChangeJob(IScanModule& scan, const std::shared_ptr<ISettings>& job)
{
    if (peerIsRoot())
        return true;
    if (!m_peerUid || !job || IsIn(scan.RetrieveJobs(JOBMAP_SERVER), job))
        return false;
    return job->getBool(IsLocalJob(), false) && job->getInt32(UserID(), 0) == static_cast<int>(*m_peerUid);
}

bool CommandTask::mayReportOn(const std::shared_ptr<IScanModule>& scan, const std::string& id, bool claim)
{
    if (peerIsRoot())
        return true;
    if (!m_peerUid)
        return false;
    JobOwnership owners(scan, SqliteReportWriter::instance());
    return claim ? ownsOrClaimsScan(owners, id) : owners.Owns(*m_peerUid, id);
}

void CommandTask::processGetTask()
{
    auto scan = scanModule();
    if (!scan) {
        m_logger.error("scan on schedule configure not available");
        return;
    }
    std::string reply;
    for (JobMap_Type list : {JOBMAP_SERVER, JOBMAP_LOCAL}) {
        for (const auto& job : scan->RetrieveJobs(list)) {
            if (job && IsScanType(job->getEnum(JobType(), 0)))
                reply += FastBase64::Encode(job->toString()) + '\x18';
        }
    }
    if (!reply.empty() && m_socket->Send(reply) < 1)
        m_logger.error("failed to send job");
}

void CommandTask::processGetHQSTask()
{
    auto scan = scanModule();
    if (!scan) {
        m_logger.error("scan on schedule configure is not available");
        return;
    }
    std::string reply;
    for (const auto& job : scan->RetrieveJobs(JOBMAP_SERVER)) {
        if (job && static_cast<int>(job->getEnum(JobStatus(), 0)) != StatusDeleteRequested)
            reply += FastBase64::Encode(job->toString()) + '\x18';
    }
    if (!reply.empty() && m_socket->Send(reply) < 1)
        m_logger.error("failed to send HQS task job");
}

namespace {
// Job intake of users other than root, one request at a time: the jobs a user holds are
// counted and his new ones added under it, so that requests side by side cannot each
// find room for the same jobs; and a list is read into jobs (several times the memory of
// its text) only while no other user's list is.
std::mutex& UserIntake()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

void CommandTask::processSetJobTask()
{
    std::unique_lock<std::mutex> intake(UserIntake(), std::defer_lock);
    if (!peerIsRoot())
        intake.lock();
    auto job = NewJob();
    if (!job->fromString(m_payload)) {
        m_logger.error(Poco::format("failed to parse job from %s", LogText::Clip(m_payload)));
        return;
    }
    takeJobs({job});
}

void CommandTask::processSetJobTaskList()
{
    std::unique_lock<std::mutex> intake(UserIntake(), std::defer_lock);
    if (!peerIsRoot())
        intake.lock();
    std::vector<std::shared_ptr<ISettings>> jobs;
    {
        DuplicatedSetting list(NewJob());
        if (!list.fromString(m_payload)) {
            m_logger.error("failed to parse Job list");
            return;
        }
        m_payload = std::string();
        const std::size_t count = list.getSettingsCount();
        jobs.reserve(count);
        // Each element is a job of its own (an element that did not parse is an empty
        // one, which has no id).
        for (std::size_t i = 0; i < count && !isCancelled(); ++i) {
            if (auto element = list.getSettingByPos(static_cast<int>(i)))
                jobs.push_back(element);
        }
    }
    takeJobs(jobs);
}

void CommandTask::takeJobs(const std::vector<std::shared_ptr<ISettings>>& jobs)
{
    auto scan = scanModule();
    if (!scan) {
        m_logger.error("scan on schedule configure is not available");
        return;
    }
    // A user's jobs are taken under UserIntake, which the caller holds.
    if (!peerIsRoot() && !withinJobBound(*scan, jobs))
        return;
    // Each file action adds the row of its outcome: a user's are refused while he may add
    // none, and are taken from his allowance when they are queued, before they run.
    const bool anyFileAction = std::any_of(jobs.begin(), jobs.end(), [](const std::shared_ptr<ISettings>& job) {
        return !IsScanType(job->getEnum(JobType(), 0));
    });
    if (!peerIsRoot() && m_peerUid && anyFileAction && !admitRows(*m_peerUid))
        return;
    std::vector<std::shared_ptr<ISettings>> fileActions;
    for (const auto& job : jobs) {
        if (isCancelled())
            break;
        if (takeJob(scan, job))
            fileActions.push_back(job);
    }
    // Queued together: the queue is kept on disk before the connection ends.
    if (!fileActions.empty()) {
        if (!peerIsRoot() && m_peerUid) {
            long long bytes = 0;
            for (const auto& job : fileActions)
                bytes += UserRowAccount::FileActionBytes(*job);
            chargeRows(*m_peerUid, static_cast<long long>(fileActions.size()), bytes);
        }
        scan->add_jobs(JOBMAP_FILEACTION, fileActions);
    }
}

bool CommandTask::withinJobBound(IScanModule& scan, const std::vector<std::shared_ptr<ISettings>>& jobs)
{
    if (!m_peerUid)
        return true; // each job is refused on its own
    // Every job the user holds at once counts: his local scan jobs (deleted ones until the
    // scan module has removed them) and his file actions waiting or running. A job sent
    // anew under the id of one of his replaces it and brings nothing new.
    std::set<std::string> held;
    for (JobMap_Type list : {JOBMAP_LOCAL, JOBMAP_FILEACTION}) {
        for (const auto& entry : scan.RetrieveJobs(list)) {
            if (entry && entry->getBool(IsLocalJob(), false) &&
                entry->getInt32(UserID(), 0) == static_cast<int>(*m_peerUid))
                held.insert(entry->getString(JobID(), ""));
        }
    }
    std::set<std::string> added;
    for (const auto& job : jobs) {
        const std::string id = job->getString(JobID(), "");
        if (!id.empty() && !held.count(id))
            added.insert(id);
    }
    const auto limit = static_cast<std::size_t>(maxLocalJobsPerUser());
    if (added.empty() || held.size() + added.size() <= limit)
        return true;
    if (m_command == CMD_JOBTASK) {
        refuseJob(*added.begin(), "the user holds " + std::to_string(held.size()) + " local jobs, the most allowed");
    } else {
        m_logger.warning(Poco::format("JOBTASKLIST of %z jobs refused for user %s: with %z new ones he would hold "
                                      "%s jobs, more than the %d allowed",
                                      jobs.size(), std::to_string(*m_peerUid), added.size(),
                                      std::to_string(held.size() + added.size()), static_cast<int>(limit)));
    }
    return false;
}

bool CommandTask::takeJob(const std::shared_ptr<IScanModule>& scan, const std::shared_ptr<ISettings>& job)
{
    const std::string id = job->getString(JobID(), "");
    const std::string hash = job->getString(JobHash(), "");
    if (id.empty()) {
        m_logger.error("Job ID is not valid");
        return false;
    }
    const auto refused = [&](const std::string& why) {
        refuseJob(id, why);
        return false;
    };
    const unsigned type = job->getEnum(JobType(), 0);
    if (!peerIsRoot()) {
        if (!m_peerUid)
            return refused("the user is unknown");
        if (JobOwnership::IsReserved(id))
            return refused("the id is reserved");
        const auto permission =
            IsScanType(type) ? ClientCommandAccess::AllowUserScan : ClientCommandAccess::AllowUserQuarantine;
        if (!m_settings || !ClientCommandAccess::UserPermission(*m_settings, permission))
            return refused("not permitted");
        job->setBool(IsLocalJob(), true);
        job->setInt32(UserID(), static_cast<int>(*m_peerUid));
        const std::string bound = pastTextBounds(*job, IsScanType(type));
        if (!bound.empty())
            return refused(bound);
    }
    const bool local = job->getBool(IsLocalJob(), false);
    if (!IsScanType(type) && local) {
        if (!peerIsRoot()) {
            // A queued file action is replaced by one of its id: only by its own user's.
            for (const auto& queued : scan->RetrieveJobs(JOBMAP_FILEACTION)) {
                if (queued && queued->getString(JobID(), "") == id &&
                    queued->getInt32(UserID(), 0) != static_cast<int>(*m_peerUid))
                    return refused("the job is not his");
            }
        }
        // The outcome of a file action is stored under the history it names ("ProfileID"):
        // a user's action names his own history (an id nobody uses yet becomes his) or the
        // on-access history (of which his detections are part), never the history of
        // another user's job or of root's.
        const std::string history = job->getString(ProfileID(), "");
        if (!peerIsRoot() && !history.empty() && history.rfind("SOA", 0) != 0) {
            JobOwnership owners(scan, SqliteReportWriter::instance());
            if (!owners.Owns(*m_peerUid, history) &&
                !(mayClaimNewId(history) && owners.ClaimForJob(*m_peerUid, history)))
                return refused("the history it names is not his");
        }
        return true; // queued by the caller
    }
    const JobMap_Type list = local ? JOBMAP_LOCAL : JOBMAP_SERVER;
    auto existing = scan->find_job(id);
    if (!existing) {
        // A user's new job takes an id no one else has used: its history becomes his.
        // (How many jobs he holds is bounded before: see withinJobBound.)
        if (!peerIsRoot()) {
            JobOwnership owners(scan, SqliteReportWriter::instance());
            if (owners.ProfileNameTaken(*m_peerUid, id))
                return refused("its scan profile would be another owner's job's");
            if (!(mayClaimNewId(id) && owners.ClaimForJob(*m_peerUid, id)))
                return refused("the id is not his");
        }
        scan->add_job(list, job);
        if (scan->find_job(id) == job)
            m_logger.information(Poco::format("new job id %s with status %d added", LogText::Clip(id),
                                              static_cast<int>(job->getEnum(JobStatus(), 0))));
        return false;
    }
    if (!mayChangeJob(*scan, existing))
        return refused("the job is not his");
    if (!local && existing->getString(JobHash(), "") == hash)
        return false;
    // The new definition and scan settings; the run's status stays.
    if (job->getSettingsCount() > 1) {
        existing->setSettingByPos(job->getSettingByPos(0), 0);
        existing->setSettingByPos(job->getSettingByPos(1), 1);
        scan->update_job(list, existing);
        m_logger.information(Poco::format("old job id %s get new configuration", LogText::Clip(id)));
    }
    return false;
}

std::string CommandTask::pastTextBounds(ISettings& job, bool scan)
{
    const std::string folders = job.getString(JobFolders(), "");
    const std::string longPath = "a path of it is longer than " + std::to_string(PeerTextBounds::PathBytes) + " bytes";
    if (scan)
        return PeerTextBounds::PartsWithin(folders, '|', PeerTextBounds::PathBytes) ? std::string() : longPath;
    // A file action names one file (or its quarantine entry).
    if (folders.size() > PeerTextBounds::PathBytes ||
        job.getString(QuarantinePath(), "").size() > PeerTextBounds::PathBytes)
        return longPath;
    if (job.toString().size() > PeerTextBounds::FileActionJobBytes)
        return "the file action's text is longer than " + std::to_string(PeerTextBounds::FileActionJobBytes) +
               " bytes";
    return {};
}

bool CommandTask::admitIndexRow(const std::string& id, const std::string& scope)
{
    if (!peerIsRoot() && !PeerTextBounds::PartsWithin(scope, '|', PeerTextBounds::PathBytes)) {
        refuseJob(id, "a path of its scope is longer than " + std::to_string(PeerTextBounds::PathBytes) + " bytes");
        return false;
    }
    const auto user = rowUser(id);
    return !user || admitRows(*user);
}

void CommandTask::chargeIndexRow(const SqliteReportIndex::ScanReportIndex& row)
{
    if (const auto user = rowUser(row.ProfileID))
        chargeRows(*user, 1, SqliteReportWriter::RowBytes(row));
}

void CommandTask::processSetJobStart()
{
    const auto lines = Lines(m_payload);
    if (lines.size() < 2) {
        m_logger.error("not enough information about the Job status");
        return;
    }
    const std::string& id = lines[0];
    std::string scope = lines[1];
    const std::string start = Stamp(m_logger);
    auto scan = scanModule();
    if (scope.empty()) {
        if (!scan) {
            m_logger.error("Scan on schedule configure is not available");
            return;
        }
        if (auto job = scan->find_job(id))
            scope = job->getString(JobFolders(), "");
    }
    if (!admitIndexRow(id, scope))
        return;
    if (!mayReportOn(scan, id, true))
        return refuseJob(id, "the job is not his");
    SqliteReportIndex::ScanReportIndex row;
    row.ProfileID = id;
    row.StartDate = start;
    row.Scope = scope;
    auto& writer = SqliteReportWriter::instance();
    if (!writer.InitTableCheck() || !writer.Store(row))
        m_logger.error("faile to update job status");
    else
        chargeIndexRow(row);
}

void CommandTask::processSetJobDone()
{
    const auto lines = Lines(m_payload);
    // Five lines: cancelled flag, id, scanned, infected, suspicious.
    if (lines.size() < 5)
        return;
    const std::string& cancelled = lines[0];
    // "2": the run failed before it scanned anything (its job's scan profile could not be had).
    const bool failed = cancelled == "2";
    const std::string& id = lines[1];
    const long long scanned = SignedCount(lines[2]);
    const long long infected = SignedCount(lines[3]);
    const long long suspicious = SignedCount(lines[4]);
    if (id.empty())
        return;
    const std::string end = Stamp(m_logger);
    // The GUI's and the command-line client's own scans ("SOD...") have no job.
    if (id.compare(0, 3, "SOD") != 0) {
        auto scan = scanModule();
        if (!scan) {
            m_logger.error("scan on schedule configure is not avaiable");
            return;
        }
        if (!mayReportOn(scan, id))
            return refuseJob(id, "the job is not his");
        if (auto job = scan->find_job(id)) {
            const unsigned type = job->getEnum(JobType(), 0);
            // The counts and the date go in before the end status: the relay reads the job at any
            // moment and reports an ended job's counts as final.
            if (scanned > 0 && static_cast<unsigned long long>(scanned) != job->getUInt64(ScannedFileCount(), 0))
                job->setInt64(ScannedFileCount(), scanned);
            job->setInt64(InfectedFileCount(), infected);
            job->setString(LastExecuteDate(), end);
            // A job deleted while its scan ran stays deleted: the scan module removes it at
            // its next look.
            if (failed)
                JobStatusChange::Set(job, StatusError);
            else if (cancelled == "1")
                JobStatusChange::Set(job, StatusCancelled);
            else if (type == OneTimeScan)
                JobStatusChange::Set(job, StatusFinished);
            else if (type == PeriodicScan)
                JobStatusChange::Set(job, StatusExecuted);
            m_logger.information(Poco::format("Job with id %s FOUND and FINISHED. scanned = virus = time = ",
                                              LogText::Clip(id)));
            scan->add_job(job->getBool(IsLocalJob(), false) ? JOBMAP_LOCAL : JOBMAP_SERVER, job);
        }
    } else if (!mayReportOn(scanModule(), id)) {
        return refuseJob(id, "the job is not his");
    }
    SqliteReportIndex::ScanReportIndex row;
    row.ProfileID = id;
    row.EndDate = end;
    row.State = 1;
    row.FileCount = scanned;
    row.VirusCount = infected;
    row.SuspiousCount = suspicious;
    auto& writer = SqliteReportWriter::instance();
    // A failed run sent no JOBSTART: its row is written whole, started and ended now.
    if (failed) {
        row.StartDate = end;
        if (auto scan = scanModule())
            if (auto job = scan->find_job(id))
                row.Scope = job->getString(JobFolders(), "");
        if (!admitIndexRow(id, row.Scope))
            return;
    }
    if (!writer.InitTableCheck() || !(failed ? writer.Store(row) : writer.Update(row)))
        m_logger.error("failed to set job status");
    else if (failed)
        chargeIndexRow(row);
}

void CommandTask::processSetJobStatus()
{
    auto scan = scanModule();
    if (!scan) {
        m_logger.error("scan on schedule configure is not available");
        return;
    }
    auto sent = NewJob();
    if (!sent->fromString(m_payload)) {
        m_logger.error("failed to parse job status");
        return;
    }
    const std::string id = sent->getString(JobID(), "");
    if (id.empty()) {
        m_logger.error("Job ID is not valid");
        return;
    }
    const int status = static_cast<int>(sent->getEnum(JobStatus(), 0));
    auto job = scan->find_job(id);
    if (!job) {
        m_logger.error("Job can not be found");
        return;
    }
    if (!peerIsRoot()) {
        // A user starts, stops and removes his own jobs; of the management server's he
        // may only stop one that the server lets users cancel.
        const bool cancelAllowed = status == StatusStopRequested && job->getBool(UserCanCancel(), false) &&
                                   IsIn(scan->RetrieveJobs(JOBMAP_SERVER), job);
        if (!mayChangeJob(*scan, job) && !cancelAllowed)
            return refuseJob(id, "the job is not his");
        if (!m_settings || !ClientCommandAccess::UserPermission(*m_settings, ClientCommandAccess::AllowUserScan))
            return refuseJob(id, "not permitted");
    }
    if (JobStatusChange::Set(job, status))
        m_logger.information(Poco::format("Job ID %s get new status %d", LogText::Clip(id), status));
    if (m_host)
        m_host->notify_modules(ModuleId::UICN, ModuleId::SCOS, REASON_SETTINGS_STORED, nullptr);
}

// TOTALFILECOUNT and SCANFILECOUNT differ only in the count they write and their log line.
void CommandTask::processFileCount()
{
    auto scan = scanModule();
    if (!scan) {
        m_logger.error("scan on schedule configure is not available");
        return;
    }
    const auto lines = Lines(m_payload);
    if (lines.size() < 2 || lines[0].empty())
        return;
    const std::string& id = lines[0];
    const unsigned long long count = UnsignedCount(lines[1]);
    auto job = scan->find_job(id);
    if (!job)
        return;
    if (!mayChangeJob(*scan, job))
        return refuseJob(id, "the job is not his");
    // A scan sends its counts and its JOBDONE on connections of their own, which run side by
    // side here, so they are taken up in any order. A run's counts only grow (its start sets
    // them to 0): a count at or below the one recorded is an earlier one taken up late. JOBDONE
    // carries the run's final scanned count, and a run sets its job working before it scans,
    // so a scanned count for a job whose run has ended is dropped; JOBDONE carries no total,
    // so a higher total is recorded also after the end (the counter may finish after the
    // scan). The counts are compared and written under one lock.
    static std::mutex countsLock;
    const bool total = m_command == CMD_TOTALFILECOUNT;
    {
        std::lock_guard<std::mutex> lock(countsLock);
        const int status = static_cast<int>(job->getEnum(JobStatus(), 0));
        const bool ended =
            status == StatusFinished || status == StatusError || status == StatusExecuted || status == StatusCancelled;
        if (count <= job->getUInt64(total ? TotalFileCount() : ScannedFileCount(), 0) || (!total && ended)) {
            if (ended)
                m_logger.information(
                    Poco::format("Job ID %s has ended; a late file count is not recorded", LogText::Clip(id)));
            return;
        }
        job->setUInt64(total ? TotalFileCount() : ScannedFileCount(), count);
        if (!ended)
            job->setString(LastExecuteDate(), Stamp(m_logger));
    }
    scan->add_job(job->getBool(IsLocalJob(), false) ? JOBMAP_LOCAL : JOBMAP_SERVER, job);
    if (total)
        m_logger.information(Poco::format("Job ID %s has status %?d total scanned filed count %?d",
                                          LogText::Clip(id), job->getUInt64(TotalFileCount(), 0), count));
    else
        m_logger.information(Poco::format("Job ID %s, status %?d scanned file ", LogText::Clip(id),
                                          job->getUInt64(ScannedFileCount(), 0)));
}

void CommandTask::processScanFileCount() { processFileCount(); }
