#pragma once
// A plain file descriptor that is closed when its owner goes. Code that must change the
// very file it checked works on descriptors, never on a second lookup of a path.
namespace Veltra {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    explicit operator bool() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    int release();
    // Closes now; false when close reports an error (or nothing was open).
    bool close();

private:
    int m_fd = -1;
};

} // namespace Veltra
