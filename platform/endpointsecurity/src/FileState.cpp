/*
 * Compares stat snapshots of a file and judges whether a later change would be visible in its
 * change time. The filesystem queries, by path or by descriptor, yield the flag that the
 * change-time check takes. A failed query counts as coarse, which makes that check demand elapsed
 * time.
 */
#include "endpointsecurity/FileState.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/utsname.h>

#include <cstdint>
#include <cstdio>

namespace VELTRA {
namespace ESPort {

namespace {

#ifndef XFS_SUPER_MAGIC
constexpr long XfsMagic = 0x58465342;
#else
constexpr long XfsMagic = XFS_SUPER_MAGIC;
#endif

bool Equal(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t Nanoseconds(const struct timespec& time)
{
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Fine-grained change times came with Linux 6.13.
bool KernelHasFineGrainedTimes()
{
    static const bool has = [] {
        struct utsname name {};
        int major = 0;
        int minor = 0;
        if (::uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2)
            return false;
        // The minor number counts only within major 6: "6.13.0" and "7.0" pass, "6.9" does not.
        return major > 6 || (major == 6 && minor >= 13);
    }();
    return has;
}

bool FineGrainedType(const struct statfs& fs)
{
    if (!KernelHasFineGrainedTimes())
        return false;
    switch (static_cast<long>(fs.f_type)) {
    case TMPFS_MAGIC:
    case EXT4_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case XfsMagic: return true;
    default: return false;
    }
}

} // namespace

bool FineGrainedChangeTimes(const std::string& path)
{
    struct statfs fs {};
    return ::statfs(path.c_str(), &fs) == 0 && FineGrainedType(fs);
}

bool FineGrainedChangeTimesOf(int fd)
{
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && FineGrainedType(fs);
}

bool LaterChangesShow(const struct stat& state, const struct timespec& readAfter, bool fineGrained)
{
    // With coarse stamps, a second change within the same tick can leave st_ctim as it was, so a
    // full tick must have passed. Whole nanoseconds carry across seconds: 11.000000001 minus
    // 10.999999999 gives 2.
    return fineGrained ||
           Nanoseconds(readAfter) - Nanoseconds(state.st_ctim) >= int64_t(CoarseTickMilliseconds) * 1000000;
}

bool SameFileState(const struct stat& a, const struct stat& b)
{
    // The change time reveals a rewrite whose size and modification time were put back, since
    // utimensat cannot set it.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode &&
           Equal(a.st_mtim, b.st_mtim) && Equal(a.st_ctim, b.st_ctim);
}

} // namespace ESPort
} // namespace VELTRA
