#include "vlavquarantine/QuarantineModes.h"

#include "InformationText.h"
#include "QuarantineFolder.h"

#include "vlavquarantine/InformationAccess.h"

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

// Gives the information file `name` the access of its entry: readable by the former
// owner it records. True when something changed. Read and changed through one
// descriptor, opened without following a link.
bool SetInformationAccess(const QuarantineFolder& folder, const std::string& name)
{
    FileDescriptor file = folder.Open(name, O_RDONLY);
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const bool small = static_cast<uint64_t>(status.st_size) <= InfoFileLimit;
    std::string text(small ? static_cast<size_t>(status.st_size) : 0, '\0');
    const bool read = small && (text.empty() || ReadFully(file.get(), text.data(), text.size(), 0));
    // One that cannot be read names no one: it becomes root's alone.
    const uid_t owner = read ? Summarise(text).owner : 0;
    if (InformationAccess::Holds(file.get(), owner))
        return false;
    const auto result = InformationAccess::Grant(file.get(), owner);
    return result != InformationAccess::Result::Failed;
}

} // namespace

bool QuarantineModes::IsInformationFile(const std::string& name)
{
    return !name.empty() && name.front() != '.' && name.size() > InformationSuffix.size() &&
           name.compare(name.size() - InformationSuffix.size(), std::string::npos, InformationSuffix) == 0;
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
        if (IsInformationFile(name) ? SetInformationAccess(folder, name)
                                    : (file.st_mode & PermissionBits) != ContentMode &&
                                          SetFileMode(folder, name, ContentMode))
            ++changed;
    }
    return changed;
}

} // namespace VELTRA
