#pragma once
// How many workers and waiting connections the process's file-descriptor limit can carry.
// Each worker holds its connection, the file it scans, what the engines open of it and a
// repair's second descriptor; each waiting connection holds one; a reserve stays for the
// listening sockets, the log files, the scan cache and the engines. Configured limits that
// do not fit are lowered, so that a low limit slows the server down instead of making
// every accept fail.
#include <sys/resource.h>

namespace VELTRA {

struct DescriptorBudget {
    static constexpr int PerWorker = 4;
    static constexpr int Reserve = 32;

    int maxThreads = 1;
    unsigned maxQueue = 1;
    // Whether the configured values had to be lowered.
    bool lowered = false;

    // The budget under `limit` descriptors of which `inUse` are open.
    static DescriptorBudget Within(int maxThreads, unsigned maxQueue, rlim_t limit, int inUse);
    // The budget under this process's limit and open descriptors.
    static DescriptorBudget OfProcess(int maxThreads, unsigned maxQueue);
};

} // namespace VELTRA
