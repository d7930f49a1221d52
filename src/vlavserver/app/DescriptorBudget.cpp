/*
 * Shares out the descriptors left under the process's limit between worker threads and queued
 * connections. OfProcess() gathers the limit and the current use, and Within() does the arithmetic
 * on plain numbers; without a known finite limit the configured values stay.
 */
#include "DescriptorBudget.h"

#include <dirent.h>

#include <algorithm>

namespace VELTRA {

namespace {

int openDescriptors()
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    return count - 1; // the folder's own descriptor
}

} // namespace

// With limit 1024, 20 in use, 300 threads and a queue of 100, 972 are spare: 972 / 5 gives 194
// workers, which leave 972 - 776 = 196, so the queue stays at 100. With nothing spare, both still
// get 1.
DescriptorBudget DescriptorBudget::Within(int maxThreads, unsigned maxQueue, rlim_t limit, int inUse)
{
    DescriptorBudget budget;
    budget.maxThreads = maxThreads;
    budget.maxQueue = maxQueue;
    if (limit == RLIM_INFINITY)
        return budget;
    const long long spare = std::max(0LL, static_cast<long long>(limit) - inUse - Reserve);
    // Workers first (each with a waiting connection behind it), the rest for the queue.
    const long long workers = std::max(1LL, spare / (PerWorker + 1));
    if (workers < maxThreads) {
        budget.maxThreads = static_cast<int>(workers);
        budget.lowered = true;
    }
    const long long queue = std::max(1LL, spare - static_cast<long long>(budget.maxThreads) * PerWorker);
    if (queue < static_cast<long long>(maxQueue)) {
        budget.maxQueue = static_cast<unsigned>(queue);
        budget.lowered = true;
    }
    return budget;
}

DescriptorBudget DescriptorBudget::OfProcess(int maxThreads, unsigned maxQueue)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return Within(maxThreads, maxQueue, RLIM_INFINITY, 0);
    return Within(maxThreads, maxQueue, limit.rlim_cur, openDescriptors());
}

} // namespace VELTRA
