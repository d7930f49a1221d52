/*
 * Mounts a size-limited tmpfs over a folder so that tests can meet a full disk. The constructor
 * moves the calling thread into a mount namespace of its own; when a step fails it stores the
 * reason and leaves the object unmounted. Fill and Free then use up and give back the space
 * through one filler file.
 */
#include "testing/SmallDisk.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace VeltraTesting {

namespace {

const char* const FillerName = "/.small-disk-filler";

std::string Reason(const char* what)
{
    // Uses the errno of the call that just failed, so nothing may come in between.
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

SmallDisk::SmallDisk(const std::string& folder, const std::string& size) : m_folder(folder)
{
    if (::geteuid() != 0) {
        m_unavailable = "mounting a small file system needs root";
        return;
    }
    // An error here needs no handling: without the folder the mount below fails and gives the
    // reason.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // A namespace of this thread only; its mounts must not reach the machine's.
    if (::unshare(CLONE_NEWNS) != 0) {
        m_unavailable = Reason("no private mount namespace");
        return;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        m_unavailable = Reason("mounts cannot be made private");
        return;
    }
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) != 0) {
        m_unavailable = Reason("no tmpfs");
        return;
    }
    // Set only after the last step, as Fill and the destructor go by it.
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}

bool SmallDisk::Fill()
{
    if (!m_mounted)
        return false;
    const int fd = ::open((m_folder + FillerName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Blocks while they fit, then single bytes up to the last one.
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Only "no space left" counts as full; another write error makes Fill return false.
    bool full = errno == ENOSPC;
    while (::write(fd, block.data(), 1) > 0) {
    }
    full = full && errno == ENOSPC;
    ::close(fd);
    return full;
}

// Fill has closed its descriptor, so removing the name releases the space.
void SmallDisk::Free()
{
    ::unlink((m_folder + FillerName).c_str());
}

} // namespace VeltraTesting
