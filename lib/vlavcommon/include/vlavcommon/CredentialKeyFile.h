#pragma once
// Where the installation's credential key (CredentialKey, used by the credential scrambler
// UglyCryptor and the quarantine scrambler alike) is set: the file
// "/etc/veltra/credential.key" below the installation root, root's alone (0600), holding
// the 16 key bytes as 32 hexadecimal digits (one line end after them is allowed). Without
// the file the built-in key applies, which keeps what earlier installations scrambled
// readable. Changing the key makes the quarantine entries and every scrambled value stored
// before unreadable.
//
// Every program that scrambles or unscrambles calls Load once at start, before it does so:
// the client daemon, the update tool and the program updater it hands credentials to, the
// management agent, and the GUI and the tray. A program that runs as another user than
// root keeps the built-in key without looking at the file (which it could not read): the
// client daemon exchanges credentials with such peers in the built-in key and scrambles
// them anew on its side, so the key never leaves root's processes.
#include <Poco/Logger.h>

#include <cstddef>
#include <string>

namespace VELTRA {

class CredentialKeyFile {
public:
    static const std::string Location; // "/etc/veltra/credential.key"
    // The longest file that is read.
    static constexpr std::size_t MaxFileSize = 4096;

    // Location below the installation root.
    static std::string Path();

    // Sets this process's credential key: the file's (root only), else the built-in one.
    // A file that holds no key is logged as an error and the built-in key used; a file
    // other users may read or write is warned of. True when the file's key is in use.
    static bool Load(Poco::Logger& logger);
};

} // namespace VELTRA
