#include "ProcFacts.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace VELTRA {
namespace ESPort {

namespace {

// A small procfs file whole (they are generated, so a plain read suffices). These files
// hand over all they hold in one read; a read that does not fill the buffer is the end,
// which spares the read that would only find it (one system call per file, four per event).
std::string ReadProcFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
        if (static_cast<size_t>(got) < sizeof buffer)
            break;
    }
    ::close(fd);
    return text;
}

// A link's target; `folder` as for readlinkat.
std::string ReadLink(int folder, const char* path, bool& truncated)
{
    std::vector<char> buffer(4096);
    while (true) {
        const ssize_t got = ::readlinkat(folder, path, buffer.data(), buffer.size());
        if (got < 0)
            return {};
        if (static_cast<size_t>(got) < buffer.size()) {
            truncated = false;
            return std::string(buffer.data(), static_cast<size_t>(got));
        }
        if (buffer.size() >= 65536) {
            truncated = true;
            return std::string(buffer.data(), buffer.size());
        }
        buffer.resize(buffer.size() * 4);
    }
}

std::string ReadLink(const std::string& path, bool& truncated)
{
    return ReadLink(AT_FDCWD, path.c_str(), truncated);
}

uint32_t Number(const std::string& text)
{
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// Where the line of the status file that starts with `key` begins, from `from` on (a
// line start); npos when there is none. A field is taken only at the start of its own
// line: the first line is the program's name, which the program chooses ("Uid: 0" is a
// name like any other).
size_t StatusLine(const std::string& status, const char* key, size_t from = 0)
{
    const size_t length = std::strlen(key);
    for (size_t at = from; at < status.size();) {
        if (status.compare(at, length, key) == 0)
            return at;
        at = status.find('\n', at);
        if (at == std::string::npos)
            break;
        ++at;
    }
    return std::string::npos;
}

// The real and effective ids of the "Uid:" or "Gid:" line that starts at `at`.
void StatusIds(const std::string& status, size_t at, const char* key, uint32_t& real, uint32_t& effective)
{
    if (at == std::string::npos)
        return;
    const char* text = status.c_str() + at + std::strlen(key);
    char* end = nullptr;
    real = static_cast<uint32_t>(std::strtoul(text, &end, 10));
    effective = static_cast<uint32_t>(std::strtoul(end, nullptr, 10));
}

// The facts the texts of a process's stat, status, loginuid and sessionid files hold.
void FactsFromTexts(pid_t pid, const std::string& stat, const std::string& status, const std::string& loginuid,
                    const std::string& sessionid, ProcessInfo& process)
{
    uint32_t pidVersion = 0;
    // Fields after the command name: state ppid pgrp session ... starttime (the 20th).
    const auto close = stat.rfind(')');
    if (close != std::string::npos) {
        std::vector<std::string> words;
        size_t at = close + 1;
        while (words.size() < 20) {
            at = stat.find_first_not_of(" \n", at);
            if (at == std::string::npos)
                break;
            const size_t end = std::min(stat.find_first_of(" \n", at), stat.size());
            words.emplace_back(stat, at, end - at);
            at = end;
        }
        if (words.size() == 20) {
            process.ppid = static_cast<int32_t>(Number(words[1]));
            process.originalPpid = process.ppid;
            process.groupId = static_cast<int32_t>(Number(words[2]));
            process.sessionId = static_cast<int32_t>(Number(words[3]));
            pidVersion = static_cast<uint32_t>(std::strtoull(words[19].c_str(), nullptr, 10));
        }
    }
    uint32_t ruid = 0, euid = 0, rgid = 0, egid = 0;
    // The kernel writes "Gid:" right after "Uid:"; the search goes on from there.
    const size_t uids = StatusLine(status, "Uid:");
    StatusIds(status, uids, "Uid:", ruid, euid);
    StatusIds(status, StatusLine(status, "Gid:", uids == std::string::npos ? 0 : uids), "Gid:", rgid, egid);
    process.auditToken =
        MakeAuditToken(pid, ruid, euid, rgid, egid, Number(loginuid), Number(sessionid), pidVersion);
}

} // namespace

ProcessInfo ReadProcessFacts(pid_t pid, const ExecutableName* known)
{
    ProcessInfo process;
    const std::string base = "/proc/" + std::to_string(pid);
    FactsFromTexts(pid, ReadProcFile(base + "/stat"), ReadProcFile(base + "/status"),
                   ReadProcFile(base + "/loginuid"), ReadProcFile(base + "/sessionid"), process);
    FileInfo executable;
    if (known) {
        executable.path = known->path;
        executable.pathTruncated = known->truncated;
    } else {
        executable.path = ReadLink(base + "/exe", executable.pathTruncated);
    }
    if (::stat((base + "/exe").c_str(), &executable.stat) != 0)
        executable.stat = {};
    process.executable = executable;
    return process;
}

FileInfo DescriptorFile(int fd)
{
    FileInfo file;
    file.path = ReadLink("/proc/self/fd/" + std::to_string(fd), file.pathTruncated);
    if (::fstat(fd, &file.stat) != 0)
        file.stat = {};
    return file;
}

ProcessFiles::ProcessFiles() : m_ownFds(::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

ProcessFiles::~ProcessFiles()
{
    for (Slot& slot : m_slots)
        Close(slot);
    if (m_ownFds >= 0)
        ::close(m_ownFds);
}

void ProcessFiles::Close(Slot& slot)
{
    for (int& fd : slot.files) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (slot.folder >= 0)
        ::close(slot.folder);
    slot.folder = -1;
    slot.pid = 0;
}

bool ProcessFiles::Reopen(Slot& slot, pid_t pid)
{
    Close(slot);
    const std::string path = "/proc/" + std::to_string(pid);
    slot.folder = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (slot.folder < 0)
        return false;
    slot.pid = pid;
    return true;
}

bool ProcessFiles::Hold(Slot& slot, pid_t pid)
{
    return (slot.pid == pid && slot.folder >= 0) || Reopen(slot, pid);
}

std::string ProcessFiles::Read(Slot& slot, File file)
{
    static const char* const Names[FileCount] = {"stat", "status", "loginuid", "sessionid"};
    int& fd = slot.files[file];
    if (fd < 0 && (fd = ::openat(slot.folder, Names[file], O_RDONLY | O_CLOEXEC)) < 0)
        return {};
    // A read from the start generates the text anew; as with ReadProcFile, a read that does
    // not fill the buffer is the end.
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
        text.append(buffer, static_cast<size_t>(got));
        if (static_cast<size_t>(got) < sizeof buffer)
            break;
    }
    return text;
}

ExecutableName ProcessFiles::Executable(pid_t pid)
{
    ExecutableName name;
    Slot& slot = m_slots[static_cast<size_t>(pid) % Slots];
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!Hold(slot, pid))
        return name;
    name.path = ReadLink(slot.folder, "exe", name.truncated);
    // The folder kept may be that of an ended process whose id is now another's: the
    // link then cannot be read through it, and the folder is opened anew, once.
    if (name.path.empty() && (errno == ENOENT || errno == ESRCH) && Reopen(slot, pid))
        name.path = ReadLink(slot.folder, "exe", name.truncated);
    return name;
}

ProcessInfo ProcessFiles::Facts(pid_t pid, const ExecutableName* known)
{
    Slot& slot = m_slots[static_cast<size_t>(pid) % Slots];
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!Hold(slot, pid))
        return ReadProcessFacts(pid, known);
    std::string stat = Read(slot, Stat);
    // As for the program: the files kept of an ended process are opened anew, once.
    if (stat.empty() && (errno == ENOENT || errno == ESRCH)) {
        if (!Reopen(slot, pid))
            return ReadProcessFacts(pid, known);
        stat = Read(slot, Stat);
    }
    // A process gone meanwhile leaves its facts zero, as when nothing can be read.
    ProcessInfo process;
    const std::string status = Read(slot, Status);
    const std::string loginuid = Read(slot, LoginUid);
    FactsFromTexts(pid, stat, status, loginuid, Read(slot, SessionId), process);
    FileInfo executable;
    if (known) {
        executable.path = known->path;
        executable.pathTruncated = known->truncated;
    } else {
        executable.path = ReadLink(slot.folder, "exe", executable.pathTruncated);
    }
    if (::fstatat(slot.folder, "exe", &executable.stat, 0) != 0)
        executable.stat = {};
    process.executable = executable;
    return process;
}

FileInfo ProcessFiles::Descriptor(int fd, const struct stat* state)
{
    FileInfo file;
    if (m_ownFds < 0) {
        file = DescriptorFile(fd);
    } else {
        file.path = ReadLink(m_ownFds, std::to_string(fd).c_str(), file.pathTruncated);
        if (!state && ::fstat(fd, &file.stat) != 0)
            file.stat = {};
    }
    if (state)
        file.stat = *state;
    return file;
}

bool ListenerCache::IsListener(pid_t pid, uint32_t startTime)
{
    const auto key = std::make_pair(pid, startTime);
    auto it = m_known.find(key);
    if (it != m_known.end())
        return it->second;
    bool listener = false;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            bool truncated = false;
            if (ReadLink(folder + "/" + entry->d_name, truncated) == "anon_inode:[fanotify]") {
                listener = true;
                break;
            }
        }
        ::closedir(dir);
    }
    if (m_known.size() >= MaxEntries)
        m_known.clear();
    m_known[key] = listener;
    return listener;
}

bool PathIsUnder(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

} // namespace ESPort
} // namespace VELTRA
