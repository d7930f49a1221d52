#include "bdav/FileIOHandler.h"

#include "scancache/ScanCache.h"

#include <Poco/Exception.h>
#include <Poco/Util/Application.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace VELTRA {

namespace {
const char* const NoScanCache = "The scan cache is not available. Skipping chunk hashing.";
}

FileIOHandler::FileIOHandler(const std::string& path, bool readOnly)
    : m_logger(Poco::Logger::get("iobasescan.FileIOHandler")), m_path(path), m_readOnly(readOnly)
{
}

FileIOHandler::~FileIOHandler()
{
    Cleanup();
}

ScanCache* FileIOHandler::scanCache()
{
    // Without an application object this throws Poco::NullPointerException.
    Poco::Util::Application& app = Poco::Util::Application::instance();
    try {
        return &app.getSubsystem<ScanCache>();
    } catch (const Poco::NotFoundException&) {
        return nullptr;
    }
}

bool FileIOHandler::Init()
{
    hashedBytes = 0;
    Cleanup();
    m_fd = ::open(m_path.c_str(), (m_readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (m_fd < 0) {
        m_logger.error("%s: Could not open() %s with err : %?d", std::string("Init"), m_path, errno);
        return false;
    }
    m_position = 0;
    return true;
}

uint64_t FileIOHandler::Size()
{
    struct stat st {};
    int rc = m_fd >= 0 ? ::fstat(m_fd, &st) : ::stat(m_path.c_str(), &st);
    if (rc != 0) {
        m_logger.error("%s: Could not stat with err : %?d", std::string("Size"), errno);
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
    const int64_t n = readAt(buffer, offset, length);
    if (n < 1)
        return n;
    chunks.emplace_back(static_cast<int>(offset), static_cast<int>(n));
    hashedBytes += static_cast<unsigned>(n);
    if (ScanCache* cache = scanCache())
        cache->ProcessHashChunk(hashWordA, hashWordB, buffer, static_cast<uint64_t>(n));
    else
        m_logger.error(NoScanCache);
    return n;
}

int64_t FileIOHandler::readAt(unsigned char* buffer, int64_t offset, int64_t length)
{
    if (m_fd < 0) {
        m_logger.error("%s called w/o decriptor", std::string("read"));
        return -1;
    }
    if (m_position != offset) {
        if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            const int err = errno;
            m_position = ::lseek(m_fd, 0, SEEK_CUR);
            m_logger.error("%s could not lseek to start %?d errno %?d", std::string("read"), offset, err);
            return -1;
        }
        m_position = offset;
    }
    ssize_t n = ::read(m_fd, buffer, static_cast<size_t>(length));
    if (n < 0) {
        const int err = errno;
        m_logger.error("%s: Could not read() with err : %?d", std::string("read"), err);
        m_position = ::lseek(m_fd, 0, SEEK_CUR);
        return -1;
    }
    m_position += n;
    return n;
}

int64_t FileIOHandler::Write(const unsigned char* data, const int64_t& offset, const int64_t& length)
{
    if (m_readOnly) {
        m_logger.error("FileIOHandler::Write called on readonly file %s", m_path);
        return -1;
    }
    return writeAt(data, offset, length);
}

int64_t FileIOHandler::writeAt(const unsigned char* data, int64_t offset, int64_t length)
{
    if (m_fd < 0) {
        m_logger.error("%s called w/o descriptor", std::string("write"));
        return -1;
    }
    if (m_position != offset) {
        m_position = ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET);
        if (m_position < 0) {
            m_logger.error("%s: Could not lseek() with err : %?d", std::string("write"), errno);
            return -1;
        }
    }
    ssize_t n = ::write(m_fd, data, static_cast<size_t>(length));
    if (n < 0) {
        m_logger.error("%s: Could not write() with err : %?d", std::string("write"), errno);
        return -1;
    }
    m_position += n;
    return n;
}

void FileIOHandler::Cleanup()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_position = 0;
}

bool FileIOHandler::Truncate()
{
    Cleanup();
    m_fd = ::open(m_path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (m_fd < 0) {
        if (errno == ENOENT)
            return true;
        m_logger.error("%s: Could not open()  %s with err : %?d", std::string("Truncate"), m_path, errno);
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
    return m_fd < 0 ? -6 : 1;
}

std::string FileIOHandler::Name()
{
    return m_path;
}

void FileIOHandler::HeartBeat() {}

int FileIOHandler::End(const std::string&)
{
    ScanCache* cache = scanCache();
    if (!cache) {
        m_logger.error(NoScanCache);
        return -1;
    }
    contentHash = cache->Finalize(hashWordA, hashWordB, hashedBytes);
    return 0;
}

} // namespace VELTRA
