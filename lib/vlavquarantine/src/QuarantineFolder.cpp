/*
 * Wraps one directory descriptor and does all file work in the folder through the *at calls on it,
 * so that names keep resolving in the same directory even if its path is renamed or replaced.
 * Failures are told by an empty descriptor or false, with the reason in errno. WriteAtomically
 * joins the other methods: CreateTemporary makes a hidden file, which is filled and synced, Rename
 * publishes it, and Sync makes the rename durable.
 */
#include "QuarantineFolder.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace VELTRA {

QuarantineFolder::QuarantineFolder(const std::string& path)
    : m_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

FileDescriptor QuarantineFolder::Open(const std::string& name, int flags) const
{
    // A slash would let the name lead through other directories, and O_NOFOLLOW guards the last
    // component only.
    if (!m_fd || name.empty() || name.find('/') != std::string::npos) {
        errno = ENOENT;
        return FileDescriptor();
    }
    // O_NONBLOCK keeps the open from waiting when the name turns out to be a FIFO without a
    // writer.
    return FileDescriptor(::openat(m_fd.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

FileDescriptor QuarantineFolder::CreateTemporary(const std::string& stem, mode_t mode, std::string& name) const
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The form ".stem." plus eight letters or digits is what
        // QuarantineLeftovers::IsLeftoverName recognises; change both together.
        name = "." + stem + ".";
        for (int k = 0; k < 8; ++k)
            name.push_back(letters[random() % (sizeof letters - 1)]);
        FileDescriptor file(
            ::openat(m_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        // A name already taken is the one failure worth another try with new letters.
        if (file || errno != EEXIST) {
            // The mode asked for, whatever the process's umask took from it.
            if (file && ::fchmod(file.get(), mode) != 0) {
                const int error = errno;
                ::unlinkat(m_fd.get(), name.c_str(), 0);
                errno = error;
                return FileDescriptor();
            }
            return file;
        }
    }
    return FileDescriptor();
}

bool QuarantineFolder::Status(const std::string& name, struct stat& status) const
{
    return m_fd && !name.empty() && ::fstatat(m_fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool QuarantineFolder::Exists(const std::string& name) const
{
    struct stat status;
    return Status(name, status);
}

bool QuarantineFolder::IsRegularFile(const std::string& name) const
{
    struct stat status;
    return Status(name, status) && S_ISREG(status.st_mode);
}

bool QuarantineFolder::Rename(const std::string& from, const std::string& to) const
{
    return m_fd && ::renameat(m_fd.get(), from.c_str(), m_fd.get(), to.c_str()) == 0;
}

bool QuarantineFolder::Remove(const std::string& name) const
{
    if (!m_fd || name.empty() || name.find('/') != std::string::npos) {
        errno = ENOENT;
        return false;
    }
    return ::unlinkat(m_fd.get(), name.c_str(), 0) == 0;
}

void QuarantineFolder::Sync() const
{
    if (m_fd)
        ::fsync(m_fd.get());
}

bool QuarantineFolder::WriteAtomically(const std::string& name, const std::string& content, mode_t mode,
                                       const std::function<bool(int fd)>& prepare) const
{
    std::string temporary;
    FileDescriptor file = CreateTemporary(name, mode, temporary);
    if (!file)
        return false;
    // The content is synced before the rename; otherwise a crash could leave the final name on a
    // file whose data never reached the disk.
    bool ok = (!prepare || prepare(file.get())) && WriteFully(file.get(), content.data(), content.size(), 0) &&
              ::fsync(file.get()) == 0;
    int error = errno;
    // close() comes first in the condition so that it runs after a failed write too.
    ok = file.close() && ok;
    if (ok && !Rename(temporary, name)) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlinkat(m_fd.get(), temporary.c_str(), 0);
        errno = error;
        return false;
    }
    Sync();
    return true;
}

bool QuarantineFolder::Read(const std::string& name, std::string& content, size_t limit) const
{
    if (!m_fd || name.empty() || name.find('/') != std::string::npos) {
        errno = ENOENT;
        return false;
    }
    return ReadRegularFile(m_fd.get(), name, content, limit);
}

} // namespace VELTRA
