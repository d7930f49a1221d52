#include "vlavquarantine/InformationAccess.h"

#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>

#include <cerrno>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace VELTRA {

namespace {

const char* const AccessAttribute = "system.posix_acl_access";
constexpr mode_t PermissionBits = 07777;
// What stat shows of a file with the ACL: the group bits are the mask's.
constexpr mode_t ModeWithAcl = InformationAccess::Mode | S_IRGRP;

bool Unsupported(int error) { return error == EOPNOTSUPP || error == ENOTSUP; }

void Put(std::string& bytes, uint32_t value, int size)
{
    // The attribute is little-endian whatever the machine.
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool OwnedRight(const struct stat& status) { return ::geteuid() != 0 || (status.st_uid == 0 && status.st_gid == 0); }

} // namespace

std::string InformationAccess::AccessAcl(uid_t owner)
{
    // The entries in the order the kernel requires: by tag, a named user's by id.
    const struct {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    } entries[] = {
        {ACL_USER_OBJ, ACL_READ | ACL_WRITE, static_cast<uint32_t>(ACL_UNDEFINED_ID)},
        {ACL_USER, ACL_READ, static_cast<uint32_t>(owner)},
        {ACL_GROUP_OBJ, 0, static_cast<uint32_t>(ACL_UNDEFINED_ID)},
        {ACL_MASK, ACL_READ, static_cast<uint32_t>(ACL_UNDEFINED_ID)},
        {ACL_OTHER, 0, static_cast<uint32_t>(ACL_UNDEFINED_ID)},
    };
    std::string bytes;
    Put(bytes, POSIX_ACL_XATTR_VERSION, 4);
    for (const auto& entry : entries) {
        Put(bytes, entry.tag, 2);
        Put(bytes, entry.perm, 2);
        Put(bytes, entry.id, 4);
    }
    return bytes;
}

InformationAccess::Result InformationAccess::Grant(int fd, uid_t owner)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return Result::Failed;
    if (!OwnedRight(status) && ::fchown(fd, 0, 0) != 0)
        return Result::Failed;
    // The mode first: a chmod sets the mask of an ACL the file has from the group bits.
    if (::fchmod(fd, Mode) != 0)
        return Result::Failed;
    if (owner == 0) {
        if (::fremovexattr(fd, AccessAttribute) != 0 && errno != ENODATA && !Unsupported(errno))
            return Result::Failed;
        return Result::RootOnly;
    }
    const std::string acl = AccessAcl(owner);
    if (::fsetxattr(fd, AccessAttribute, acl.data(), acl.size(), 0) == 0)
        return Result::Granted;
    return Unsupported(errno) ? Result::NoAcl : Result::Failed;
}

bool InformationAccess::Holds(int fd, uid_t owner)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !OwnedRight(status))
        return false;
    char stored[256];
    const ssize_t length = ::fgetxattr(fd, AccessAttribute, stored, sizeof stored);
    const int error = errno;
    const mode_t mode = status.st_mode & PermissionBits;
    if (length < 0 && Unsupported(error))
        return mode == Mode;
    if (owner == 0)
        return length < 0 && error == ENODATA && mode == Mode;
    return length >= 0 && std::string(stored, static_cast<size_t>(length)) == AccessAcl(owner) && mode == ModeWithAcl;
}

} // namespace VELTRA
