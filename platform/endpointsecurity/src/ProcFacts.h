#pragma once
// What /proc tells of a process and of an open descriptor. Reads only procfs, which the
// port never marks, so the event reader may use it.
#include "endpointsecurity/PlatformTypes.h"

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace VELTRA {
namespace ESPort {

// The path of a process's program; empty when unknown.
struct ExecutableName {
    std::string path;
    bool truncated = false;
};

// Process facts without code signing (CodeSigningTable adds those). A process that is
// gone gives its id and zeros. `executable`: its program's path when already read.
ProcessInfo ReadProcessFacts(pid_t pid, const ExecutableName* executable = nullptr);

// The path and stat of an open descriptor of this process; empty path when unknown.
FileInfo DescriptorFile(int fd);

// The /proc files of the processes events came from lately, kept open and shared by the
// event readers. Each event reads them again from their start (every read tells the
// process's state at that moment: its program after an exec, its ids after a change)
// instead of opening and closing four files. A kept file belongs to one process: once it
// is gone nothing can be read through it, and the files are opened anew by the id, so a
// process that took the id over is never described by another's files. One slot per
// process id modulo Slots (ids handed out one after the other fall in different slots),
// locked while it is read; at most 5 descriptors per slot.
class ProcessFiles {
public:
    static constexpr size_t Slots = 16;

    ProcessFiles();
    ProcessFiles(const ProcessFiles&) = delete;
    ProcessFiles& operator=(const ProcessFiles&) = delete;
    ~ProcessFiles();

    // The program, the facts (as ReadProcessFacts) and the file of a descriptor (as
    // DescriptorFile), through the kept files. `state`: the descriptor's status, when the
    // caller has read it already.
    ExecutableName Executable(pid_t pid);
    ProcessInfo Facts(pid_t pid, const ExecutableName* executable = nullptr);
    FileInfo Descriptor(int fd, const struct stat* state = nullptr);

private:
    enum File { Stat, Status, LoginUid, SessionId, FileCount };
    struct Slot {
        std::mutex mutex;
        pid_t pid = 0;
        int folder = -1;                // /proc/<pid>, as a path handle
        int files[FileCount] = {-1, -1, -1, -1}; // opened at the first Facts
    };
    // The slot's folder is that of `pid` (opened when it held another's); false when
    // the process is gone. Its mutex is held.
    static bool Hold(Slot& slot, pid_t pid);
    static bool Reopen(Slot& slot, pid_t pid);
    static void Close(Slot& slot);
    // A kept file's text, read from its start; empty with errno set when it cannot be.
    static std::string Read(Slot& slot, File file);

    Slot m_slots[Slots];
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
