#include "qtcommon/JobSetting.h"

#include "vlavclientintf/KeyTables.h"

namespace {
const std::string& kJobID = VELTRA::JobSettingKeys.at(0);
}

JobSetting::JobSetting()
{
    m_lists[JobMap_Local];
    m_lists[JobMap_HQS];
}

JobSetting::JobList JobSetting::JobMap(JobMap_Type type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lists[type];
}

void JobSetting::ClearJobMap(JobMap_Type type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lists[type].clear();
}

void JobSetting::AddJob(JobMap_Type type, std::shared_ptr<VELTRA::ISettings> job)
{
    if (!job)
        return;
    // Read before the lock: the job is not in a list yet, and a settings object takes
    // its own lock.
    const std::string id = job->getString(kJobID, "");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lists[type][id] = std::move(job);
}
