/*
 * Reads a regular file whole under a size limit, and replaces files so that a reader finds either
 * the old content or the new. Both writers go through Replace(), which fills a temporary file and
 * renames it; they differ in the mode they pass and in whether the folder is synced.
 */
#include "vlavcommon/RegularFile.h"

#include "vlutil/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace VELTRA {

using Veltra::FileDescriptor;

namespace {

bool writeAll(int fd, const std::string& content)
{
    // write() may take fewer bytes than offered, so the loop goes on from the first unwritten one.
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool ReadRegularFile(const std::string& path, std::string& content, std::size_t maxSize)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. The type is then checked
    // on the open descriptor, so the file checked is the file read.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string text;
    std::vector<char> block(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd.get(), block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        // Counts the bytes really read, as the file may grow meanwhile; exactly maxSize bytes
        // still pass.
        if (text.size() + static_cast<std::size_t>(n) > maxSize)
            return false;
        text.append(block.data(), static_cast<std::size_t>(n));
    }
    // Swapped in at the end, so a failed read leaves the caller's string untouched.
    content.swap(text);
    return true;
}

namespace {

// Writes `content` into a temporary file beside `path` with `mode`, syncs it and renames
// it over `path`; with `durable` the folder is synced too, so the rename survives a crash.
bool Replace(const std::string& path, const std::string& content, mode_t mode, bool durable)
{
    // It lies in the same folder because rename() cannot cross file systems.
    std::string temporary = path + ".tmpXXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC)); // created 0600
    if (fd.get() < 0)
        return false;
    // Synced before the rename; otherwise a crash could leave the final name on incomplete
    // content.
    bool ok = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), content) && ::fsync(fd.get()) == 0;
    // close() stands first so that it runs even after an earlier failure.
    ok = fd.close() && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (durable) {
        const auto slash = path.rfind('/');
        // "a.ini" gives ".", "/a.ini" gives "/" and "/etc/a.ini" gives "/etc".
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory)
            ::fsync(directory.get());
    }
    return true;
}

} // namespace

bool ReplaceFile(const std::string& path, const std::string& content, unsigned newFileMode)
{
    struct stat st {};
    // An existing file keeps its permission bits; newFileMode applies when stat() fails, as for a
    // new file.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : static_cast<mode_t>(newFileMode);
    return Replace(path, content, mode, false);
}

bool ReplaceSecretFile(const std::string& path, const std::string& content)
{
    return Replace(path, content, 0600, true);
}

} // namespace VELTRA
