#include "vlavclientd/FileActionJobRunner.h"

#include "ErrorText.h"
#include "JobKeys.h"

#include <Poco/Format.h>

#include <vector>

using VELTRA::ISettings;

FileActionJobRunner::FileActionJobRunner(JobFactory factory, long waitMs, Left left)
    : m_factory(std::move(factory)), m_waitMs(waitMs), m_left(std::move(left)), m_logger(Poco::Logger::get("AVClient.Scan.FileActionJobRunner"))
{
}

void FileActionJobRunner::AddNewJob(const std::string& id, std::shared_ptr<ISettings> job)
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    m_queue[id] = std::move(job);
}

std::list<std::shared_ptr<ISettings>> FileActionJobRunner::RetrieveJobs()
{
    Poco::FastMutex::ScopedLock lock(m_mutex);
    std::list<std::shared_ptr<ISettings>> jobs;
    for (const auto& entry : m_queue)
        if (entry.second)
            jobs.push_back(entry.second);
    return jobs;
}

void FileActionJobRunner::cancel()
{
    m_running = false;
    m_wake.set();
}

void FileActionJobRunner::run()
{
    while (m_running) {
        std::vector<std::pair<std::string, std::shared_ptr<ISettings>>> pass;
        {
            Poco::FastMutex::ScopedLock lock(m_mutex);
            pass.assign(m_queue.begin(), m_queue.end());
        }
        // The jobs run without the queue's lock, so that adding and listing never wait
        // for a file action (a disinfection asks the scan server).
        for (const auto& [id, job] : pass) {
            if (!m_running)
                break;
            const std::string jobId = job ? job->getString(JobKeys::JobID(), "") : std::string();
            bool interrupted = false;
            if (!jobId.empty()) {
                try {
                    if (auto scanJob = m_factory(job)) {
                        scanJob->Invoke(jobId);
                        interrupted = scanJob->Interrupted();
                    }
                } catch (const std::exception& e) {
                    m_logger.error(Poco::format("file action job %s failed: %s", jobId, ErrorText(e)));
                } catch (...) {
                    m_logger.error(Poco::format("file action job %s failed", jobId));
                }
            }
            if (interrupted) {
                // Only the daemon's stop breaks a job off: it stays queued (and on disk)
                // with those behind it, and no further job starts.
                m_running = false;
                break;
            }
            bool left = false;
            {
                Poco::FastMutex::ScopedLock lock(m_mutex);
                // A job queued anew under the same id while this one ran stays for the next pass.
                auto it = m_queue.find(id);
                if (it != m_queue.end() && it->second == job) {
                    m_queue.erase(it);
                    left = true;
                }
            }
            if (left && m_left) {
                try {
                    m_left();
                } catch (...) {
                    // The owner reports its own failures.
                }
            }
        }
        if (m_running)
            m_wake.tryWait(m_waitMs);
    }
}
