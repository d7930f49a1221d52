#pragma once
// Processes that create, write and read back files in folders of their own, timing every
// open: the load the on-access tests and the benchmark put on a protected folder.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OnAccessTest {

struct WritersResult {
    bool finished = false;       // every writer reported before the time limit
    int failures = 0;            // opens, writes and reads that failed
    int firstError = 0;          // errno of the first failure
    int64_t slowestOpenNs = 0;   // the longest single open
    double wallSeconds = 0;      // from the first start to the last report
    // Per pass (0 creating and writing, 1 reading back): the longest a writer took for it,
    // and the time all writers spent inside open(2) in it.
    int64_t slowestPassNs[2] = {0, 0};
    int64_t openNs[2] = {0, 0};
};

// Starts one writer per folder; each creates `files` files of 256 bytes, then reads each
// back. `whileRunning` is called whenever a writer reports and at least every 100 ms.
// Writers still running after `limitSeconds` are killed.
WritersResult RunWriters(const std::vector<std::string>& folders, int files, int limitSeconds,
                         const std::function<void()>& whileRunning = {});

// How many descriptors the process holds open.
size_t Descriptors(pid_t pid);

} // namespace OnAccessTest
