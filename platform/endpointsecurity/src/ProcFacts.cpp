#include "ProcFacts.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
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

std::string ReadLink(const std::string& path, bool& truncated)
{
    std::vector<char> buffer(4096);
    while (true) {
        const ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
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

uint32_t Number(const std::string& text)
{
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// The real and effective ids of a "Uid:" or "Gid:" line of the status file.
void StatusIds(const std::string& status, const char* key, uint32_t& real, uint32_t& effective)
{
    const auto at = status.find(key);
    if (at == std::string::npos)
        return;
    std::istringstream line(status.substr(at + std::strlen(key), status.find('\n', at) - at));
    line >> real >> effective;
}

} // namespace

ProcessInfo ReadProcessFacts(pid_t pid, const ExecutableName* known)
{
    ProcessInfo process;
    const std::string base = "/proc/" + std::to_string(pid);
    uint32_t pidVersion = 0;
    // Fields after the command name: state ppid pgrp session ... starttime (the 20th).
    const std::string stat = ReadProcFile(base + "/stat");
    const auto close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 1));
        std::vector<std::string> words;
        std::string word;
        while (words.size() < 20 && fields >> word)
            words.push_back(word);
        if (words.size() == 20) {
            process.ppid = static_cast<int32_t>(Number(words[1]));
            process.originalPpid = process.ppid;
            process.groupId = static_cast<int32_t>(Number(words[2]));
            process.sessionId = static_cast<int32_t>(Number(words[3]));
            pidVersion = static_cast<uint32_t>(std::strtoull(words[19].c_str(), nullptr, 10));
        }
    }
    uint32_t ruid = 0, euid = 0, rgid = 0, egid = 0;
    const std::string status = ReadProcFile(base + "/status");
    StatusIds(status, "Uid:", ruid, euid);
    StatusIds(status, "Gid:", rgid, egid);
    const uint32_t auid = Number(ReadProcFile(base + "/loginuid"));
    const uint32_t asid = Number(ReadProcFile(base + "/sessionid"));
    process.auditToken = MakeAuditToken(pid, ruid, euid, rgid, egid, auid, asid, pidVersion);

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

ExecutableName ExecutableOf(pid_t pid)
{
    ExecutableName name;
    name.path = ReadLink("/proc/" + std::to_string(pid) + "/exe", name.truncated);
    return name;
}

FileInfo DescriptorFile(int fd)
{
    FileInfo file;
    file.path = ReadLink("/proc/self/fd/" + std::to_string(fd), file.pathTruncated);
    if (::fstat(fd, &file.stat) != 0)
        file.stat = {};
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
