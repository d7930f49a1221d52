#pragma once
// Unpacks zip archives that arrive from update and management servers. Every member name
// is checked before anything is written: a name that is absolute or climbs out with ".."
// refuses the whole archive. Members keep their folders below the target; each is staged
// and renamed into place only when its data is complete and its CRC matches, so a failure
// never leaves a half-written member under its name. An archive without members, or
// with members its central directory does not list, is refused, and so is one whose ZIP64
// end record declares more than the file holds (the zip library would trust that size for
// an allocation). Any failure throws Poco::Exception, also where the zip library fails with
// another exception.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VELTRA {

class ZipUnpacker {
public:
    using EntryHandler = std::function<void(const std::string& member)>;

    // Unpacks every member of `archive` below `target` (created when missing) and returns
    // the member names in the order they were unpacked; `onEntry` hears of each one.
    // `maxTotalBytes` (0: none) bounds the unpacked size. Throws Poco::Exception.
    static std::vector<std::string> unpack(const std::string& archive, const std::string& target,
                                           std::uint64_t maxTotalBytes = 0, const EntryHandler& onEntry = {});

    // Relative, without a ".." component, without NUL, not empty.
    static bool IsSafeMemberName(const std::string& name);
};

// A fresh private folder (mode 0700, from mkdtemp) below the system's temporary folder,
// removed with everything in it on destruction.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "qorupdate");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace VELTRA
