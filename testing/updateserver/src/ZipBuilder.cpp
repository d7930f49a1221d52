/*
 * Builds ZIP archives in memory from named members. The hand-written path stores members
 * uncompressed and lays out local headers with their data, then the central directory, then the
 * end records, so that single fields can be made wrong on purpose. Deflate() leaves the whole
 * format to POCO instead and does not use the collected members.
 */
#include "testing/ZipBuilder.h"

#include <Poco/Checksum.h>
#include <Poco/DateTime.h>
#include <Poco/Zip/Compress.h>

#include <cstdint>
#include <sstream>

namespace VeltraTesting {

namespace {

// Little-endian, as ZIP requires; bits above the lower 16 are dropped.
void put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first: 0x04034b50 comes out as 50 4B 03 04, which begins with the letters "PK".
void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(std::string& out, std::uint64_t value)
{
    put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

} // namespace

ZipBuilder& ZipBuilder::add(const std::string& name, const std::string& content)
{
    m_members.emplace_back(name, content);
    return *this;
}

// The name must end in '/', because build() recognises a folder by that alone.
ZipBuilder& ZipBuilder::addDirectory(const std::string& name)
{
    m_members.emplace_back(name, std::string());
    return *this;
}

std::string ZipBuilder::bytes(bool damageCrc) const
{
    return build(damageCrc, std::nullopt);
}

// The size goes unchecked into the ZIP64 end record. The fields written after it take 2+2+4+4+4*8
// = 44 bytes, so 44 is the value that fits and another one makes the record inconsistent.
std::string ZipBuilder::zip64Bytes(std::uint64_t recordSize) const
{
    return build(false, recordSize);
}

std::string ZipBuilder::build(bool damageCrc, std::optional<std::uint64_t> zip64RecordSize) const
{
    std::string out;
    std::string directory;
    for (const auto& [name, content] : m_members) {
        Poco::Checksum crc(Poco::Checksum::TYPE_CRC32);
        crc.update(content);
        // Flipping the lowest bit guarantees a wrong checksum. The same value goes into both
        // headers, so they agree with each other but not with the data.
        const std::uint32_t sum = crc.checksum() ^ (damageCrc ? 1u : 0u);
        // Taken before the local header is written, since the directory entry must point at the
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const bool folder = !name.empty() && name.back() == '/';
        // Local header: stored, 1980-01-01, sizes given.
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        // A DOS date packs years since 1980, month and day: 0 << 9 | 1 << 5 | 1 = 0x21. Zero would
        // mean month 0 and day 0.
        put16(out, 0x21);
        put32(out, sum);
        put32(out, static_cast<std::uint32_t>(content.size()));
        put32(out, static_cast<std::uint32_t>(content.size()));
        put16(out, static_cast<std::uint32_t>(name.size()));
        put16(out, 0);
        out += name;
        out += content;
        // Central directory entry, made on Unix.
        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, sum);
        put32(directory, static_cast<std::uint32_t>(content.size()));
        put32(directory, static_cast<std::uint32_t>(content.size()));
        put16(directory, static_cast<std::uint32_t>(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // The upper half holds the Unix mode, which readers use because the entry is marked as
        // made on Unix: 0755 for a folder, 0644 for a file. 0x10 is the DOS folder flag.
        put32(directory, folder ? ((040755u << 16) | 0x10) : (0100644u << 16));
        put32(directory, offset);
        directory += name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    if (zip64RecordSize) {
        // ZIP64 end record (made by and needing version 4.5, disk 0), then its locator.
        const auto recordOffset = static_cast<std::uint64_t>(out.size());
        put32(out, 0x06064b50);
        put64(out, *zip64RecordSize);
        put16(out, (3 << 8) | 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, m_members.size());
        put64(out, m_members.size());
        put64(out, directory.size());
        put64(out, directoryOffset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, recordOffset);
        put32(out, 1);
    }
    // The end record; with ZIP64 records its counts and the directory's place say "see there".
    const bool zip64 = zip64RecordSize.has_value();
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // 0xFFFF and 0xFFFFFFFF are the format's markers that send a reader to the ZIP64 record.
    put16(out, zip64 ? 0xFFFFu : static_cast<std::uint32_t>(m_members.size()));
    put16(out, zip64 ? 0xFFFFu : static_cast<std::uint32_t>(m_members.size()));
    put32(out, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directory.size()));
    put32(out, zip64 ? 0xFFFFFFFFu : directoryOffset);
    put16(out, 0);
    return out;
}

std::string ZipBuilder::Deflate(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::ostringstream out;
    // The string stream can seek, so POCO may be told that the output is seekable.
    Poco::Zip::Compress compress(out, true);
    for (const auto& [name, content] : members) {
        std::istringstream in(content);
        compress.addFile(in, Poco::DateTime(), Poco::Path(name, Poco::Path::PATH_UNIX), Poco::Zip::ZipCommon::CM_DEFLATE,
                         Poco::Zip::ZipCommon::CL_NORMAL);
    }
    // Writes the central directory, so it must come before the string is taken.
    compress.close();
    return out.str();
}

} // namespace VeltraTesting
