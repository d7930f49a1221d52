#include "vlutil/FileSystemDetect.h"

#include <Poco/Logger.h>

#include <cerrno>
#include <cstring>

#if defined(__APPLE__)
#include <sys/mount.h>
#include <sys/param.h>
#else
#include <sys/vfs.h>
#endif

namespace {

// Type numbers of the network and cluster file systems Linux reports in
// statfs f_type. Everything else counts as local (FUSE too:
// it carries local and remote file systems alike).
constexpr unsigned long NetworkFileSystemTypes[] = {
    0x6969UL,     // NFS
    0x517BUL,     // SMB
    0xFF534D42UL, // CIFS
    0xFE534D42UL, // SMB2
    0x564CUL,     // NCP
    0x73757245UL, // Coda
    0x5346414FUL, // AFS (OpenAFS)
    0x6B414653UL, // AFS (kernel)
    0x00C36400UL, // Ceph
    0x01021997UL, // 9P
    0x0BD00BD0UL, // Lustre
    0x47504653UL, // GPFS
    0x013111A8UL, // IBRIX
};

bool statPath(const std::string& path, struct statfs& info)
{
    std::memset(&info, 0, sizeof info);
    return ::statfs(path.c_str(), &info) == 0;
}

#if !defined(__APPLE__)
// The type numbers are 32-bit; f_type is a signed word on some targets.
unsigned long typeOf(const struct statfs& info)
{
    return static_cast<unsigned long>(static_cast<unsigned int>(info.f_type));
}
#endif

} // namespace

FileSystemDetect::FileSystemDetect(const std::string& path)
    : m_path(path), m_logger(Poco::Logger::get("FileSystemDetect"))
{
}

bool FileSystemDetect::IsNetworkFileSystemType(unsigned long type)
{
    for (unsigned long known : NetworkFileSystemTypes)
        if (known == type)
            return true;
    return false;
}

bool FileSystemDetect::isLocalPath() const
{
    if (m_path.empty())
        return false;
    struct statfs info;
    if (!statPath(m_path, info)) {
        m_logger.error("can not detect file system type of %s", m_path);
        return false;
    }
#if defined(__APPLE__)
    return (info.f_flags & MNT_LOCAL) != 0;
#else
    return !IsNetworkFileSystemType(typeOf(info));
#endif
}

bool FileSystemDetect::isBtrfsPath() const
{
    if (m_path.empty())
        return false;
    struct statfs info;
    if (!statPath(m_path, info)) {
        m_logger.error("can not detect file system type of %s", m_path);
        return false;
    }
#if defined(__APPLE__)
    return false; // macOS has no Btrfs
#else
    return IsBtrfsType(typeOf(info));
#endif
}
