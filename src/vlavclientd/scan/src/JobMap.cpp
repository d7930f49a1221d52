/*
 * Keeps the scan client's jobs in one table, from job id to shared settings object, and sorts them
 * by status into those to remove, stop or start. Each method here holds the same mutex while it
 * works and hands out copies of pointers, so a caller goes through its list unlocked but shares
 * the settings objects with the table. The selecting methods take nothing out: the caller passes
 * the ids to RemoveJob().
 */
#include "vlavclientd/JobMap.h"

#include "vlavclientd/JobStatusChange.h"
#include "vlavclientd/JobValues.h"

#include "JobKeys.h"

#include <Poco/Format.h>

using VELTRA::ISettings;

JobMap::JobMap() : m_logger(Poco::Logger::get("AVClient.Scan.RetrieveJobs")) {}

void JobMap::InsertJob(const std::string& id, std::shared_ptr<ISettings> job)
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    // A job already stored under this id is replaced; whoever still holds the old pointer keeps
    // that object alive.
    m_jobs[id] = std::move(job);
}

void JobMap::RemoveJob(const std::string& id)
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    m_jobs.erase(id);
}

std::list<std::shared_ptr<ISettings>> JobMap::RetrieveJobs()
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    std::list<std::shared_ptr<ISettings>> jobs;
    for (const auto& entry : m_jobs)
        jobs.push_back(entry.second);
    return jobs;
}

bool JobMap::IsJobInList(const std::string& id)
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    auto it = m_jobs.find(id);
    // An id stored with a null pointer counts as absent, though RetrieveJobs() still lists that
    // null.
    return it != m_jobs.end() && it->second;
}

std::shared_ptr<ISettings> JobMap::FindJobById(const std::string& id)
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    auto it = m_jobs.find(id);
    return it == m_jobs.end() ? nullptr : it->second;
}

// Besides selecting, this moves statuses on. An empty table returns before m_firstPass is cleared,
// so the first pass is the first that finds an entry.
std::list<std::string> JobMap::RetrieveToRemoveJobs()
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    std::list<std::string> selected;
    if (m_jobs.empty()) {
        m_logger.debug("RetrieveToRemoveJobs() jobmap empty");
        return selected;
    }
    const bool firstPass = m_firstPass;
    for (const auto& [id, job] : m_jobs) {
        if (!job) {
            m_logger.error(Poco::format("job pointer of %s is null", id));
            // The table's key is used, as a null job has no id of its own to read.
            selected.push_back(id);
            continue;
        }
        const std::string jobId = job->getString(JobKeys::JobID(), "");
        if (jobId.empty())
            continue;
        const int status = static_cast<int>(job->getEnum(JobKeys::JobStatus(), JobValues::Open));
        // Comes before the status changes below, so a job marked for deletion is never reopened.
        if (status == JobValues::DeleteRequested) {
            selected.push_back(id);
            continue;
        }
        m_logger.debug(Poco::format("job_id = >%s< status %d", jobId, status));
        const bool startUp = job->getEnum(JobKeys::IntervalMode(), JobValues::IntervalOnce) == JobValues::AtStartUp;
        // Only over the status read here: a change that came since (a deletion) stays.
        const auto unchanged = [status](int now) { return now == status; };
        // A start-up job stored as Executed becomes Open on the first pass, Executed again on the
        // second, and then stays so. A job stored as Working is also reopened, but only on the
        // first pass: later, Working may mean a run in progress.
        if (firstPass) {
            if (status == JobValues::Working || (startUp && status == JobValues::Executed))
                JobStatusChange::Set(job, JobValues::Open, unchanged);
        } else if (startUp && status == JobValues::Open) {
            JobStatusChange::Set(job, JobValues::Executed, unchanged);
        }
        const unsigned type = JobKeys::TypeOf(*job);
        const bool scan = type == JobValues::Once || type == JobValues::Periodic;
        // Ended file actions of local jobs go; scan jobs stay in the table whatever their end.
        if (!scan && job->getBool(JobKeys::IsLocalJob(), false) &&
            (status == JobValues::Finished || status == JobValues::Error)) {
            m_logger.information(Poco::format("remove local job %s for not sending to hqs", jobId));
            selected.push_back(id);
        }
    }
    m_firstPass = false;
    return selected;
}

std::list<std::shared_ptr<ISettings>> JobMap::RetrieveToStopJobs()
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    std::list<std::shared_ptr<ISettings>> selected;
    for (const auto& entry : m_jobs) {
        const auto& job = entry.second;
        if (job && !job->getString(JobKeys::JobID(), "").empty() &&
            static_cast<int>(job->getEnum(JobKeys::JobStatus(), JobValues::Open)) == JobValues::StopRequested)
            selected.push_back(job);
    }
    return selected;
}

// Selects by status alone and does not look at the start time. Finished or StopRequested, for
// example, falls to the default and is left out.
std::list<std::shared_ptr<ISettings>> JobMap::RetrieveToStartJobs()
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    std::list<std::shared_ptr<ISettings>> selected;
    for (const auto& entry : m_jobs) {
        const auto& job = entry.second;
        if (!job)
            continue;
        const std::string jobId = job->getString(JobKeys::JobID(), "");
        if (jobId.empty())
            continue;
        switch (static_cast<int>(job->getEnum(JobKeys::JobStatus(), JobValues::Open))) {
        case JobValues::Open:
        case JobValues::Error:
        case JobValues::Executed:
        case JobValues::ExecuteNow:
        case JobValues::Working:
            m_logger.debug(Poco::format("Add job %s into Scheduler for starting", jobId));
            selected.push_back(job);
            break;
        default:
            break;
        }
    }
    return selected;
}
