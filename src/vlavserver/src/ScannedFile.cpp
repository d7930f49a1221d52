#include "vlavserver/ScannedFile.h"

#include "vlavserver/PeerFileRights.h"

#include <fcntl.h>
#include <unistd.h>

namespace VELTRA {

ScannedFile::ScannedFile(const std::string& path, const PeerIdentity& peer)
{
    // Both opens ask for the peer's rights: the first walks the folders on the way, the
    // second reads the file itself. Once open, the descriptor needs no rights to be read.
    PeerFileRights rights(peer);
    if (!rights.held())
        return;
    // A path handle opens nothing (no device driver is asked, no FIFO waited for); its
    // entry in /proc then opens the very file it found.
    const int handle = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (handle < 0)
        return;
    if (::fstat(handle, &m_status) == 0 && S_ISREG(m_status.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(handle);
        m_fd = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    ::close(handle);
    // Opened with other rights than the peer's (the change did not take): not for him.
    if (!rights.release() && m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

ScannedFile::ScannedFile(Veltra::FileDescriptor handedOver)
{
    const int fd = handedOver.get();
    const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
    // Something to read: a regular file, open for reading (a path handle reads nothing).
    if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_WRONLY || ::fstat(fd, &m_status) != 0 ||
        !S_ISREG(m_status.st_mode))
        return;
    m_fd = handedOver.release();
}

ScannedFile::~ScannedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace VELTRA
