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

// The /proc folders of the processes an event reader saw last, kept open as path handles:
// a process's files are opened through its handle at every event of its (each read tells
// the state at that moment), a handle kept never leads to another process that took the
// same id (nothing can be opened through it once its process is gone, and the folder is
// then opened anew), and an event walks no /proc path. One per reader thread; not shared.
class ProcessFiles {
public:
    // Processes kept, one descriptor each.
    static constexpr size_t MaxProcesses = 8;

    ProcessFiles();
    ProcessFiles(const ProcessFiles&) = delete;
    ProcessFiles& operator=(const ProcessFiles&) = delete;
    ~ProcessFiles();

    // As ExecutableOf, ReadProcessFacts and DescriptorFile, through the kept handles.
    ExecutableName Executable(pid_t pid);
    ProcessInfo Facts(pid_t pid, const ExecutableName* executable = nullptr);
    FileInfo Descriptor(int fd);

private:
    struct Entry {
        pid_t pid = 0;
        int folder = -1; // /proc/<pid>, as a path handle
        uint64_t used = 0;
    };
    // The entry of the process, its folder open; nullptr when the process is gone.
    Entry* Find(pid_t pid);
    Entry* Open(pid_t pid);
    static void Close(Entry& entry);

    Entry m_entries[MaxProcesses];
    uint64_t m_uses = 0;
    int m_ownFds = -1; // /proc/self/fd
};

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
