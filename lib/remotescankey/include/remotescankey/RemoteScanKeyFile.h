#pragma once
// Where the key-database pass phrase lives: the file "/etc/veltra/remotescan.key" (below
// the installation root), readable and writable by root alone. The scan server (its
// remote server's client keys) and the management agent (its light-agent and
// remote-scan-server roles) read it alike, since one decrypts what the other encrypts.
//
// It used to be the setting SettingKey of the shared profile file "vlav.ini", which every
// user may read; a pass phrase still found there is used (with a warning) until root sets
// it anew, which writes it into this file; from then on a value left in vlav.ini is not
// used (a warning asks to remove it: the programs that read vlav.ini do not rewrite it).
// Neither holds one: the built-in pass phrase (ClientKeyMap::BuiltInPassPhrase), which
// keeps older key databases readable.
//
// The file holds the pass phrase's bytes as they are; one line end after them (an editor
// adds one) is not part of it.
#include <Poco/Logger.h>

#include <cstddef>
#include <string>

namespace VELTRA {

class RemoteScanKeyFile {
public:
    static const std::string SettingKey; // "RemoteServer.ClientKeyPassword"
    static const std::string Location;   // "/etc/veltra/remotescan.key"
    // The longest file that is read.
    static constexpr std::size_t MaxFileSize = 4096;

    // Location below the installation root.
    static std::string Path();
    // Whether `key` names the pass phrase's former setting (letter case aside, as the
    // profile file takes its keys).
    static bool IsSettingKey(const std::string& key);

    // The pass phrase: the file's; else `former` (the value the profile file still holds,
    // empty for none); else the built-in one. A `former` value is warned of on `logger`.
    static std::string Read(const std::string& former, Poco::Logger& logger);
    // Writes the file anew (0600, atomically: a reader finds the old pass phrase or the
    // new one, never a part); false when it could not be written.
    static bool Write(const std::string& passPhrase);
    // Removes the file (the built-in pass phrase applies again); false when it stays.
    static bool Remove();
};

} // namespace VELTRA
