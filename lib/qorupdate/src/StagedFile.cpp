/*
 * Writes a file under a temporary name and renames it into place, so a reader of the final path
 * sees either the old content or the complete new one. The caller fills the stream, then commit()
 * closes, syncs and renames. Without a commit, discard() or the destructor removes the temporary
 * file.
 */
#include "qorupdate/StagedFile.h"

#include <Poco/Exception.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace VELTRA {

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void syncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        throw Poco::WriteFileException(path, std::strerror(errno));
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    // A failed fsync is fatal for the file but tolerated for the folder.
    if (!ok && !(flags & O_DIRECTORY))
        throw Poco::WriteFileException(path, std::strerror(errno));
}

} // namespace

StagedFile::StagedFile(const std::string& finalPath) : m_finalPath(finalPath)
{
    // Rename cannot cross file systems, so the temporary file lies in the target's own folder:
    // "/a/b.dat" is staged as "/a/.b.dat." plus six random characters.
    std::string pattern = folderOf(finalPath) + "/." + nameOf(finalPath) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw Poco::CreateFileException(finalPath, std::strerror(errno));
    ::close(fd);
    m_path = pattern;
    m_stream.open(m_path, std::ios::binary | std::ios::trunc);
    if (!m_stream) {
        ::unlink(m_path.c_str());
        throw Poco::CreateFileException(m_path);
    }
}

StagedFile::~StagedFile()
{
    discard();
}

void StagedFile::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_stream.flush();
    const bool ok = static_cast<bool>(m_stream);
    m_stream.close();
    if (!ok || m_stream.fail())
        throw Poco::WriteFileException(m_path);
    syncPath(m_path, O_RDONLY);
}

void StagedFile::commit()
{
    close();
    // mkostemp creates the file readable by its owner only, so the mode is widened before the name
    // becomes visible.
    if (::chmod(m_path.c_str(), 0644) != 0 || ::rename(m_path.c_str(), m_finalPath.c_str()) != 0)
        throw Poco::WriteFileException(m_finalPath, std::strerror(errno));
    // Set before the folder sync, which can throw: the file is already in place and the destructor
    // has nothing left to remove.
    m_done = true;
    syncPath(folderOf(m_finalPath), O_RDONLY | O_DIRECTORY);
}

void StagedFile::discard()
{
    if (m_done)
        return;
    m_done = true;
    if (m_stream.is_open())
        m_stream.close();
    ::unlink(m_path.c_str());
}

} // namespace VELTRA
