#include "vlavquarantine/ProductFiles.h"

#include "FileDescriptor.h"

#include "vlavcommon/ProductStateFiles.h"
#include "vlavcommon/ProfileManager.h"
#include "vlavcommon/ScanProfile.h"
#include "vlutil/SystemPath.h"

#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace VELTRA {

namespace {

// Where the installation keeps its programs, engines and signatures.
const char* const InstalledFolders[] = {
    "/opt/veltra", "/var/lib/veltra", "/var/lib/bdav", "/var/lib/bdav_upd",
};
const char* const InstalledPrograms[] = {
    "/usr/sbin/vlavserver",   "/usr/sbin/vlavclientd",    "/usr/sbin/VLESClientDaemon",
    "/usr/sbin/vlavupdate",   "/usr/sbin/vlb2bclientd",   "/usr/sbin/vlcmds.sh",
    "/usr/sbin/repo_install.sh", "/usr/sbin/veltra_uninstall.sh", "/usr/sbin/veltra-hwinfo.sh",
};

// Deep enough for any real folder tree; a walk up never loops, this only bounds it.
constexpr int MaxDepth = 4096;

} // namespace

ProductFiles::ProductFiles(const std::vector<std::string>& more)
{
    for (const auto& path : InstalledPaths())
        Add(path);
    for (const auto& path : more)
        Add(path);
    // The quarantine's own entries lie in the quarantine folder, which callers name.
    using Names = Veltra::ProductStateFiles::Names;
    for (const auto& path : Veltra::ProductStateFiles::Present({Names::Logs, Names::Profiles}))
        AddFile(path);
}

ProductFiles ProductFiles::Of(const std::vector<std::string>& paths)
{
    ProductFiles files{Empty{}};
    for (const auto& path : paths)
        files.Add(path);
    return files;
}

std::vector<std::string> ProductFiles::InstalledPaths()
{
    std::vector<std::string> paths;
    for (const char* folder : InstalledFolders)
        paths.push_back(Veltra::SystemPath(folder));
    for (const char* program : InstalledPrograms)
        paths.push_back(Veltra::SystemPath(program));
    try {
        const auto profile = ProfileManager::instance().defaultProfile();
        for (const auto section : {ScanProfile::EngineA, ScanProfile::EngineB}) {
            if (profile) {
                paths.push_back(profile->libraryPath(section));
                paths.push_back(profile->databasePath(section));
            }
        }
    } catch (const std::exception&) {
        // Without a readable profile the engines are those of the folders above.
    }
    paths.push_back("/proc/self/exe");
    return paths;
}

void ProductFiles::Add(const std::string& path)
{
    struct stat status;
    // These are root's own configured paths: a link among them is the installation's.
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return;
    (S_ISDIR(status.st_mode) ? m_folders : m_files).insert({status.st_dev, status.st_ino});
}

void ProductFiles::AddFile(const std::string& path)
{
    struct stat status;
    // The product writes its state files as root; one another user made in a folder he
    // may write (a "staff" group's "/usr/local/share") is his, whatever its name.
    if (!path.empty() && ::stat(path.c_str(), &status) == 0 && status.st_uid == 0)
        m_files.insert({status.st_dev, status.st_ino});
}

bool ProductFiles::Holds(int folderFd, const struct stat& file) const
{
    if (m_files.count({file.st_dev, file.st_ino}) != 0)
        return true;
    if (m_folders.empty())
        return false;
    // The folders the file really lies in, from its own up to "/", whatever the path
    // that led to it.
    struct stat current;
    if (::fstat(folderFd, &current) != 0)
        return false;
    FileDescriptor up;
    int fd = folderFd;
    for (int depth = 0; depth < MaxDepth; ++depth) {
        if (m_folders.count({current.st_dev, current.st_ino}) != 0)
            return true;
        FileDescriptor parent(::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above;
        if (!parent || ::fstat(parent.get(), &above) != 0)
            return false;
        if (above.st_dev == current.st_dev && above.st_ino == current.st_ino)
            return false; // "/"
        current = above;
        up = std::move(parent);
        fd = up.get();
    }
    return false;
}

} // namespace VELTRA
