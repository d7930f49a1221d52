/*
 * Reads and changes the status setting of a job under one process-wide mutex, so that Set's test
 * of the current status, its hook and its write cannot interleave with another Set or Of.
 */
#include "vlavclientd/JobStatusChange.h"

#include "vlavclientintf/KeyTables.h"

#include <mutex>

namespace {
const std::string& JobStatusKey() { return VELTRA::JobStatusSettingKeys.at(4); }

// One lock for all jobs: a status change is a few field accesses.
std::mutex& StatusMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

// Both callbacks run with the mutex held, so neither may call Set or Of: the mutex is not
// recursive. `before` runs once the change is accepted, ahead of the write; if it throws, the
// status stays as it was.
bool JobStatusChange::Set(const std::shared_ptr<VELTRA::ISettings>& job, int to,
                          const std::function<bool(int)>& allowed, const std::function<void()>& before)
{
    if (!job)
        return false;
    std::lock_guard<std::mutex> lock(StatusMutex());
    const int current = static_cast<int>(job->getEnum(JobStatusKey(), 0));
    if (current == DeleteRequested && to != DeleteRequested)
        return false;
    if (allowed && !allowed(current))
        return false;
    if (before)
        before();
    job->setEnum(JobStatusKey(), to);
    return true;
}

int JobStatusChange::Of(const std::shared_ptr<VELTRA::ISettings>& job)
{
    if (!job)
        return 0;
    std::lock_guard<std::mutex> lock(StatusMutex());
    return static_cast<int>(job->getEnum(JobStatusKey(), 0));
}
