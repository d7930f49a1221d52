#pragma once
// The quarantine content scrambler: a quarantined file's bytes are XORed with an RC4
// key stream that starts afresh at the beginning of the file, so that they neither run
// nor match a signature while they lie in the quarantine folder. Scrambling and
// descrambling are one operation. The key is the installation's credential key
// (VELTRA::CredentialKey), one setting for both scramblers: changing it makes the
// existing quarantine unreadable.
//
// How much of a file is processed depends on the version its entry records:
//   ""    entries of older installations: the first block of 65536 bytes;
//   "1.0" the whole file, its length read as a signed 32-bit number (a file of 2 GiB
//         or more was processed only as far as its length modulo 4 GiB reached when
//         that was below 2 GiB, else not at all);
//   "2.0" the whole file, whatever its length.
// Entries are written as "1.0" when both whole-file rules agree (below 2 GiB), so that
// older readers still restore them, and as "2.0" otherwise. Every other version is
// unknown and nothing of such a file is processed.
#include <Poco/Logger.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace VELTRA {

class RC4Obfuscator {
public:
    static constexpr uint32_t BlockSize = 65536;
    static constexpr const char* LegacyVersion = "";
    static constexpr const char* Version32 = "1.0";
    static constexpr const char* Version64 = "2.0";

    RC4Obfuscator();

    // RC4 key schedule into S; i and j stay as they are.
    void RC4Init(const char* key, unsigned keyLength);
    // The next key-stream byte.
    unsigned char RC4Output();

    // Starts the key stream of a file: i and j to 0, S from the quarantine key.
    void Start();
    // XORs `length` bytes with the next bytes of the key stream.
    void Apply(char* data, size_t length);

    // Scrambles or descrambles the existing regular file in place (a symbolic link is
    // not followed); false when it cannot be opened, read or written, or the version
    // is unknown. Nothing is created.
    bool FileByteCipher(const std::string& path, const std::string& version);

    // 32 lower-case hexadecimal digits of the MD5 digest of the text.
    std::string md5Hash(const std::string& text);

    // How many bytes from the start of a file of `size` bytes the version's rule
    // processes; empty for an unknown version.
    static std::optional<uint64_t> ProcessedLength(uint64_t size, const std::string& version);
    // The version a new entry of `size` bytes is written with.
    static std::string VersionFor(uint64_t size);

private:
    uint32_t m_blockSize = BlockSize;
    uint32_t m_i = 0;
    uint32_t m_j = 0;
    unsigned char m_s[256];
    Poco::Logger& m_logger;
};

} // namespace VELTRA
