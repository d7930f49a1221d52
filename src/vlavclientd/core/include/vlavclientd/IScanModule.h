#pragma once
// The scan module's operations that the command handlers and the report parser use: the
// jobs of the management server, the local jobs and the queued file-action jobs, each
// kept in a list of its own (JobMap_Type).
#include "vlavclientintf/ISettings.h"

#include <memory>
#include <string>
#include <list>
#include <vector>

enum JobMap_Type : int {
    JOBMAP_SERVER = 0,     // jobs of the management server
    JOBMAP_LOCAL = 1,      // local jobs
    JOBMAP_FILEACTION = 2, // queued file-action jobs
};

class IScanModule {
public:
    virtual ~IScanModule() = default;
    virtual bool savejob(std::string path, JobMap_Type type) = 0;
    virtual bool loadjob(std::string path, JobMap_Type type) = 0;
    virtual std::list<std::shared_ptr<VELTRA::ISettings>> RetrieveJobs(JobMap_Type type) = 0;
    // The job of that id: from the management server's list first, then the local list;
    // empty when neither holds it.
    virtual std::shared_ptr<VELTRA::ISettings> find_job(const std::string& id) = 0;
    virtual void add_job(JobMap_Type type, std::shared_ptr<VELTRA::ISettings> job) = 0;
    // The same for several jobs at once, in order (a module that keeps a list on disk
    // writes it once for them).
    virtual void add_jobs(JobMap_Type type, const std::vector<std::shared_ptr<VELTRA::ISettings>>& jobs)
    {
        for (const auto& job : jobs)
            add_job(type, job);
    }
    virtual void update_job(JobMap_Type type, std::shared_ptr<VELTRA::ISettings> job) = 0;
    virtual void delete_job(JobMap_Type type, std::string id) = 0;
};
