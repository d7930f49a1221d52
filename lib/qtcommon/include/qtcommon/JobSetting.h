#pragma once
// JobSetting: the GUI's copy of the client daemon's scan jobs, one list per
// JobMap_Type, each a map from job id to the job's settings object (a CombinedSetting
// over the job, scan-profile and job-status key tables). The message worker empties and
// refills the lists while the pages read them: every access holds the object's mutex,
// and readers get copies (which share the job objects), so no caller ever holds the
// lock while it works on a job.
#include "vlavclientintf/ISettings.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

// The job-list selector shared with the client daemon.
enum JobMap_Type : int {
    JobMap_HQS = 0,        // jobs from the management server
    JobMap_Local = 1,      // jobs the user created on this machine
    JobMap_FileAction = 2, // file actions (the daemon's; never sent to the GUI)
};

class JobSetting {
public:
    using JobList = std::map<std::string, std::shared_ptr<VELTRA::ISettings>>;

    JobSetting();

    // A copy of one list; a type without a list gets an empty one first.
    JobList JobMap(JobMap_Type type);
    void ClearJobMap(JobMap_Type type);
    // Stores the job under its "JobID", replacing a job with the same id.
    void AddJob(JobMap_Type type, std::shared_ptr<VELTRA::ISettings> job);

private:
    std::mutex m_mutex;
    std::map<JobMap_Type, JobList> m_lists;
};
