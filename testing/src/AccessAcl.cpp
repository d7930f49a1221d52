/*
 * Probes for, prints and removes POSIX access ACLs by working on the extended attribute directly.
 * The attribute holds a 4-byte version followed by 8-byte entries of tag, permissions and id, all
 * little-endian. TakesAccessAcl writes this form with the Put helpers, and AccessAclText reads it
 * back with Get.
 */
#include "testing/AccessAcl.h"

#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace VeltraTesting {

namespace {

const char* const AccessAttribute = "system.posix_acl_access";

std::string Permissions(uint16_t perm)
{
    std::string text = "---";
    if (perm & ACL_READ)
        text[0] = 'r';
    if (perm & ACL_WRITE)
        text[1] = 'w';
    if (perm & ACL_EXECUTE)
        text[2] = 'x';
    return text;
}

void Put16(std::vector<char>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<char>(value & 0xff));
    bytes.push_back(static_cast<char>(value >> 8));
}

void Put32(std::vector<char>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Starts at the highest byte, so the bytes 04 00 give 4.
uint32_t Get(const unsigned char* at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

} // namespace

bool TakesAccessAcl(const std::string& folder)
{
    const std::string probe = folder + "/.acl-probe-" + std::to_string(::getpid());
    // O_EXCL makes an already existing file an error instead of changing that file's ACL.
    const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::vector<char> acl;
    Put32(acl, POSIX_ACL_XATTR_VERSION);
    constexpr uint32_t None = static_cast<uint32_t>(ACL_UNDEFINED_ID);
    // The entries stand in the tag order the kernel demands, and the mask is required because
    // there is a named user. With the version this makes 4 + 5 * 8 = 44 bytes.
    const struct {
        uint16_t tag, perm;
        uint32_t id;
    } entries[] = {{ACL_USER_OBJ, 6, None}, {ACL_USER, 4, 65534}, {ACL_GROUP_OBJ, 0, None}, {ACL_MASK, 4, None},
                   {ACL_OTHER, 0, None}};
    for (const auto& entry : entries) {
        Put16(acl, entry.tag);
        Put16(acl, entry.perm);
        Put32(acl, entry.id);
    }
    const bool taken = ::fsetxattr(fd, AccessAttribute, acl.data(), acl.size(), 0) == 0;
    // Saved at once, because close and unlink may change errno.
    const int error = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    // Only "not supported" counts as a no; another error does not show that the file system lacks
    // ACLs.
    return taken || (error != EOPNOTSUPP && error != ENOTSUP);
}

std::string AccessAclText(const std::string& path)
{
    unsigned char buffer[1024];
    const ssize_t length = ::lgetxattr(path.c_str(), AccessAttribute, buffer, sizeof buffer);
    // A missing attribute gives -1 and so an empty text. The call does not follow a symbolic link.
    if (length < 4)
        return {};
    std::string text;
    // Skips the version; a trailing piece shorter than 8 bytes is ignored.
    for (ssize_t at = 4; at + 8 <= length; at += 8) {
        const uint32_t tag = Get(buffer + at, 2);
        const uint32_t perm = Get(buffer + at + 2, 2);
        const uint32_t id = Get(buffer + at + 4, 4);
        std::string entry;
        switch (tag) {
        case ACL_USER_OBJ: entry = "user:"; break;
        case ACL_USER: entry = "user:" + std::to_string(id); break;
        case ACL_GROUP_OBJ: entry = "group:"; break;
        case ACL_GROUP: entry = "group:" + std::to_string(id); break;
        case ACL_MASK: entry = "mask:"; break;
        case ACL_OTHER: entry = "other:"; break;
        default: entry = "tag" + std::to_string(tag) + ":"; break;
        }
        // A named user 65534 with permission 4 becomes "user:65534:r--", while the owner with 6
        // becomes "user::rw-".
        text += (text.empty() ? "" : ",") + entry + ":" + Permissions(static_cast<uint16_t>(perm));
    }
    return text;
}

bool RemoveAccessAcl(const std::string& path)
{
    // An ACL that is absent or unsupported counts as removed, so the call can be repeated.
    return ::lremovexattr(path.c_str(), AccessAttribute) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

} // namespace VeltraTesting
