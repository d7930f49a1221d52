/*
 * Manages the private folders that downloads go into: one download folder shared by runs, and
 * below it a run folder that is removed with its object. A live run holds a flock on its run
 * folder, and the kernel drops that lock when the process dies; RemoveStale uses this to tell
 * leftovers from folders in use. A second lock, on the download folder, keeps creation and
 * clean-up apart. The download folder has to exist before an object is constructed, since mkdtemp
 * creates no parents; PrepareDownloadFolder sees to that.
 */
#include "vlupdater/PackageFolder.h"

#include "vlupdater/UpdaterExceptions.h"
#include "vlupdater/UpdaterTermination.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace VlUpdater {

namespace {

const std::string RunPrefix = "run-";

// With a trailing slash, lstat and open would follow a link in the last part, and the link checks
// below would look at its target. "/a/b//" becomes "/a/b", while "/" stays as it is.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A folder of this user at `path` (relative to the folder `at`, by default the current
// one), opened without following a link in its last part; -1 otherwise.
int openOwnFolder(const std::string& path, int at = AT_FDCWD)
{
    // O_CLOEXEC matters for the locks: a child process that inherited the descriptor would keep
    // the flock alive after this process has closed it.
    const int fd = ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    // Checked on the open descriptor and not on the path, so the folder that was examined is the
    // one that gets used, even if the path changes meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Holds the download folder's lock while it lives.
class DownloadFolderLock {
public:
    explicit DownloadFolderLock(const std::string& folder) : m_fd(openOwnFolder(folder))
    {
        if (m_fd >= 0) {
            // A signal can interrupt the wait for another process's lock; the wait then starts
            // over.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~DownloadFolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DownloadFolderLock(const DownloadFolderLock&) = delete;
    DownloadFolderLock& operator=(const DownloadFolderLock&) = delete;
    bool held() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool PackageFolder::IsPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Read as unsigned, so the bytes of UTF-8 letters (0x80 and up) don't turn negative and count
    // as control characters.
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

void PackageFolder::PrepareDownloadFolder(const std::string& folder)
{
    const std::string path = withoutTrailingSlash(folder);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        std::error_code error;
        std::filesystem::remove_all(path, error); // a link itself, never its target
        if (error)
            throw Poco::FileException(path, error.message());
    }
    if (::lstat(path.c_str(), &info) != 0) {
        Poco::File(Poco::Path(path).parent()).createDirectories();
        // EEXIST is no error, since another process may have created the folder after the first
        // look. The lstat below then judges whatever is there now.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            throw Poco::CreateFileException(path, std::strerror(errno));
        if (::lstat(path.c_str(), &info) != 0)
            throw Poco::CreateFileException(path, std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode))
        throw Poco::CreateFileException(path, "not a folder");
    if (info.st_uid != ::geteuid())
        throw Poco::FileAccessDeniedException(path, "the download folder belongs to another user");
    // The mask includes the setuid, setgid and sticky bits, so 0755 and 01700 are both set back to
    // 0700.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        throw Poco::FileAccessDeniedException(path, std::strerror(errno));
}

PackageFolder::PackageFolder(const std::string& downloadFolder)
{
    const std::string folder = withoutTrailingSlash(downloadFolder);
    auto run = UpdaterTermination::Instance().hold();
    // Held to the end of the constructor. Without it, RemoveStale in another process could find
    // the new folder between mkdtemp and flock, take it for a leftover and delete it.
    const DownloadFolderLock lock(folder);
    std::string pattern = folder + "/" + RunPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw Poco::CreateFileException(pattern, std::strerror(errno));
    m_lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        // Kept first, because close and rmdir may overwrite errno.
        const int failure = errno;
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
        ::rmdir(pattern.c_str());
        throw Poco::CreateFileException(pattern, std::strerror(failure));
    }
    m_path = pattern;
    UpdaterTermination::Instance().addFolder(m_path);
}

PackageFolder::~PackageFolder()
{
    Remove();
}

void PackageFolder::Remove()
{
    if (m_path.empty())
        return;
    auto run = UpdaterTermination::Instance().hold();
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
    if (error)
        Poco::Logger::get("SoftwareUpdate").error("Failed to remove %s: %s", m_path, error.message());
    UpdaterTermination::Instance().removeFolder(m_path);
    m_path.clear();
    // The lock goes last, so no other run takes the folder for stale during the removal. If the
    // removal failed, the released lock lets a later RemoveStale try again.
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

int PackageFolder::RemoveStale(const std::string& downloadFolder)
{
    const std::string folder = withoutTrailingSlash(downloadFolder);
    const DownloadFolderLock lock(folder);
    if (!lock.held())
        return 0;
    // Listed, opened and locked through the folder that was locked; the removal then goes by
    // the path, which only the folder's owner (root, for root's download folder) can change.
    std::vector<std::string> names;
    // closedir closes the descriptor it works on, so it gets a duplicate. The flock survives that,
    // as it belongs to the open file that both descriptors share.
    const int listing = ::dup(lock.descriptor());
    if (DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // mkdtemp puts six characters in place of the X's, so "run-a1B2c3" is a candidate and
            // "run-old" is left alone.
            if (name.size() == RunPrefix.size() + 6 && name.compare(0, RunPrefix.size(), RunPrefix) == 0)
                names.push_back(name);
        }
        ::closedir(dir);
    } else if (listing >= 0) {
        ::close(listing);
    }
    int removed = 0;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const int fd = openOwnFolder(name, lock.descriptor());
        if (fd < 0)
            continue;
        // A run that holds its folder is alive; a killed run's lock went with it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code error;
            std::filesystem::remove_all(path, error);
            if (error)
                Poco::Logger::get("SoftwareUpdate").error("Failed to remove %s: %s", path, error.message());
            else
                ++removed;
        }
        ::close(fd);
    }
    if (removed > 0)
        Poco::Logger::get("SoftwareUpdate").information("Removed %d package folders of earlier runs in %s", removed,
                                                         folder);
    return removed;
}

std::string PackageFolder::PathFor(const std::string& fileName) const
{
    if (m_path.empty())
        throw Poco::IllegalStateException("the package folder was removed");
    if (!IsPlainName(fileName))
        throw Update::Exception::XmlParseException("Package file name is not a plain name");
    return m_path + "/" + fileName;
}

} // namespace VlUpdater
