/*
 * Clears away temporary files that interrupted operations left in the quarantine folder. Remove
 * lists the folder, lets IsLeftoverName pick the candidates, and unlinks those that are regular
 * files. The choice rests on name and type alone, so a temporary file still being written would go
 * too; run it while no operation is using the folder.
 */
#include "vlavquarantine/QuarantineLeftovers.h"

#include "FileDescriptor.h"

#include "vlavcommon/LogText.h"

#include <Poco/Format.h>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

namespace {

constexpr std::size_t DigestLength = 32;
// Must equal the number of random characters QuarantineFolder::CreateTemporary appends.
constexpr std::size_t SuffixLength = 8;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A content file's name, its information file's or the disinfection copy's stem.
bool IsEntryFileName(const std::string& name)
{
    if (name == "cure")
        return true;
    std::string digest = name;
    // Cuts ".ifo" off a 36-character name, so that both kinds of entry file pass the same
    // 32-character hex check.
    if (digest.size() == DigestLength + 4 && digest.compare(DigestLength, 4, ".ifo") == 0)
        digest.resize(DigestLength);
    if (digest.size() != DigestLength)
        return false;
    for (char c : digest)
        if (!IsLowerHex(c))
            return false;
    return true;
}

} // namespace

bool QuarantineLeftovers::IsLeftoverName(const std::string& name)
{
    // A dot, a stem of at least one character, a dot and the suffix make 11, which also keeps the
    // subtraction below from wrapping.
    if (name.size() < 2 + SuffixLength + 1 || name.front() != '.')
        return false;
    const std::size_t dot = name.size() - SuffixLength - 1;
    if (name[dot] != '.')
        return false;
    for (std::size_t i = dot + 1; i < name.size(); ++i)
        if (!IsLetterOrDigit(name[i]))
            return false;
    // For ".cure.aB3dE6gH", 14 characters long, dot is 5 and the stem is the four characters from
    // index 1, "cure".
    return IsEntryFileName(name.substr(1, dot - 1));
}

std::size_t QuarantineLeftovers::Remove(const std::string& folder, Poco::Logger& logger)
{
    std::string path = folder;
    // A trailing separator would have a link at the folder's place followed.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    FileDescriptor dirFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dirFd) {
        // A folder that does not exist yet has nothing to clear and is not worth a warning.
        if (errno != ENOENT)
            logger.warning(Poco::format("The quarantine folder %s is not looked through for leftovers: %s",
                                        LogText::Clip(path), ErrnoText(errno)));
        return 0;
    }
    // The listing has a descriptor of its own; removals go through the one opened above.
    DIR* listing = ::fdopendir(::dup(dirFd.get()));
    if (!listing)
        return 0;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat status;
        // The status is that of the name itself, so a link or directory with a matching name is
        // left in place.
        if (!IsLeftoverName(name) || ::fstatat(dirFd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        if (::unlinkat(dirFd.get(), name.c_str(), 0) == 0) {
            ++removed;
            logger.notice(Poco::format("Removed %s, left in the quarantine folder by an operation that never ended",
                                       name));
        } else {
            logger.error(Poco::format("Cannot remove %s from the quarantine folder: %s", name, ErrnoText(errno)));
        }
    }
    ::closedir(listing);
    // Makes the removals durable; without any there is nothing to sync.
    if (removed > 0)
        ::fsync(dirFd.get());
    return removed;
}

} // namespace VELTRA
