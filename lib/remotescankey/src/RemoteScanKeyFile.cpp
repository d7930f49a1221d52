/*
 * Decides which pass phrase opens the key database: a key file with content wins, then the former
 * vlav.ini setting handed in by the caller, then ClientKeyMap's built-in value. Read warns
 * whenever the former setting is still filled in, but changes neither place itself.
 */
#include "remotescankey/RemoteScanKeyFile.h"

#include "remotescankey/ClientKeyMap.h"

#include "vlavcommon/RegularFile.h"
#include "vlutil/SystemPath.h"

#include <Poco/String.h>

#include <cerrno>

#include <unistd.h>

namespace VELTRA {

const std::string RemoteScanKeyFile::SettingKey = "RemoteServer.ClientKeyPassword";
const std::string RemoteScanKeyFile::Location = "/etc/veltra/remotescan.key";

std::string RemoteScanKeyFile::Path()
{
    return Veltra::SystemPath(Location);
}

bool RemoteScanKeyFile::IsSettingKey(const std::string& key)
{
    return Poco::icompare(key, SettingKey) == 0;
}

std::string RemoteScanKeyFile::Read(const std::string& former, Poco::Logger& logger)
{
    std::string content;
    if (ReadRegularFile(Path(), content, MaxFileSize)) {
        // Just one line end is dropped, so a file edited by hand works: "edited\r\n" gives
        // "edited". Further line ends stay part of the pass phrase, and a file holding only "\n"
        // counts as empty.
        if (!content.empty() && content.back() == '\n') {
            content.pop_back();
            if (!content.empty() && content.back() == '\r')
                content.pop_back();
        }
    }
    if (!content.empty()) {
        if (!former.empty())
            logger.warning("The setting %s of vlav.ini, which every user may read, is no longer used (%s holds the "
                           "key-database pass phrase): remove it from vlav.ini",
                           SettingKey, Path());
        return content;
    }
    if (!former.empty()) {
        logger.warning("The key-database pass phrase is read from the setting %s of vlav.ini, which every user may "
                       "read: set it again as root to move it to %s, then remove it from vlav.ini",
                       SettingKey, Path());
        return former;
    }
    return ClientKeyMap::BuiltInPassPhrase;
}

bool RemoteScanKeyFile::Write(const std::string& passPhrase)
{
    return ReplaceSecretFile(Path(), passPhrase);
}

bool RemoteScanKeyFile::Remove()
{
    // A file that is already gone counts as removed, so a repeated call succeeds too.
    return ::unlink(Path().c_str()) == 0 || errno == ENOENT;
}

} // namespace VELTRA
