#pragma once
// Builds zip archives in memory for tests, member by member and with any member name,
// including names a safe unpacker must refuse. Members are stored uncompressed unless
// deflated with Deflate (through POCO's zip writer).
#include <cstdint>
#include <optional>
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
    // The archive with ZIP64 end records (the record and its locator before the end record,
    // whose counts and directory place then read "see the ZIP64 record"). The record declares
    // `recordSize` bytes after its first 12: 44 for a sound one, more than the file holds for
    // a damaged one.
    std::string zip64Bytes(std::uint64_t recordSize = 44) const;

    // A deflated archive of the members, as packaging tools write them.
    static std::string Deflate(const std::vector<std::pair<std::string, std::string>>& members);

private:
    std::string build(bool damageCrc, std::optional<std::uint64_t> zip64RecordSize) const;

    std::vector<std::pair<std::string, std::string>> m_members;
};

} // namespace VeltraTesting
