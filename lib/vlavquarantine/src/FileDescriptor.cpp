/*
 * Positioned reads and writes that retry after signals, on which a bounded whole-file read and a
 * block-wise, optionally scrambling copy are built, besides helpers for error texts and for
 * splitting paths. Offsets are passed with each call, so the descriptors' own file positions are
 * neither used nor moved. The I/O functions that return bool leave the cause of a failure in
 * errno.
 */
#include "FileDescriptor.h"

#include "vlavquarantine/RC4Obfuscator.h"

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

long ReadSome(int fd, char* data, size_t length, uint64_t offset)
{
    for (;;) {
        const ssize_t n = ::pread(fd, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

// A single read may return fewer bytes than asked, so the loop goes on from where the last one
// ended.
bool ReadFully(int fd, char* data, size_t length, uint64_t offset)
{
    for (size_t done = 0; done < length;) {
        const long n = ReadSome(fd, data + done, length - done, offset + done);
        if (n <= 0) {
            // End of file sets no errno; without this the caller would see a stale one.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteFully(int fd, const char* data, size_t length, uint64_t offset)
{
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::pwrite(fd, data + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno either, and retrying it could loop forever.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadRegularFile(int dirFd, const std::string& path, std::string& content, size_t limit)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; O_NOFOLLOW refuses a link
    // only as the last component of the path.
    FileDescriptor file(::openat(dirFd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!file || ::fstat(file.get(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) > limit) {
        errno = S_ISREG(status.st_mode) ? EFBIG : EINVAL;
        return false;
    }
    content.clear();
    char buffer[8192];
    for (uint64_t offset = 0;;) {
        const long n = ReadSome(file.get(), buffer, sizeof buffer, offset);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // Counts again what was really read, since the file may have grown after fstat. On failure
        // `content` may hold a part of the file.
        if (content.size() + static_cast<size_t>(n) > limit) {
            errno = EFBIG;
            return false;
        }
        content.append(buffer, static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
}

// The cipher's key stream must stand at its start when this is called, as nothing here resets it.
// On failure `copied` counts the blocks completely written before.
bool CopyContent(int from, int to, RC4Obfuscator* cipher, uint64_t scrambled, uint64_t& copied, uint64_t limit)
{
    std::vector<char> buffer(RC4Obfuscator::BlockSize);
    copied = 0;
    for (;;) {
        const long n = ReadSome(from, buffer.data(), buffer.size(), copied);
        // `copied` never exceeds `limit`, so the subtraction below cannot wrap.
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // A file that grows while it is copied is not copied past the limit.
        if (static_cast<uint64_t>(n) > limit - copied) {
            errno = EFBIG;
            return false;
        }
        // With `scrambled` 65536 and reads of 40000 and 30000 bytes, the second applies the cipher
        // to 25536 bytes and copies the other 4464 unchanged.
        if (cipher && copied < scrambled)
            cipher->Apply(buffer.data(), static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), scrambled - copied)));
        if (!WriteFully(to, buffer.data(), static_cast<size_t>(n), copied))
            return false;
        copied += static_cast<uint64_t>(n);
    }
}

std::string ErrnoText(int error)
{
    char buffer[256];
    // GNU strerror_r: returns the text, which need not be in the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

// "a//b/" gives "a", "/a" gives "/", and "a" or an empty path gives ".".
std::string DirName(const std::string& path)
{
    std::string text = path;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const auto slash = text.rfind('/');
    if (slash == std::string::npos)
        return ".";
    text.erase(slash);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text.empty() ? "/" : text;
}

// "a/b/" gives "b", while "/" gives an empty name.
std::string BaseName(const std::string& path)
{
    std::string text = path;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

} // namespace VELTRA
