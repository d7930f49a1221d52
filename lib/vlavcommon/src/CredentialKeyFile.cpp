/*
 * Replaces the built-in credential key with one read from a file, for processes running as root
 * only. Whatever goes wrong, the built-in key stays in use and the result is false.
 */
#include "vlavcommon/CredentialKeyFile.h"

#include "vlavcommon/RegularFile.h"
#include "vlavcommon/UglyCryptor.h"
#include "vlutil/SystemPath.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace VELTRA {

const std::string CredentialKeyFile::Location = "/etc/veltra/credential.key";

std::string CredentialKeyFile::Path() { return Veltra::SystemPath(Location); }

bool CredentialKeyFile::Load(Poco::Logger& logger)
{
    // Comes first, so that a key set by an earlier load does not survive any of the early returns
    // below.
    CredentialKey::Reset();
    if (::geteuid() != 0)
        return false;
    const std::string path = Path();
    struct stat status {};
    // No file: the built-in key, as meant.
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT)
        return false;
    std::string content;
    if (!ReadRegularFile(path, content, MaxFileSize)) {
        logger.error("The credential key file %s cannot be read: the built-in key is used", path);
        return false;
    }
    // One line ending is removed, the "\n" before the "\r" because it stands last in "\r\n".
    if (!content.empty() && content.back() == '\n')
        content.pop_back();
    if (!content.empty() && content.back() == '\r')
        content.pop_back();
    if (!CredentialKey::SetFromHex(content)) {
        logger.error("The credential key file %s holds no key of 32 hexadecimal digits: the built-in key is used",
                     path);
        return false;
    }
    // Only a warning: the key is already set and stays in use. A mode of 0640 is enough to cause
    // it.
    if (status.st_uid != 0 || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        logger.warning("The credential key file %s may be read or changed by other users than root: make it root's "
                       "alone (0600)",
                       path);
    return true;
}

} // namespace VELTRA
