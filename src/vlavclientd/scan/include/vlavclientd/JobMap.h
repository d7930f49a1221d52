#pragma once
// JobMap: one list of scan jobs of the scan module (the management server's or the local
// jobs), job id to the job's settings object, in byte-wise id order. Besides keeping the
// jobs it selects, from their status, the jobs the scan module's minute pass removes,
// stops and starts. Every operation holds the list's mutex for its whole run.
#include "vlavclientintf/ISettings.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>

class JobMap {
public:
    JobMap();

    // Stores the job under the id, replacing an earlier one.
    void InsertJob(const std::string& id, std::shared_ptr<VELTRA::ISettings> job);
    void RemoveJob(const std::string& id);
    // Every stored pointer in id order, empty ones included.
    std::list<std::shared_ptr<VELTRA::ISettings>> RetrieveJobs();
    bool IsJobInList(const std::string& id);
    std::shared_ptr<VELTRA::ISettings> FindJobById(const std::string& id);

    // The ids to remove: empty pointers, jobs to delete (status 8) and finished local
    // file-action jobs. On the first pass that finds jobs after start-up, jobs left
    // working (6) are open again and start-up jobs executed (3) are open again, so they
    // run once more; later passes mark a new start-up job executed.
    std::list<std::string> RetrieveToRemoveJobs();
    // The jobs asked to stop (status 7).
    std::list<std::shared_ptr<VELTRA::ISettings>> RetrieveToStopJobs();
    // The jobs in status 0, 2, 3, 4 or 6, which the start pass (re)registers.
    std::list<std::shared_ptr<VELTRA::ISettings>> RetrieveToStartJobs();

private:
    Poco::FastMutex m_mutex;
    std::map<std::string, std::shared_ptr<VELTRA::ISettings>> m_jobs;
    std::atomic<bool> m_firstPass{true};
    Poco::Logger& m_logger;
};
