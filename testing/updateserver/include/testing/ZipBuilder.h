#pragma once
// Builds zip archives in memory for tests, member by member and with any member name,
// including names a safe unpacker must refuse. Members are stored uncompressed unless
// deflated with Deflate (through POCO's zip writer).
#include <string>
#include <utility>
#include <vector>

namespace VeltraTesting {

class ZipBuilder {
public:
    ZipBuilder& add(const std::string& name, const std::string& content);
    ZipBuilder& addDirectory(const std::string& name); // name ends with "/"
    // The archive; with `damageCrc` every member's CRC is wrong.
    std::string bytes(bool damageCrc = false) const;

    // A deflated archive of the members, as packaging tools write them.
    static std::string Deflate(const std::vector<std::pair<std::string, std::string>>& members);

private:
    std::vector<std::pair<std::string, std::string>> m_members;
};

} // namespace VeltraTesting
