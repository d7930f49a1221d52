/*
 * Computes the key of a set of signature files and writes it into a base file. The key joins two
 * 32-bit running values, one from the file sizes and one from the file contents and the version
 * text. Arithmetic is unsigned and wraps at 32 bits.
 */
#include "testing/VlSignatureKey.h"

#include "vlengine/DamageCheck.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace VeltraTesting {

using namespace VELTRA::DamageCheck;

std::string VlSignatureKey(const std::vector<std::string>& signatureFiles, const std::string& version,
                           int versionMixes)
{
    uint32_t checksum = static_cast<uint32_t>(kSeed);
    uint32_t size = static_cast<uint32_t>(kSeed >> 32);
    for (const auto& file : signatureFiles) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + file);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Padding only completes the last word; the size added below is that of the file itself.
        while (bytes.size() % 4 != 0)
            bytes.push_back('\0');
        uint32_t s = 0;
        uint32_t w = 0;
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const uint32_t word = static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                                  static_cast<uint8_t>(bytes[i + 2]) << 16 |
                                  static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 3])) << 24;
            // s is updated first, so the product uses the new sum: words 1 and 2 give s = 1, w =
            // 1, then s = 3, w = 7.
            s += word;
            w += word * s;
        }
        const uint32_t fileSize = static_cast<uint32_t>(std::ifstream(file, std::ios::binary | std::ios::ate).tellg());
        // The old total is masked before the addition, and the result is not masked again until
        // the next file.
        checksum = (checksum & kMask) + ((w + s) & kMask);
        size = (fileSize & kMask) + (size & kMask);
    }
    for (int mix = 0; mix < versionMixes; ++mix) {
        for (std::size_t i = 0; i < version.size(); ++i) {
            // Bytes from 0x80 up count as negative on every platform, whatever the sign of plain
            // char.
            const int64_t c = static_cast<signed char>(version[i]);
            checksum += static_cast<uint32_t>((i % 2 == 0 ? kEvenMultiplier : kOddMultiplier) * c);
        }
    }
    char key[17];
    // Size half first: size 0x1A and checksum 0xBEEF give "0000001A0000BEEF".
    std::snprintf(key, sizeof key, "%08X%08X", static_cast<unsigned>(size), static_cast<unsigned>(checksum));
    return key;
}

void WriteVlBaseFile(const std::string& path, const std::string& version, const std::string& key,
                     const std::map<std::string, std::string>& extra)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "[BASE]\nVersion=" << version << "\nKey=" << key << "\n";
    // A map iterates in sorted order, so the output does not depend on insertion order.
    for (const auto& [name, value] : extra)
        out << name << "=" << value << "\n";
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace VeltraTesting
