#include "bdav/FileIOHandler.h"
#include "vlutil/HeldLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace VELTRA {

namespace {

// Looked up once: a handler is made for every scan, and the logger registry's look-up
// takes a process-wide lock. The reference held keeps it past a shutdown of the registry.
Poco::Logger& handlerLogger()
{
    static Poco::Logger& logger = Veltra::HeldLogger("iobasescan.FileIOHandler");
    return logger;
}

bool isRegular(int fd)
{
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

FileIOHandler::FileIOHandler(const std::string& path, bool readOnly)
    : m_logger(handlerLogger()), m_path(path), m_readOnly(readOnly)
{
}

FileIOHandler::FileIOHandler(int descriptor, const std::string& path, bool readOnly, int64_t knownLength)
    : m_logger(handlerLogger()), m_path(path), m_readOnly(readOnly),
      m_borrowed(descriptor), m_knownLength(readOnly && descriptor >= 0 ? knownLength : -1)
{
}

FileIOHandler::FileIOHandler(std::shared_ptr<const std::string> content, std::string contentDigest,
                             const std::string& path)
    : m_logger(handlerLogger()), m_path(path), m_readOnly(true),
      m_content(std::move(content)), m_contentDigest(std::move(contentDigest))
{
}

FileIOHandler::~FileIOHandler()
{
    closeAll();
}

bool FileIOHandler::Init()
{
    hashedBytes = 0;
    chunks.clear();
    m_digest.reset();
    if (m_content) {
        m_open = true;
        return true;
    }
    if (m_fd >= 0) {
        // Opened before: the core opens the object again, the same file is served.
        m_open = true;
        return true;
    }
    if (m_borrowed >= 0) {
        // A known length comes with the opener's word that it is a regular file.
        if (m_knownLength < 0 && !isRegular(m_borrowed)) {
            m_logger.error("Init: %s is no regular file", m_path);
            return false;
        }
        m_fd = m_borrowed;
        m_open = true;
        return true;
    }
    // Without blocking: a FIFO put in the file's place is refused, not waited for.
    m_fd = ::open(m_path.c_str(), (m_readOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        m_logger.error("%s: Could not open() %s with err : %?d", std::string("Init"), m_path, errno);
        return false;
    }
    if (!isRegular(m_fd)) {
        m_logger.error("Init: %s is no regular file", m_path);
        closeAll();
        return false;
    }
    if (!m_readOnly)
        m_writeFd = ::dup(m_fd);
    m_open = true;
    return true;
}

uint64_t FileIOHandler::Size()
{
    if (m_content)
        return m_content->size();
    if (m_knownLength >= 0 && m_fd >= 0)
        return static_cast<uint64_t>(m_knownLength);
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        m_logger.error("%s: Could not stat %s", std::string("Size"), m_path);
        return 0;
    }
    return static_cast<uint64_t>(st.st_size);
}

int64_t FileIOHandler::Read(unsigned char* buffer, const int64_t& offset, const int64_t& length)
{
    if (offset < 0 || length < 0) {
        m_logger.error("%s invalid params: start %?d len %?d", std::string("Read"), offset, length);
        return -1;
    }
    if (!m_open) {
        m_logger.error("%s called w/o decriptor", std::string("read"));
        return -1;
    }
    if (m_content) {
        // Digested already: End knows the digest of what was read.
        const auto size = static_cast<int64_t>(m_content->size());
        const int64_t n = offset >= size ? 0 : std::min(length, size - offset);
        if (n == 0)
            return 0;
        std::memcpy(buffer, m_content->data() + offset, static_cast<std::size_t>(n));
        chunks.emplace_back(static_cast<int>(offset), static_cast<int>(n));
        hashedBytes += static_cast<unsigned>(n);
        return n;
    }
    ssize_t n;
    do {
        n = ::pread(m_fd, buffer, static_cast<size_t>(length), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_logger.error("%s: Could not read() with err : %?d", std::string("read"), errno);
        return -1;
    }
    if (n == 0)
        return 0;
    chunks.emplace_back(static_cast<int>(offset), static_cast<int>(n));
    hashedBytes += static_cast<unsigned>(n);
    m_digest.update(buffer, static_cast<std::size_t>(n));
    return n;
}

int FileIOHandler::writer()
{
    if (m_readOnly || m_fd < 0)
        return -1;
    if (m_writeFd < 0) {
        // A second descriptor of the same file, reached through the one read: the path
        // is not looked up again.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        m_writeFd = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_writeFd < 0)
            m_logger.error("Cannot open %s for a change: err %?d", m_path, errno);
    }
    return m_writeFd;
}

int64_t FileIOHandler::Write(const unsigned char* data, const int64_t& offset, const int64_t& length)
{
    if (m_readOnly) {
        m_logger.error("FileIOHandler::Write called on readonly file %s", m_path);
        return -1;
    }
    const int fd = writer();
    if (fd < 0 || offset < 0 || length < 0)
        return -1;
    const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(length), static_cast<off_t>(offset));
    if (n < 0) {
        m_logger.error("%s: Could not write() with err : %?d", std::string("write"), errno);
        return -1;
    }
    return n;
}

void FileIOHandler::Cleanup()
{
    // The core closes the object before it repairs it: the file stays held (and is
    // changed through what is held) until the handler goes.
    m_open = false;
}

void FileIOHandler::closeAll()
{
    m_open = false;
    if (m_writeFd >= 0)
        ::close(m_writeFd);
    m_writeFd = -1;
    if (m_fd >= 0 && m_fd != m_borrowed)
        ::close(m_fd);
    m_fd = -1;
}

bool FileIOHandler::Truncate()
{
    if (m_readOnly) {
        m_logger.error("FileIOHandler::Truncate refused on readonly file %s", m_path);
        return false;
    }
    const int fd = writer();
    if (fd < 0 || ::ftruncate(fd, 0) != 0) {
        m_logger.error("%s: Could not truncate %s with err : %?d", std::string("Truncate"), m_path, errno);
        return false;
    }
    m_logger.information("%s truncated successfully", m_path);
    return true;
}

bool FileIOHandler::Resize(const uint64_t&)
{
    return false;
}

int FileIOHandler::ConnectionState()
{
    return m_open ? 1 : -6;
}

std::string FileIOHandler::Name()
{
    return m_path;
}

void FileIOHandler::HeartBeat() {}

int FileIOHandler::End(const std::string&)
{
    if (!m_content) {
        digest = m_digest.finish();
        return 0;
    }
    // The content read whole, front to back, is the content digested by the lookup;
    // otherwise the blocks read are digested in the order read, as a file's would be.
    std::uint64_t expected = 0;
    bool whole = true;
    for (const auto& [offset, length] : chunks) {
        whole = whole && static_cast<std::uint64_t>(offset) == expected;
        expected += static_cast<std::uint64_t>(length);
    }
    if (whole && expected == m_content->size()) {
        digest = m_contentDigest;
        return 0;
    }
    ContentDigest read;
    for (const auto& [offset, length] : chunks)
        read.update(m_content->data() + offset, static_cast<std::size_t>(length));
    digest = read.finish();
    return 0;
}

} // namespace VELTRA
