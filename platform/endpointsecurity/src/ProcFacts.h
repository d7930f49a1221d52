#pragma once
// What /proc tells of a process and of an open descriptor. Reads only procfs, which the
// port never marks, so the event reader may use it.
#include "endpointsecurity/PlatformTypes.h"

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>

namespace VELTRA {
namespace ESPort {

// The path of a process's program (one read of procfs); empty when unknown.
struct ExecutableName {
    std::string path;
    bool truncated = false;
};
ExecutableName ExecutableOf(pid_t pid);

// Process facts without code signing (CodeSigningTable adds those). A process that is
// gone gives its id and zeros. `executable`: its program's path when already read.
ProcessInfo ReadProcessFacts(pid_t pid, const ExecutableName* executable = nullptr);

// The path and stat of an open descriptor of this process; empty path when unknown.
FileInfo DescriptorFile(int fd);

// Whether a process holds a fanotify group, remembered per process and start time.
class ListenerCache {
public:
    static constexpr size_t MaxEntries = 4096;
    bool IsListener(pid_t pid, uint32_t startTime);

private:
    std::map<std::pair<pid_t, uint32_t>, bool> m_known;
};

// Equal, or below it at a folder boundary; "/" holds everything.
bool PathIsUnder(const std::string& path, const std::string& folder);

} // namespace ESPort
} // namespace VELTRA
