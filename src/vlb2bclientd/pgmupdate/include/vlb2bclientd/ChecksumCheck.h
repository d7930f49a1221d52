#pragma once
// The SHA-256 check of a downloaded file (or of its bytes before they are written) against
// the hexadecimal digest the management server gave for it, in either case.
#include <string>

namespace VELTRA {

class ChecksumCheck {
public:
    // True when the digest of the file equals `expected`; false when the file is missing or
    // unreadable, or `expected` is empty.
    static bool VerifySha256(const std::string& file, const std::string& expected);
    // The same check of bytes in memory.
    static bool VerifySha256Content(const std::string& content, const std::string& expected);
    // The digest as upper-case hexadecimal text.
    static std::string Sha256Hex(const std::string& content);
};

} // namespace VELTRA
