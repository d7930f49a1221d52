#pragma once
// A file named by an event, as a value: its path (and whether the platform cut it short)
// and the stat record delivered with the event.
#include "endpointsecurity/PlatformTypes.h"

#include <sys/stat.h>

#include <ostream>
#include <string>

namespace VELTRA {
namespace EndpointSecurity {

class File {
public:
    File() = default;
    // A null file gives an empty File.
    explicit File(const ESPort::FileInfo* file);

    const std::string& Path() const { return m_path; }
    bool PathTruncated() const { return m_pathTruncated; }
    struct stat Stat() const { return m_stat; }
    operator std::string() const { return m_path; }

private:
    std::string m_path;
    bool m_pathTruncated = false;
    struct stat m_stat {};
};

std::ostream& operator<<(std::ostream& out, const File& file);

} // namespace EndpointSecurity
} // namespace VELTRA
