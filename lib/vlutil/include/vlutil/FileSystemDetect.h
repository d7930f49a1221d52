#pragma once
// Tells whether a path lies on a local file system and whether it lies on Btrfs.
#include <string>

namespace Poco {
class Logger;
}

class FileSystemDetect {
public:
    explicit FileSystemDetect(const std::string& path);

    // True when the file system holding the path is local (not a network
    // file system). False for an empty path or one whose statistics cannot be
    // read (logged as an error).
    bool isLocalPath() const;
    // True when the file system holding the path is Btrfs; false otherwise,
    // including for an empty or unreadable path.
    bool isBtrfsPath() const;

    static constexpr unsigned long BtrfsMagic = 0x9123683EUL;

    // Classification of a Linux file-system type number (statfs f_type).
    static bool IsNetworkFileSystemType(unsigned long type);
    static bool IsBtrfsType(unsigned long type) { return type == BtrfsMagic; }

private:
    std::string m_path;
    Poco::Logger& m_logger;
};
