#include "vlutil/FileDescriptor.h"

#include <unistd.h>

namespace Veltra {

FileDescriptor::~FileDescriptor() { close(); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.release();
    }
    return *this;
}

int FileDescriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool FileDescriptor::close()
{
    if (m_fd < 0)
        return false;
    // Linux releases the descriptor even when close fails; never retry it.
    const int result = ::close(release());
    return result == 0;
}

} // namespace Veltra
