#pragma once
// An open file descriptor that is closed when its owner goes away: a file, a folder
// (for the *at calls), a pipe end or a process handle. Moves hand the descriptor on;
// copies do not exist.
#include <unistd.h>

namespace Veltra {

class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes over `fd`; a negative value holds nothing (what a failed open returns).
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    explicit operator bool() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    // Gives the descriptor up without closing it; the holder then holds nothing.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now; false when close reports an error (or nothing was open). Linux
    // releases the descriptor even when close fails, so it is never closed twice.
    bool close()
    {
        if (m_fd < 0)
            return false;
        return ::close(release()) == 0;
    }
    // Closes what it holds and takes over `fd` (nothing for a negative value).
    void reset(int fd = -1)
    {
        close();
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace Veltra
