// The scan module's job pass: the job lists turned into ScanJob items of the scheduler
// (removals, stops, starts), and the registrations of one-time and periodic jobs.
#include "vlavclientd/ScanPack.h"

#include "vlavclientd/AVScanTask.h"
#include "vlavclientd/JobOwnership.h"
#include "vlavclientd/JobStatusChange.h"
#include "vlavclientd/JobValues.h"

#include "ErrorText.h"
#include "JobKeys.h"

#include <Poco/Format.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

using VELTRA::ISettings;

namespace {

// Profiles of the scan server that root's own scans use besides those JobOwnership keeps
// from users ("SOA...", "SOD...", "SMB..."): the default one and the cure's.
bool RootsOwnProfile(const std::string& name) { return name == "default" || name == "CURING"; }

} // namespace

void ScanPack::UpdateJobs()
{
    // The owners of all the jobs a pass removes are recorded together, before the jobs go:
    // one write to the report database for the pass. One write a job held the pass (and a
    // stop behind it) for seconds on a busy disk when many jobs were deleted at once.
    std::map<JobMap_Type, std::list<std::string>> removed;
    std::vector<std::pair<std::string, uid_t>> owners;
    for (JobMap_Type type : {JOBMAP_LOCAL, JOBMAP_SERVER}) {
        removed[type] = mapOf(type)->RetrieveToRemoveJobs();
        for (const auto& id : removed[type])
            if (const auto job = mapOf(type)->FindJobById(id))
                // Who owned the id while the job was there owns it now that it is gone.
                owners.emplace_back(id, JobOwnership::OwnerOf(*job, type == JOBMAP_SERVER));
    }
    TellDeleted(owners);
    for (JobMap_Type type : {JOBMAP_LOCAL, JOBMAP_SERVER}) {
        for (const auto& id : removed[type]) {
            m_logger.information(Poco::format("remove Job by ID %s", id));
            delete_job(type, id);
        }
        RemoveJobsWithScheduler(removed[type]);
    }
    for (JobMap_Type type : {JOBMAP_LOCAL, JOBMAP_SERVER}) {
        auto stopped = mapOf(type)->RetrieveToStopJobs();
        StopJobsWithScheduler(stopped);
    }
    for (JobMap_Type type : {JOBMAP_SERVER, JOBMAP_LOCAL}) {
        auto started = mapOf(type)->RetrieveToStartJobs();
        StartJobsWithScheduler(started);
    }
}

void ScanPack::TellDeleted(const std::vector<std::pair<std::string, uid_t>>& owners)
{
    if (m_options.jobDeleted) {
        for (const auto& [id, owner] : owners)
            m_options.jobDeleted(id, owner);
    } else if (!JobOwnership::RecordOwners(VELTRA::SqliteReportWriter::instance(), owners)) {
        m_logger.error(Poco::format("the owners of %z deleted jobs could not be recorded", owners.size()));
    }
}

static_assert(AVScanTask::MaxProfileNameLength == JobOwnership::ProfileNameLength);

std::string ScanPack::ProfileNameClash(const std::string& jobId)
{
    // The profile is named with the id's first characters only: ids that agree in them
    // share it. Root's job makes it its own whoever holds it; a user's job must not have
    // it made for him while another owner's job scans with it, nor take the name of a
    // profile root's own scans use.
    const auto nameOf = [](const std::string& id) { return id.substr(0, AVScanTask::MaxProfileNameLength); };
    const std::string name = nameOf(jobId);
    std::optional<uid_t> owner;
    for (const auto type : {JOBMAP_SERVER, JOBMAP_LOCAL})
        if (const auto job = owner ? nullptr : mapOf(type)->FindJobById(jobId))
            owner = JobOwnership::OwnerOf(*job, type == JOBMAP_SERVER);
    if (!owner || *owner == 0)
        return {};
    if (JobOwnership::IsReserved(name) || RootsOwnProfile(name))
        return "its name is that of a profile the daemon's own scans use";
    for (const auto type : {JOBMAP_SERVER, JOBMAP_LOCAL})
        for (const auto& job : mapOf(type)->RetrieveJobs()) {
            const std::string id = job ? job->getString(JobKeys::JobID(), "") : std::string();
            if (id != jobId && nameOf(id) == name && JobOwnership::OwnerOf(*job, type == JOBMAP_SERVER) != *owner)
                return "another owner's job has a scan profile of its name";
        }
    return {};
}

std::unique_ptr<ScanJob> ScanPack::NewScanJob(const std::shared_ptr<ISettings>& job)
{
    ScanJob::Options options{
        {"common.MaxFileSize", std::to_string(job->getUInt64(JobKeys::MaxFileSize(), 0))},
        {"common.MaxArchiveSize", std::to_string(job->getUInt64(JobKeys::MaxArchiveSize(), 0))},
        {"common.ExcludePaths", job->getString(JobKeys::ExcludePaths(), "")},
    };
    return std::make_unique<ScanJob>(std::move(options), job, m_context);
}

bool ScanPack::Unschedule(const std::string& id, std::unique_ptr<ScanJob>& dropped)
{
    auto it = m_scanJobs.find(id);
    if (it == m_scanJobs.end())
        return false;
    std::unique_ptr<ScanJob> scanJob = std::move(it->second);
    m_scanJobs.erase(it);
    if (!scanJob)
        return false;
    scanJob->Stop();
    const unsigned long item = scanJob->schedule_id();
    if (m_scheduler && scanJob->has_schedule() && m_scheduler->isItemAvailable(item) &&
        !m_scheduler->removeItem(item)) {
        // The scheduler is firing it: it is deleted once the scheduler lets it go.
        m_retiredJobs.push_back(std::move(scanJob));
        return true;
    }
    dropped = std::move(scanJob);
    return true;
}

std::vector<std::unique_ptr<ScanJob>> ScanPack::ReapRetired()
{
    std::vector<std::unique_ptr<ScanJob>> reaped;
    for (auto it = m_retiredJobs.begin(); it != m_retiredJobs.end();) {
        const unsigned long item = (*it)->schedule_id();
        const bool released = !m_scheduler || !(*it)->has_schedule() || !m_scheduler->isItemAvailable(item) ||
                              m_scheduler->removeItem(item);
        if (released && !(*it)->Running()) {
            reaped.push_back(std::move(*it));
            it = m_retiredJobs.erase(it);
        } else {
            ++it;
        }
    }
    return reaped;
}

void ScanPack::RemoveJobsWithScheduler(std::list<std::string>& ids)
{
    // Deleted after the mutex is released: deleting a job waits for its scan to end.
    std::vector<std::unique_ptr<ScanJob>> dropped;
    {
        Poco::FastMutex::ScopedLock lock(m_scanJobsMutex);
        for (const auto& id : ids) {
            auto it = m_scanJobs.find(id);
            if (it != m_scanJobs.end() && it->second)
                it->second->Stop();
        }
        ids.clear();
        for (auto it = m_scanJobs.begin(); it != m_scanJobs.end();) {
            if (!it->second) {
                it = m_scanJobs.erase(it);
                continue;
            }
            if (it->second->Running() || find_job(it->first)) {
                ++it;
                continue;
            }
            const unsigned long item = it->second->schedule_id();
            if (!m_scheduler || !it->second->has_schedule() || !m_scheduler->isItemAvailable(item) ||
                m_scheduler->removeItem(item)) {
                dropped.push_back(std::move(it->second));
                it = m_scanJobs.erase(it);
            } else {
                m_logger.error(Poco::format("failed to delete job %s in scheduler.", it->first));
                ++it;
            }
        }
        for (auto& job : ReapRetired())
            dropped.push_back(std::move(job));
    }
}

void ScanPack::StopJobsWithScheduler(std::list<std::shared_ptr<ISettings>>& jobs)
{
    Poco::FastMutex::ScopedLock lock(m_scanJobsMutex);
    for (const auto& job : jobs) {
        const std::string id = job->getString(JobKeys::JobID(), "");
        auto it = id.empty() ? m_scanJobs.end() : m_scanJobs.find(id);
        if (it != m_scanJobs.end() && it->second)
            it->second->Stop();
        JobStatusChange::Set(job, JobValues::Cancelled);
    }
}

void ScanPack::StartJobsWithScheduler(std::list<std::shared_ptr<ISettings>>& jobs)
{
    while (!jobs.empty()) {
        const std::shared_ptr<ISettings> job = jobs.front();
        jobs.pop_front();
        std::string id = job ? job->getString(JobKeys::JobID(), "") : std::string();
        // One job that cannot be scheduled must not keep the others from starting.
        try {
            JobSetting setting(job, m_options.clock);
            id = setting.jobId();
            if (id.empty())
                continue;
            std::unique_ptr<ScanJob> dropped;
            {
                Poco::FastMutex::ScopedLock lock(m_scanJobsMutex);
                auto it = m_scanJobs.find(id);
                if (it != m_scanJobs.end() && it->second) {
                    // A run that has not ended is left alone: starting it again would
                    // only mark it working anew and zero its counts.
                    if (it->second->Running())
                        continue;
                    // A start-up job runs once while the daemon runs.
                    if (setting.isStartUpJob() && it->second->HasRun())
                        continue;
                    // The list holds another object for the id now: schedule that one.
                    if (it->second->job() != job)
                        Unschedule(id, dropped);
                }
            }
            dropped.reset();
            const bool startNow = setting.should_start_now();
            switch (setting.kind()) {
            case JobSetting::SingleCall:
                ScheduleOneTimeJob(id, job, setting.startTime(), startNow);
                break;
            case JobSetting::Calendar:
                SchedulePeriodicJob(id, job, setting.calendar());
                if (startNow)
                    StartJobWithSchedulerNow(id);
                break;
            case JobSetting::NotScheduled:
                if (startNow)
                    StartJobWithSchedulerNow(id);
                break;
            }
        } catch (const std::exception& e) {
            m_logger.error(Poco::format("job %s is not scheduled: %s", id, ErrorText(e)));
        }
    }
}

void ScanPack::ScheduleOneTimeJob(const std::string& id, const std::shared_ptr<ISettings>& job, long time, bool now)
{
    Poco::FastMutex::ScopedLock lock(m_scanJobsMutex);
    if (!m_scheduler)
        return;
    auto& scanJob = m_scanJobs[id];
    if (!scanJob)
        scanJob = NewScanJob(job);
    const unsigned long item = scanJob->schedule_id();
    if (scanJob->has_schedule() && m_scheduler->isItemAvailable(item)) {
        if (!now)
            return;
        // A call still waiting for a later time gives way to one at once (a call that is
        // being fired cannot be removed, and needs no second).
        if (!m_scheduler->removeItem(item))
            return;
    }
    scanJob->set_schedule_id(m_scheduler->addSingleCall(now ? this->now() : time, scanJob.get(), id));
}

void ScanPack::SchedulePeriodicJob(const std::string& id, const std::shared_ptr<ISettings>& job,
                                   const VELTRA::ScheduleTimeSpecification& calendar)
{
    Poco::FastMutex::ScopedLock lock(m_scanJobsMutex);
    if (!m_scheduler)
        return;
    auto it = m_scanJobs.find(id);
    if (it != m_scanJobs.end() && it->second)
        return;
    auto scanJob = NewScanJob(job);
    const unsigned type = JobKeys::TypeOf(*job);
    if (type == JobValues::Periodic)
        scanJob->set_schedule_id(m_scheduler->addItem(calendar, scanJob.get(), id));
    else if (type != JobValues::Once && type != JobValues::TypeNone)
        scanJob->set_schedule_id(m_scheduler->addSingleCall(now(), scanJob.get(), id));
    m_scanJobs[id] = std::move(scanJob);
}

bool ScanPack::StartJobWithSchedulerNow(const std::string& id)
{
    Poco::FastMutex::ScopedLock lock(m_scanJobsMutex);
    auto it = m_scanJobs.find(id);
    if (it == m_scanJobs.end() || !it->second) {
        m_logger.error(Poco::format("cannot find job id = %s", id));
        return false;
    }
    const unsigned long item = it->second->schedule_id();
    if (!m_scheduler || !it->second->has_schedule() || !m_scheduler->isItemAvailable(item))
        return false;
    if (!m_scheduler->callImmediate(item)) {
        m_logger.error(Poco::format("cannot find job in schedule with id = %s", std::to_string(item)));
        return false;
    }
    return true;
}

void ScanPack::update_job(JobMap_Type type, std::shared_ptr<ISettings> job)
{
    add_job(type, job);
    if (!job || type == JOBMAP_FILEACTION)
        return;
    const std::string id = job->getString(JobKeys::JobID(), "");
    std::unique_ptr<ScanJob> dropped;
    bool scheduled = false;
    {
        Poco::FastMutex::ScopedLock lock(m_scanJobsMutex);
        scheduled = !id.empty() && Unschedule(id, dropped);
    }
    dropped.reset();
    if (scheduled && find_job(id) == job) {
        std::list<std::shared_ptr<ISettings>> one{job};
        StartJobsWithScheduler(one);
    }
}

ScanJob* ScanPack::scheduledJob(const std::string& id)
{
    Poco::FastMutex::ScopedLock lock(m_scanJobsMutex);
    auto it = m_scanJobs.find(id);
    return it == m_scanJobs.end() ? nullptr : it->second.get();
}
