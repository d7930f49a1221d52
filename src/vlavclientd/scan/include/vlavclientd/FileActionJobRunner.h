#pragma once
// FileActionJobRunner: works off the local file-action jobs (types 3 to 8 asked for by a
// local user), which are never scheduled: each job runs once, on the runner's own thread,
// through a short-lived ScanJob, and then leaves the queue whatever its outcome (its
// owner is told when it has left, so that it keeps the queue on disk). A job queued
// while the runner waits starts at its next look, within WaitMs. An exception in one job
// ends that job only; the runner goes on with the next. A job the daemon's stop broke off
// (ScanJob::Interrupted) stays queued, and the runner ends without starting another.
#include "vlavclientd/ScanJob.h"

#include "vlavclientintf/ISettings.h"

#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

class FileActionJobRunner : public Poco::Runnable {
public:
    // How long the runner waits between two looks at its queue.
    static constexpr long WaitMs = 500;

    // Builds the ScanJob that runs one queued job.
    using JobFactory = std::function<std::unique_ptr<ScanJob>(const std::shared_ptr<VELTRA::ISettings>&)>;

    // Called on the runner's thread after a job that ran has left the queue.
    using Left = std::function<void()>;

    explicit FileActionJobRunner(JobFactory factory, long waitMs = WaitMs, Left left = {});

    // Queues the job under the id, replacing a job queued under it that has not started.
    void AddNewJob(const std::string& id, std::shared_ptr<VELTRA::ISettings> job);
    // The queued jobs, in id order, until each has run.
    std::list<std::shared_ptr<VELTRA::ISettings>> RetrieveJobs();
    // Ends the thread after the job it runs; the jobs still queued stay queued.
    void cancel();
    void run() override;

private:
    JobFactory m_factory;
    const long m_waitMs;
    const Left m_left;
    Poco::FastMutex m_mutex;
    std::map<std::string, std::shared_ptr<VELTRA::ISettings>> m_queue;
    std::atomic<bool> m_running{true};
    Poco::Event m_wake{Poco::Event::EVENT_AUTORESET};
    Poco::Logger& m_logger;
};
