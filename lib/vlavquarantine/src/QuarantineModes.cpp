#include "vlavquarantine/QuarantineModes.h"

#include "QuarantineFolder.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

constexpr mode_t PermissionBits = 07777;
constexpr mode_t FormerFolderMode = 0700;
const std::string InformationSuffix = ".ifo";

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// Gives the regular file `name` in the folder `mode`; true when its mode changed. The
// file is opened without following a link, and its mode is set through that descriptor.
bool SetFileMode(const QuarantineFolder& folder, const std::string& name, mode_t mode)
{
    FileDescriptor file = folder.Open(name, O_RDONLY);
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if ((status.st_mode & PermissionBits) == mode)
        return false;
    return ::fchmod(file.get(), mode) == 0;
}

} // namespace

unsigned QuarantineModes::FileMode(const std::string& name)
{
    const bool information = !name.empty() && name.front() != '.' && name.size() > InformationSuffix.size() &&
                             name.compare(name.size() - InformationSuffix.size(), std::string::npos,
                                          InformationSuffix) == 0;
    return information ? InformationMode : ContentMode;
}

int QuarantineModes::Apply(const std::string& path)
{
    const QuarantineFolder folder(path);
    if (!folder)
        return errno == ENOENT ? 0 : -1;
    int changed = 0;
    struct stat status {};
    if (::fstat(folder.fd(), &status) != 0)
        return -1;
    if ((status.st_mode & PermissionBits) == FormerFolderMode) {
        if (::fchmod(folder.fd(), FolderMode) != 0)
            return -1;
        ++changed;
    }
    // The listing gets a descriptor of its own, which closedir closes.
    const int copy = ::dup(folder.fd());
    if (copy < 0)
        return -1;
    std::unique_ptr<DIR, DirectoryCloser> listing(::fdopendir(copy));
    if (!listing) {
        ::close(copy);
        return -1;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat file {};
        if (!folder.Status(name, file) || !S_ISREG(file.st_mode))
            continue;
        const mode_t mode = FileMode(name);
        if ((file.st_mode & PermissionBits) != mode && SetFileMode(folder, name, mode))
            ++changed;
    }
    return changed;
}

} // namespace VELTRA
